import { expect, test } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { env, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// Open/close soak of the overlay tools in the real program, driven as the toolbar drives them:
// the spotlight and the magnifier by their page commands (each call toggles), the screen zoom by
// its hotkey and closed by its page command. The desktop process's resident memory and threads
// (as Linux counts them for the Wine process) after the first cycle, after 10 and after the last,
// and the growth after warm-up. Figures only; run by hand:
// cd web && NODE_PATH=$PWD/node_modules npx playwright test -c ../tests/e2e/bench.config.ts tool-soak
// SOAK_CYCLES (200 unless told) and SOAK_TOOLS (spotlight,magnifier,zoom) choose what runs.

const CYCLES = Number(process.env.SOAK_CYCLES ?? 200);
const TOOLS = (process.env.SOAK_TOOLS ?? "spotlight,magnifier,zoom").split(",");
const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
const x = (tool: string, args: string[]) =>
  execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });

type Figures = { rssMb: number; threads: number };

/** The Wine process of this prefix's tamberlo-desktop.exe (other lanes run their own). */
function desktopPid(): number {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const argv0 = readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0")[0] ?? "";
      if (!/tamberlo-desktop\.exe$/i.test(argv0)) continue;
      const environ = readFileSync(`/proc/${name}/environ`, "utf8").split("\0");
      if (environ.includes(`WINEPREFIX=${env.WINEPREFIX}`)) return Number(name);
    } catch {
      // gone meanwhile, or not ours
    }
  }
  throw new Error("no tamberlo-desktop.exe of this prefix");
}

function figures(pid: number): Figures {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (key: string) => Number(new RegExp(`^${key}:\\s+(\\d+)`, "m").exec(status)![1]);
  return { rssMb: +(field("VmRSS") / 1024).toFixed(1), threads: field("Threads") };
}

// The X windows of the monitor's size at the origin: each tool's window is one while it is open.
// A window that goes while xwininfo walks the tree fails the walk: null, asked again.
const monitorWindows = () => {
  try {
    return x("xwininfo", ["-root", "-tree"])
      .split("\n")
      .filter((line) => /\b1920x1080\+0\+0\b/.test(line))
      .map((line) => line.trim().split(/\s+/)[0]!);
  } catch {
    return null;
  }
};

const count = (pattern: RegExp) => (programOutput().match(pattern) ?? []).length;

type Invoke = (cmd: string, payload?: unknown) => Promise<{ ok: boolean; error?: string }>;
type Tool = { open: (invoke: Invoke) => Promise<void>; close: (invoke: Invoke) => Promise<void>; opened: RegExp; canvasPage?: boolean };

const tools: Record<string, Tool> = {
  spotlight: {
    opened: /spotlight opened on the monitor/g,
    open: async (invoke) => expect((await invoke("open_spotlight_window", {})).ok).toBe(true),
    close: async (invoke) => expect((await invoke("open_spotlight_window", {})).ok).toBe(true),
  },
  magnifier: {
    opened: /magnifier opened on the monitor/g,
    open: async (invoke) => expect((await invoke("open_magnifier_window", {})).ok).toBe(true),
    close: async (invoke) => expect((await invoke("open_magnifier_window", {})).ok).toBe(true),
  },
  zoom: {
    opened: /\[screenzoom\] preview ready: session=/g,
    // The canvas page answers the zoom's restore, as in the real program; without it every close
    // waits out its time-out.
    canvasPage: true,
    open: async () => void x("xdotool", ["key", "ctrl+1"]),
    close: async (invoke) => expect((await invoke("screenzoom_close", { clearInk: true })).ok).toBe(true),
  },
};

test.beforeAll(async () => {
  test.setTimeout(180_000);
  await startDesktop();
});
test.afterAll(stopDesktop);

for (const name of TOOLS) {
  test(`${name}: ${CYCLES} open/close cycles, memory and threads after 1, 10 and ${CYCLES}`, async ({ page, browser }) => {
    test.setTimeout(CYCLES * 30_000);
    const tool = tools[name]!;
    const invoke = (await pageInvoker(page, await openSettingsWindow())) as Invoke;
    if (tool.canvasPage) {
      const ready = count(/\[screenzoom\] editor-listener-ready/g);
      const canvas = await (await browser.newContext()).newPage();
      await canvas.goto((await windowOf("canvas"))!.url);
      await expect.poll(() => count(/\[screenzoom\] editor-listener-ready/g), { timeout: 60_000 }).toBeGreaterThan(ready);
    }
    x("xdotool", ["mousemove", "700", "400"]);
    const pid = desktopPid();
    let baseline: string[] | null = null;
    await expect.poll(() => (baseline = monitorWindows()) !== null).toBe(true);
    const closed = () => monitorWindows()?.every((id) => baseline!.includes(id)) ?? false;
    const marks: { cycle: number; at: Figures }[] = [{ cycle: 0, at: figures(pid) }];
    const started = Date.now();
    for (let cycle = 1; cycle <= CYCLES; ++cycle) {
      const before = count(tool.opened);
      // The X window goes a moment before the tool lets go of its slot: a toggle in between only
      // asks it to close again, so a toggle that opened nothing is repeated.
      await expect(async () => {
        if (count(tool.opened) > before) return;
        await tool.open(invoke);
        await expect.poll(() => count(tool.opened), { timeout: 20_000 }).toBeGreaterThan(before);
      }).toPass({ timeout: 120_000 });
      await tool.close(invoke);
      await expect.poll(closed, { timeout: 60_000, intervals: [100, 250, 500] }).toBe(true);
      if (cycle === 1 || cycle === 10 || cycle === CYCLES) marks.push({ cycle, at: figures(pid) });
    }
    const seconds = Math.round((Date.now() - started) / 1000);
    const lines = marks.map((m) => `  after ${String(m.cycle).padStart(3)}: RSS ${m.at.rssMb} MB, threads ${m.at.threads}`);
    const warm = marks.find((m) => m.cycle === 10)?.at;
    const last = marks.at(-1)!.at;
    if (warm && CYCLES > 10)
      lines.push(`  growth after warm-up (10 to ${CYCLES}): RSS ${(last.rssMb - warm.rssMb).toFixed(1)} MB, threads ${last.threads - warm.threads}`);
    console.log(`${name} through the development host: ${CYCLES} cycles in ${seconds} s\n${lines.join("\n")}`);
    expect(existsSync(`/proc/${pid}`)).toBe(true);
  });
}
