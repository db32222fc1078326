import { cp } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { tanstackRouter } from "@tanstack/router-plugin/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { WHITEBOARD_KIT_BASE, whiteboardKitFiles } from "./src/whiteboard-kit/assets.ts";

const here = dirname(fileURLToPath(import.meta.url));

// The whiteboard kit's fonts, icons and translations are served from our own assets, never
// fetched; only the files its asset URLs name are copied (the program embeds all of dist).
function whiteboardKitAssets(): Plugin {
  const source = join(here, "node_modules/@tldraw/assets");
  return {
    name: "whiteboard-kit-assets",
    apply: "build",
    async writeBundle(options) {
      const out = join(options.dir ?? join(here, "dist"), WHITEBOARD_KIT_BASE);
      for (const file of whiteboardKitFiles()) await cp(join(source, file), join(out, file));
    },
  };
}

// A window whose route is named here fetches that route's scripts (and its style sheets) along
// with the entry's, from an inline script in the page, instead of after the entry has loaded and
// run and the router has asked for them: for the canvas window that is the drawing kit, a
// megabyte, which otherwise waits for the entry's half megabyte.
function routePreloads(routes: Record<string, RegExp>): Plugin {
  return {
    name: "route-preloads",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const chunks = new Map(Object.values(ctx.bundle ?? {}).flatMap((o) => (o.type === "chunk" ? [[o.fileName, o] as const] : [])));
        const entry = [...chunks.values()].find((c) => c.isEntry);
        if (!entry) return html;
        const reachable = (start: string, seen = new Set<string>()) => {
          if (seen.has(start) || !chunks.has(start)) return seen;
          seen.add(start);
          for (const next of chunks.get(start)!.imports) reachable(next, seen);
          return seen;
        };
        const loaded = reachable(entry.fileName);
        const table: Record<string, [string, string][]> = {};
        for (const [path, source] of Object.entries(routes)) {
          const route = [...chunks.values()].find((c) => c.facadeModuleId !== null && source.test(c.facadeModuleId));
          if (!route) throw new Error(`route-preloads: no chunk for ${path}`);
          const names = [...reachable(route.fileName)].filter((n) => !loaded.has(n));
          const css = new Set(names.flatMap((n) => [...(chunks.get(n)!.viteMetadata?.importedCss ?? [])]));
          table[path] = [...names.map((n) => ["modulepreload", `/${n}`] as [string, string]), ...[...css].map((n) => ["preload", `/${n}`] as [string, string])];
        }
        const script = `(() => { const links = ${JSON.stringify(table)}[location.pathname]; for (const [rel, href] of links ?? []) { const l = document.createElement("link"); l.rel = rel; if (rel === "preload") l.as = "style"; l.crossOrigin = ""; l.fetchPriority = "low"; l.href = href; document.head.appendChild(l); } })();`;
        // After the character set, which must come first, and before the style sheet, which an
        // inline script after it would wait for.
        const charset = '<meta charset="UTF-8" />';
        if (!html.includes(charset)) throw new Error("route-preloads: the page has no character set line");
        return html.replace(charset, `${charset}\n    <script>${script}</script>`);
      },
    },
  };
}

// The drawing harness is a page for tests only: `vite build --mode harness` builds it alone,
// into its own folder, so it never ships with the program's pages.
export default defineConfig(({ mode }) => ({
  // The distribution channel of this build; the installation report sends it.
  define: { __TAMBERLO_BUILD_CHANNEL__: JSON.stringify(process.env.TAMBERLO_BUILD_CHANNEL ?? "normal") },
  plugins: [
    tanstackRouter({ target: "react", autoCodeSplitting: true, routesDirectory: "src/routes", generatedRouteTree: "src/routeTree.gen.ts" }),
    react(),
    whiteboardKitAssets(),
    ...(mode === "harness" ? [] : [routePreloads({ "/canvas": /\/src\/routes\/canvas\.tsx\b/ })]),
  ],
  build: {
    ...(mode === "harness"
      ? { outDir: "dist-harness", emptyOutDir: true, rollupOptions: { input: { drawing: join(here, "src/harness/index.html"), ink: join(here, "src/harness/ink.html") } } }
      : { outDir: "dist", emptyOutDir: true }),
    // The drawing kit's chunk alone is about 1 MB; the program loads its pages from its own
    // assets, never over a network, so that size is no warning.
    chunkSizeWarningLimit: 1536,
  },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    environment: "node",
    // A ceiling, not a wait: a case that ends does so whatever the machine's load.
    testTimeout: 30_000,
  },
}));
