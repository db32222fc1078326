import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { build, type Rollup } from "vite";

// The settings window must not pay for the drawing kit: the scripts it can load (the entry's and
// those of the settings routes, with everything they import, at once or later) hold no module of
// the kit. Read from a real production build's chunk graph.

const web = join(__dirname, "..");
const isKit = (id: string) => /node_modules\/(tldraw|@tldraw)\//.test(id);

let built: Promise<Rollup.RollupOutput> | null = null;
const output = () => (built ??= build({ root: web, configFile: join(web, "vite.config.ts"), logLevel: "silent", build: { write: false } }) as Promise<Rollup.RollupOutput>);

async function chunks(): Promise<Map<string, Rollup.OutputChunk>> {
  return new Map((await output()).output.filter((o): o is Rollup.OutputChunk => o.type === "chunk").map((c) => [c.fileName, c]));
}

/** Every chunk reachable from the roots; dynamic imports only from chunks that are not the entry (it lazily names every window's route). */
function reachable(all: Map<string, Rollup.OutputChunk>, roots: Rollup.OutputChunk[], entry: Rollup.OutputChunk): Set<string> {
  const seen = new Set<string>();
  const walk = (chunk: Rollup.OutputChunk) => {
    if (seen.has(chunk.fileName)) return;
    seen.add(chunk.fileName);
    const next = chunk === entry ? chunk.imports : [...chunk.imports, ...chunk.dynamicImports];
    for (const name of next) walk(all.get(name)!);
  };
  roots.forEach(walk);
  return seen;
}

const kitModulesIn = (all: Map<string, Rollup.OutputChunk>, names: Set<string>) => [...names].flatMap((n) => all.get(n)!.moduleIds.filter(isKit));

describe("the built chunk graph", () => {
  it("keeps the drawing kit out of every script the settings window loads, and in the canvas and whiteboard routes", { timeout: 240_000 }, async () => {
    const all = await chunks();
    const entry = [...all.values()].find((c) => c.isEntry)!;
    const route = (pattern: RegExp) => [...all.values()].filter((c) => c.facadeModuleId !== null && pattern.test(c.facadeModuleId));
    const settingsRoutes = route(/\/src\/routes\/settings(\.tsx|\/)/);
    expect(settingsRoutes.length).toBeGreaterThan(10);

    expect(kitModulesIn(all, reachable(all, [entry, ...settingsRoutes], entry))).toEqual([]);
    for (const pattern of [/\/src\/routes\/canvas\.tsx/, /\/src\/routes\/whiteboard\.tsx/]) {
      expect(kitModulesIn(all, reachable(all, route(pattern), entry)).length).toBeGreaterThan(0);
    }
  });

  it("gives the settings window no style sheet that names the kit's fonts", { timeout: 240_000 }, async () => {
    const all = await chunks();
    const entry = [...all.values()].find((c) => c.isEntry)!;
    const settingsRoutes = [...all.values()].filter((c) => c.facadeModuleId !== null && /\/src\/routes\/settings(\.tsx|\/)/.test(c.facadeModuleId));
    const css = new Set([...reachable(all, [entry, ...settingsRoutes], entry)].flatMap((n) => [...(all.get(n)!.viteMetadata?.importedCss ?? [])]));
    expect(css.size).toBeGreaterThan(0);
    const sheets = new Map((await output()).output.filter((o): o is Rollup.OutputAsset => o.type === "asset").map((a) => [a.fileName, String(a.source)]));
    for (const name of css) expect(sheets.get(name)!, name).not.toMatch(/tldraw_|\/tldraw\/fonts|\.woff2/);
    // The kit's own sheet does name them, so the pattern would see it there.
    const kitSheets = [...sheets].filter(([, text]) => text.includes("tldraw_draw")).map(([name]) => name);
    expect(kitSheets.length).toBeGreaterThan(0);
  });

  it("has the canvas page fetch its route's scripts, the kit's among them, and its style sheet from the page itself, and no other page", { timeout: 240_000 }, async () => {
    const all = await chunks();
    const entry = [...all.values()].find((c) => c.isEntry)!;
    const statically = (start: string, seen = new Set<string>()): Set<string> => {
      if (seen.has(start)) return seen;
      seen.add(start);
      for (const next of all.get(start)!.imports) statically(next, seen);
      return seen;
    };
    const page = (await output()).output.find((o): o is Rollup.OutputAsset => o.type === "asset" && o.fileName === "index.html")!;
    const table = JSON.parse(/const links = (\{.*?\})\[location\.pathname\]/.exec(String(page.source))![1]!) as Record<string, [string, string][]>;
    expect(Object.keys(table)).toEqual(["/canvas"]);
    const route = [...all.values()].find((c) => c.facadeModuleId !== null && /\/src\/routes\/canvas\.tsx/.test(c.facadeModuleId))!;
    const loaded = statically(entry.fileName);
    const scripts = table["/canvas"]!.filter(([rel]) => rel === "modulepreload").map(([, href]) => href.slice(1));
    // What the route loads at once beyond what the entry has loaded, the kit among it.
    expect(new Set(scripts)).toEqual(new Set([...statically(route.fileName)].filter((n) => !loaded.has(n))));
    expect(kitModulesIn(all, new Set(scripts)).length).toBeGreaterThan(0);
    const sheets = table["/canvas"]!.filter(([rel]) => rel === "preload").map(([, href]) => href.slice(1));
    expect(sheets.length).toBeGreaterThan(0);
    for (const name of sheets) expect((await output()).output.some((o) => o.fileName === name)).toBe(true);
  });
});
