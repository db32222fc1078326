import { expect, test, type Browser, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// The full-screen zoom of tamberlo-desktop.exe under Wine: the screen-zoom hotkey (Ctrl+1 by
// default) through the X display, the close by Escape and by dismiss_zoom_on_escape, and the
// opening handshake with a canvas that is shown but has no page to answer. The pixels of the
// frozen zoom are checked against the reference rasteriser in the Windows tests; each step here is
// grabbed into build/e2e/screenzoom for a look.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const shots = join(root, "build/e2e/screenzoom");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;

function x(tool: string, args: string[]): string {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
}
function shot(name: string) {
  mkdirSync(shots, { recursive: true });
  x("import", ["-window", "root", join(shots, `${name}.png`)]);
}
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
const logged = (text: string) => programOutput().includes(text);
// Under Wine on Xvfb the setup takes seconds and a monitor-sized frame up to one: generous waits.
const SETUP = 90_000;
const zoomHotkey = () => x("xdotool", ["key", "ctrl+1"]);

let invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>;
// The canvas page in its tab, as the real program always runs it: it answers the zoom's views and
// restores, so that closes do not wait out their time-out.
let canvasTab: Page | undefined;
async function openCanvasTab(browser: Browser): Promise<Page> {
  const canvasWindow = await windowOf("canvas");
  expect(canvasWindow).toBeTruthy();
  const tab = await browser.newPage();
  await tab.goto(canvasWindow!.url);
  await wait(5000);
  return tab;
}

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(240_000);
  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "screenzoom.json"), JSON.stringify({ scale: 2, smooth: true, mode: "normal" }));
  await startDesktop();
  invoke = await pageInvoker(await browser.newPage(), await openSettingsWindow());
  canvasTab = await openCanvasTab(browser);
});

test.afterAll(() => {
  stopDesktop();
  rmSync(join(appData, "screenzoom.json"), { force: true });
});

test("the hotkey zooms the pointer's monitor, a second press is refused, and the page's Escape closes it", async () => {
  test.setTimeout(240_000);
  x("xdotool", ["mousemove", "640", "360"]);
  zoomHotkey();
  await expect.poll(() => logged("[screenzoom] preview ready: session=1, mode=Normal, bitmap=true, setup_ms="), { timeout: SETUP }).toBe(true);
  expect(logged("[screenzoom] open: session=1, mode=Normal, scale=2, smooth=true, monitor_position=(0, 0)")).toBe(true);
  await wait(8000);
  shot("zoomed");
  zoomHotkey();
  await wait(3000);
  expect(logged("session=2")).toBe(false);

  expect(await invoke("dismiss_zoom_on_escape")).toMatchObject({ ok: true, value: true });
  await expect.poll(() => logged("[screenzoom] preview released: session=1"), { timeout: 30_000 }).toBe(true);
  expect(logged("[screenzoom] close requested: session=1, clear_ink=true")).toBe(true);
  expect(await invoke("dismiss_zoom_on_escape")).toMatchObject({ ok: true, value: false });
});

test("a held Escape zooms out and closes the next session", async () => {
  test.setTimeout(240_000);
  zoomHotkey();
  await expect.poll(() => logged("[screenzoom] preview ready: session=2"), { timeout: SETUP }).toBe(true);
  await wait(8000);
  x("xdotool", ["keydown", "Escape"]);
  await wait(2500);
  x("xdotool", ["keyup", "Escape"]);
  await expect.poll(() => logged("[screenzoom] preview released: session=2"), { timeout: 60_000 }).toBe(true);
  expect(logged("[screenzoom] close requested: session=2, clear_ink=true")).toBe(true);
  shot("closed");
});

test("with the canvas shown but no page loaded, the open stops after 20 s and the next start works", async ({ browser }) => {
  test.setTimeout(240_000);
  await canvasTab?.close();
  expect(await invoke("set_canvas_visible", { visible: true })).toMatchObject({ ok: true });
  await wait(3000);
  zoomHotkey();
  await expect.poll(() => logged("[screenzoom] canvas preparation started: session=3, request=1, ppt_connected=false"), { timeout: 30_000 }).toBe(true);
  await expect
    .poll(() => logged("[screenzoom] canvas preparation ACK failed: session=3, request=1, error=timed out waiting on channel"), { timeout: 40_000 })
    .toBe(true);
  expect(logged("[screenzoom] open stopped during preparation: session=3, cancelled=false")).toBe(true);
  expect(await invoke("set_canvas_visible", { visible: false })).toMatchObject({ ok: true });
  canvasTab = await openCanvasTab(browser);
  await wait(3000);
  zoomHotkey();
  await expect.poll(() => logged("[screenzoom] preview ready: session=4"), { timeout: SETUP }).toBe(true);
  expect(await invoke("dismiss_zoom_on_escape")).toMatchObject({ ok: true, value: true });
  await expect.poll(() => logged("[screenzoom] preview released: session=4"), { timeout: 30_000 }).toBe(true);
});

test("with the canvas page in its tab the pre-warmed view is acknowledged, a click reveals the canvas at once, and the close waits for its restore", async () => {
  test.setTimeout(300_000);
  const before = programOutput().length;
  const since = () => programOutput().slice(before);
  x("xdotool", ["mousemove", "800", "450"]);
  zoomHotkey();
  await expect.poll(() => /\[screenzoom\] preview ready: session=(\d+)/.exec(since())?.[1], { timeout: SETUP }).toBeTruthy();
  const session = /\[screenzoom\] preview ready: session=(\d+)/.exec(since())![1];
  // The tick keeps the canvas page ready before any click: revision 1 is acknowledged.
  await expect.poll(() => since().includes(`[screenzoom] canvas ACK received: session=${session}, revision=1, active=true`), { timeout: 60_000 }).toBe(true);
  expect(since()).toContain(`[screenzoom] preparing canvas: session=${session}, scale=`);
  await wait(8000);
  // The settings page cannot stand in for the canvas: its acknowledgement changes nothing.
  const link = (await invoke("screenzoom_canvas_state")).value as { sessionId: number; revision: number } | null;
  expect(link).toMatchObject({ sessionId: Number(session) });
  expect(await invoke("screenzoom_canvas_ready", { sessionId: link!.sessionId, revision: link!.revision, active: false })).toMatchObject({ ok: true, value: null });
  expect((await invoke("screenzoom_canvas_state")).value).toMatchObject({ sessionId: Number(session), view: expect.anything() });

  x("xdotool", ["click", "1"]);
  await expect.poll(() => since().includes(`[screenzoom] canvas revealed: session=${session}`), { timeout: 60_000 }).toBe(true);
  expect(since()).toMatch(new RegExp(`\\[screenzoom\\] annotation requested: session=${session}, revision=\\d+, prewarmed=true`));
  shot("annotating");

  // The close sends the restore with clearInk; the page clears, acknowledges, and the call resolves.
  expect(await invoke("screenzoom_close", { clearInk: true })).toMatchObject({ ok: true, value: null });
  expect(since()).toContain(`[screenzoom] canvas ACK received: session=${session}`);
  expect(since()).toMatch(new RegExp(`canvas ACK received: session=${session}, revision=\\d+, active=false`));
  await expect.poll(() => since().includes(`[screenzoom] preview released: session=${session}`), { timeout: 30_000 }).toBe(true);
  expect((await invoke("screenzoom_canvas_state")).value).toBeNull();
});
