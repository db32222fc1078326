import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import {
  devhost,
  openSettingsWindow,
  pageInvoker,
  programOutput,
  startDesktop,
  stopDesktop,
  windowOf,
  wineDir,
  type Reply,
} from "./desktop-program";

// The pen canvas through the development host: tamberlo-desktop.exe under Wine, the canvas page
// and the settings page loaded in Chromium, the native window read back through the window
// plug-in, the DevTools calls through the host's record of them.

type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;

async function canvasInvoker(page: Page): Promise<Invoke> {
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  return pageInvoker(page, (await windowOf("canvas"))!);
}

async function value(invoke: Invoke, cmd: string, payload: unknown = {}): Promise<unknown> {
  const reply = await invoke(cmd, payload);
  expect(reply, cmd).toMatchObject({ ok: true });
  return reply.value;
}

/**
 * Returns once the main thread has run what earlier calls queued for it: window calls from a page
 * are queued there in order, so the answer to one comes after the work queued before it.
 */
async function afterQueuedWork(invoke: Invoke): Promise<void> {
  await value(invoke, "plugin:window|is_visible");
}

async function devtoolsCalls(): Promise<{ label: string; method: string; params: Record<string, unknown> }[]> {
  const response = await fetch(`${devhost.origin}/__devhost/devtools`, { headers: { "X-Devhost-Master": devhost.master } });
  expect(response.status).toBe(200);
  return response.json();
}

function lines(prefix: string): string[] {
  return programOutput()
    .split(/\r?\n/)
    .filter((line) => line.includes(prefix));
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

test.beforeAll(async () => {
  test.setTimeout(150_000);
  const start = performance.now();
  await startDesktop();
  console.log(`figure start-up to its success line ${(performance.now() - start).toFixed(0)} ms (environment report included)`);
});

test.afterAll(() => stopDesktop());

test("the canvas starts hidden, shows top-most over the whole monitor and hides out of the band", async ({ page }) => {
  const invoke = await canvasInvoker(page);
  expect(await value(invoke, "plugin:window|is_visible")).toBe(false);
  expect(await value(invoke, "plugin:window|is_decorated")).toBe(false);
  expect(await value(invoke, "plugin:window|is_closable")).toBe(false);

  expect(await invoke("set_canvas_visible", { visible: true })).toMatchObject({ ok: true, value: null });
  await expect.poll(() => value(invoke, "plugin:window|is_visible")).toBe(true);
  expect(await value(invoke, "plugin:window|is_always_on_top")).toBe(true);
  const monitor = (await value(invoke, "plugin:window|current_monitor")) as {
    position: { x: number; y: number };
    size: { width: number; height: number };
  };
  expect(await value(invoke, "plugin:window|outer_position")).toEqual(monitor.position);
  expect(await value(invoke, "plugin:window|outer_size")).toEqual(monitor.size);

  const toolResets = lines("toolbar.switchTool: none").length;
  expect(await invoke("set_canvas_visible", { visible: false })).toMatchObject({ ok: true, value: null });
  await expect.poll(() => value(invoke, "plugin:window|is_visible")).toBe(false);
  expect(await value(invoke, "plugin:window|is_always_on_top")).toBe(false);
  // The toolbar page is told "none".
  await expect.poll(() => lines("toolbar.switchTool: none").length).toBe(toolResets + 1);

  // Command-to-shown and command-to-hidden, as a page sees them.
  const shown: number[] = [];
  const hidden: number[] = [];
  for (let i = 0; i < 50; i++) {
    for (const [visible, into] of [
      [true, shown],
      [false, hidden],
    ] as const) {
      const start = performance.now();
      await invoke("set_canvas_visible", { visible });
      while ((await value(invoke, "plugin:window|is_visible")) !== visible) {
        // polled as fast as the page protocol answers
      }
      into.push(performance.now() - start);
    }
  }
  console.log(`figure canvas command-to-shown median ${median(shown).toFixed(1)} ms, -hidden ${median(hidden).toFixed(1)} ms (n=50)`);
});

test("start-up logs one environment report with its keys in byte order; close resource samples log once", async ({
  page,
}) => {
  const environment = lines("[brush] environment ");
  expect(environment).toHaveLength(1);
  const report = JSON.parse(environment[0].slice(environment[0].indexOf("[brush] environment ") + 20));
  const keys = Object.keys(report);
  expect(keys).toEqual([...keys].sort());
  expect(keys).toEqual([
    "cpu",
    "displayAdapters",
    "displays",
    "logicalCpuCount",
    "memoryBytes",
    "os",
    "osBuild",
    "pid",
    "version",
    "webview2Version",
  ]);
  expect(report.webview2Version).toBeNull(); // no WebView2 runtime under Wine
  expect(report.displays.length).toBeGreaterThan(0);
  expect(Object.keys(report.displays[0])).toEqual(["height", "scale", "width"]);

  const invoke = await canvasInvoker(page);
  const session = "0123456789abcdefABCDEF0123456789";
  expect(await invoke("brush_diagnostics_resources", { session })).toMatchObject({ ok: true, value: null });
  expect(await invoke("brush_diagnostics_resources", { session })).toMatchObject({ ok: true, value: null });
  expect(await invoke("brush_diagnostics_resources", { session: session.slice(1) + "g" })).toMatchObject({
    ok: false,
    error: "Invalid brush session",
  });
  await expect.poll(() => lines("[brush] resources ").length).toBe(1);
  const line = lines("[brush] resources ")[0];
  const sample = JSON.parse(line.slice(line.indexOf("[brush] resources ") + 18));
  expect(Object.keys(sample)).toEqual([...Object.keys(sample)].sort());
  expect(sample).toMatchObject({ session, intervalMs: null, webview2ProcessCount: 0, webview2MemoryBytes: null });
  expect(sample.app.cpuPercent).toBeNull();
  expect(sample.app.memoryBytes).toBeGreaterThan(0);

  // Asked again until the program takes the next sample: it takes none sooner than four seconds
  // after the last (the interval below says so), and that one reads only this process: no full scan.
  await expect
    .poll(
      async () => {
        expect(await invoke("brush_diagnostics_resources", { session })).toMatchObject({ ok: true, value: null });
        return lines("[brush] resources ").length;
      },
      { intervals: [250], timeout: 15_000 },
    )
    .toBe(2);
  const later = lines("[brush] resources ")[1];
  const next = JSON.parse(later.slice(later.indexOf("[brush] resources ") + 18));
  expect(next.intervalMs).toBeGreaterThanOrEqual(4_000);
  expect(typeof next.app.cpuPercent).toBe("number");
  console.log(`figure resource sample full scan ${sample.collectionMs} ms, partial ${next.collectionMs} ms`);
});

test("a traced brush show refreshes the cursor once from the canvas's report, never from another window's", async ({
  page,
  browser,
}) => {
  const invoke = await canvasInvoker(page);
  const settingsPage = await browser.newPage();
  const fromSettings = await pageInvoker(settingsPage, await openSettingsWindow());
  const before = (await devtoolsCalls()).length;

  // A Wine window must hold the keyboard for the hotkey: the canvas, shown and focused.
  await invoke("set_canvas_visible", { visible: true });
  await expect.poll(() => value(invoke, "plugin:window|is_visible")).toBe(true);
  const display = readFileSync(join(wineDir, "xvfb.display"), "utf8").trim();
  const xdotool = (...args: string[]) => spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: `:${display}` } });
  xdotool("mousemove", "300", "150");
  // No window manager on the test display: the X focus is given to the canvas by hand.
  for (const x11 of xdotool("search", "--onlyvisible", "--name", "Tamberlo").stdout.toString().split(/\s+/).filter(Boolean))
    xdotool("windowfocus", "--sync", x11);
  const released = lines("hotkey-released id=").length;
  xdotool("key", "ctrl+2");
  await expect.poll(() => lines("hotkey-released id=").length, { timeout: 10_000 }).toBe(released + 1);
  const id = /hotkey-released id=(\S+)/.exec(lines("hotkey-released id=").at(-1)!)![1];

  expect(await invoke("set_canvas_visible", { visible: true, cursorTraceId: id, source: "desktop-brush-hotkey" })).toMatchObject({
    ok: true,
  });
  await expect.poll(() => lines(`native-pointer-snapshot id=${id}`).length).toBe(1);

  await fromSettings("desktop_brush_cursor_ready", { id, cursorVisible: true });
  await afterQueuedWork(invoke);
  expect((await devtoolsCalls()).length).toBe(before);

  expect(await invoke("desktop_brush_cursor_ready", { id, cursorVisible: true })).toMatchObject({ ok: true });
  await expect.poll(async () => (await devtoolsCalls()).length).toBe(before + 1);
  const call = (await devtoolsCalls()).at(-1)!;
  expect(call.label).toBe("canvas");
  expect(call.method).toBe("Input.dispatchMouseEvent");
  expect(call.params).toEqual({ type: "mouseMoved", x: 300, y: 150 }); // scale 1 under Wine

  // A second report of the same trace sends nothing more.
  await invoke("desktop_brush_cursor_ready", { id, cursorVisible: true });
  await afterQueuedWork(invoke);
  expect((await devtoolsCalls()).length).toBe(before + 1);

  const refresh = lines(`native-stationary-cursor-refresh id=${id}`);
  expect(refresh).toHaveLength(1);
  expect(refresh[0]).toContain("completed=true");
  const hotkeyMs = Number(/timeMs=(\d+)/.exec(lines(`hotkey-released id=${id}`)[0])![1]);
  const refreshMs = Number(/timeMs=(\d+)/.exec(refresh[0])![1]);
  console.log(`figure hotkey-release-to-refresh ${refreshMs - hotkeyMs} ms (the show and the page's report driven by the test)`);
  await settingsPage.close();
  await invoke("set_canvas_visible", { visible: false });
});
