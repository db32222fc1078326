import { expect, test, type Browser, type Page, type Route } from "@playwright/test";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, callerOf, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop, windowOf } from "./desktop-program";
import { startFake, type FakeProgram } from "./fake-presentation";
import { openToolbarTab, type ToolbarTab } from "./toolbar-tab";
import { expectNear, onScreen, openZoom, pageUnder, probeCanvas, SETUP, sinceNow, sourcePixel, viewportPoint, wait, x, zoomHotkey, type Link } from "./screenzoom-view";

// The full-screen zoom of tamberlo-desktop.exe under Wine: the screen-zoom hotkey (Ctrl+1 by
// default) through the X display, the close by Escape and by dismiss_zoom_on_escape, and the
// opening handshake with a canvas that is shown but has no page to answer; drawing over the zoom
// with the canvas page in its tab (the ink cannot be seen on the X display without a webview, so
// its place is checked by numbers: the editor's camera and stroke against the source pixel the
// frozen zoom shows at that screen point), the whiteboard's route, and the slide keys over a show
// of the stand-in presentation program. The pixels of the frozen zoom are checked against the
// reference rasteriser in the Windows tests; each step here is grabbed into build/e2e/screenzoom
// for a look.

const shots = join(root, "build/e2e/screenzoom");
function shot(name: string) {
  mkdirSync(shots, { recursive: true });
  x("import", ["-window", "root", join(shots, `${name}.png`)]);
}
const logged = (text: string) => programOutput().includes(text);

let invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>;
// The canvas page in its tab, as the real program always runs it: it answers the zoom's views and
// restores, so that closes do not wait out their time-out.
let canvasTab: Page | undefined;
async function openCanvasTab(browser: Browser): Promise<Page> {
  const canvasWindow = await windowOf("canvas");
  expect(canvasWindow).toBeTruthy();
  // Its own context, where the toolbar's tab can join it (the two share the toolbar record in local storage).
  const tab = await (await browser.newContext()).newPage();
  const since = sinceNow();
  await tab.goto(canvasWindow!.url);
  // The page's last listener for the zoom, subscribed once its editor is up.
  await expect.poll(() => since().includes("[webview:canvas] [screenzoom] editor-listener-ready"), { timeout: SETUP }).toBe(true);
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
  // Beside the screenshots, for a look after a failure.
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, "program.log"), programOutput());
  stopDesktop();
  rmSync(join(appData, "screenzoom.json"), { force: true });
});

test("the hotkey zooms the pointer's monitor, a second press is refused, and the page's Escape closes it", async () => {
  test.setTimeout(240_000);
  x("xdotool", ["mousemove", "640", "360"]);
  zoomHotkey();
  await expect.poll(() => logged("[screenzoom] preview ready: session=1, mode=Normal, bitmap=true, setup_ms="), { timeout: SETUP }).toBe(true);
  expect(logged("[screenzoom] open: session=1, mode=Normal, scale=2, smooth=true, monitor_position=(0, 0)")).toBe(true);
  await expect.poll(() => logged("[screenzoom] opening finished: session=1, zoom=2"), { timeout: SETUP }).toBe(true);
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
  await expect.poll(() => logged("[screenzoom] opening finished: session=2, zoom=2"), { timeout: SETUP }).toBe(true);
  // Held until the zoom has gone, as a presenter holds it.
  x("xdotool", ["keydown", "Escape"]);
  try {
    await expect.poll(() => logged("[screenzoom] preview released: session=2"), { timeout: 60_000 }).toBe(true);
  } finally {
    x("xdotool", ["keyup", "Escape"]);
  }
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
  await expect.poll(() => since().includes(`[screenzoom] opening finished: session=${session}, zoom=2`), { timeout: SETUP }).toBe(true);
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

// ---- drawing over the zoom

const link = async () => (await invoke("screenzoom_canvas_state")).value as Link | null;
let toolbar: ToolbarTab | undefined;

test("drawing over the zoom: the click waits for the page's acknowledgement (a second click is ignored), the camera lays the page over the magnified picture, ink lands on the pixel shown under it, and the wheel steps the zoom", async () => {
  test.setTimeout(300_000);
  // The toolbar page carries the pen the reveal selects to the canvas page, as in the real program:
  // through local storage, so in the canvas tab's browser context.
  toolbar = await openToolbarTab(await canvasTab!.context().newPage());
  await canvasTab!.setViewportSize({ width: 1920, height: 1080 });
  const since = sinceNow();
  const session = await openZoom(since, { x: 700, y: 400 });
  await expect.poll(() => since().includes(`[screenzoom] canvas ACK received: session=${session}, revision=1, active=true`), { timeout: 60_000 }).toBe(true);

  // The page's acknowledgements are held back while the pointer moves a little and the clicks come:
  // the click waits for the page to apply its view, and a second click meanwhile is ignored.
  const held: (() => Promise<void>)[] = [];
  let holding = true;
  const hold = async (route: Route) => {
    if (holding && (route.request().postData() ?? "").includes('"screenzoom_canvas_ready"')) held.push(() => route.continue());
    else await route.continue();
  };
  await canvasTab!.route("**/__ipc/invoke", hold);
  try {
    x("xdotool", ["mousemove", "720", "410"]);
    await expect.poll(() => held.length, { timeout: 30_000 }).toBeGreaterThan(0);
    x("xdotool", ["click", "1"]);
    // Within the 10 s the preview waits for the page.
    await expect.poll(() => new RegExp(`\\[screenzoom\\] annotation requested: session=${session}, revision=\\d+, prewarmed=false`).test(since()), { timeout: 5000 }).toBe(true);
    x("xdotool", ["click", "1"]);
    await expect.poll(() => since().includes(`[screenzoom] annotation click ignored: session=${session}, annotating=false, elapsed_ms=`), { timeout: 5000 }).toBe(true);
    expect(since()).not.toContain(`[screenzoom] canvas revealed: session=${session}`);
  } finally {
    holding = false;
    for (const release of held.splice(0)) await release();
    await canvasTab!.unroute("**/__ipc/invoke", hold);
  }
  await expect.poll(() => since().includes(`[screenzoom] canvas revealed: session=${session}, elapsed_ms=`), { timeout: 30_000 }).toBe(true);
  expect(since()).toContain("toolbar.switchTool: hotkey_tool_darw");

  const state = (await link())!;
  const view = state.view!;
  expect(view.scale).toBe(2);
  const probe = (await probeCanvas(canvasTab!))!;
  expect(probe.base, "the page remembers its own camera").not.toBeNull();
  const base = probe.base!;
  expect(probe.camera.z).toBeCloseTo(base.z * view.scale, 9);
  // Any screen point: the page point under it is, on the unzoomed canvas, the source pixel the zoom shows there.
  for (const p of [{ x: 0, y: 0 }, { x: 700, y: 400 }, { x: 1500, y: 900 }]) {
    expectNear(onScreen(view, base, await pageUnder(canvasTab!, viewportPoint(view, p))), sourcePixel(view, p), `screen point ${p.x},${p.y}`);
  }

  // A stroke drawn with the pen at a screen point starts on the page point of that pixel.
  await expect.poll(async () => (await probeCanvas(canvasTab!))?.tool, { timeout: 30_000 }).not.toBe("select");
  const start = { x: 1200, y: 300 };
  const v = viewportPoint(view, start);
  await canvasTab!.mouse.move(v.x, v.y);
  await canvasTab!.mouse.down();
  for (let i = 1; i <= 10; i++) await canvasTab!.mouse.move(v.x + 8 * i, v.y + 5 * i);
  await canvasTab!.mouse.up();
  await expect.poll(async () => (await probeCanvas(canvasTab!))?.shapes.length, { timeout: 10_000 }).toBeGreaterThan(0);
  const stroke = (await probeCanvas(canvasTab!))!.shapes.at(-1)!;
  expectNear(onScreen(view, base, stroke), sourcePixel(view, start), "the stroke's first point");
  shot("drawn");

  // The wheel over the page: one step in, a new revision, and the picture redrawn only after the page applied it.
  await canvasTab!.mouse.wheel(0, -100);
  const next = state.revision + 1;
  const redrawn = `[screenzoom] annotation frame redrawn: session=${session}, revision=${next}, zoom=2.1`;
  // The preview redraws on the page's acknowledgement of that revision only, and names it.
  await expect.poll(() => since().includes(redrawn), { timeout: 30_000 }).toBe(true);
  const stepped = (await link())!;
  expect(stepped).toMatchObject({ sessionId: Number(session), revision: next });
  expect(stepped.view!.scale).toBe(2.1);
  // The ink stays over its pixel: the stroke's point is on screen where the new zoom shows that source pixel.
  const after = (await probeCanvas(canvasTab!))!;
  expect(after.camera.z).toBeCloseTo(base.z * 2.1, 9);
  const s = sourcePixel(view, start);
  const want = { x: view.monitorX + (s.x - view.monitorX - stepped.view!.sourceX) * 2.1, y: view.monitorY + (s.y - view.monitorY - stepped.view!.sourceY) * 2.1 };
  expectNear(onScreen(view, after.camera, stroke), want, "the stroke after the wheel");

  // Escape in the page: the restore with clearInk, the ink cleared, the zoom closed.
  await canvasTab!.keyboard.press("Escape");
  await expect.poll(() => since().includes(`[screenzoom] preview released: session=${session}`), { timeout: 30_000 }).toBe(true);
  expect(since()).toContain(`[screenzoom] close requested: session=${session}, clear_ink=true`);
  await expect.poll(async () => (await probeCanvas(canvasTab!))?.shapes.length ?? 0, { timeout: 10_000 }).toBe(0);
  await expect.poll(link, { timeout: 10_000 }).toBeNull();
});

test("with the whiteboard open the click sends the canvas no view and goes to the whiteboard", async () => {
  test.setTimeout(300_000);
  const fromCanvas = callerOf((await windowOf("canvas"))!);
  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("whiteboard")), { timeout: 30_000 }).toBe(true);
  try {
    const since = sinceNow();
    // Every tick of the opening asks for a pre-warm: by its end one would have been sent.
    const session = await openZoom(since, { x: 600, y: 600 });
    expect(await link(), "no pre-warm while the whiteboard is open").toBeNull();
    x("xdotool", ["click", "1"]);
    await expect.poll(() => since().includes(`[screenzoom] annotation routed to whiteboard: session=${session}`), { timeout: 30_000 }).toBe(true);
    await expect.poll(() => since().includes(`[screenzoom] canvas revealed: session=${session}, elapsed_ms=none`), { timeout: 30_000 }).toBe(true);
    expect(since()).not.toContain(`[screenzoom] annotation requested: session=${session}`);
    expect(await link()).toBeNull();
    expect(await invoke("screenzoom_close", { clearInk: false })).toMatchObject({ ok: true, value: null });
    await expect.poll(() => since().includes(`[screenzoom] preview released: session=${session}`), { timeout: 30_000 }).toBe(true);
  } finally {
    await fromCanvas("close_whiteboard_window");
    await expect.poll(async () => Boolean(await windowOf("whiteboard")), { timeout: 30_000 }).toBe(false);
  }
});

test("during a slide show PageDown closes the zoom without clearing ink and turns to the next slide; Shift+PageDown and Home do nothing", async () => {
  test.setTimeout(300_000);
  toolbar?.stop();
  await toolbar?.page.close();
  let fake: FakeProgram | undefined;
  try {
    fake = await startFake();
    expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toMatchObject({ ok: true });
    const status = async () => (await invoke("powerpoint_status")).value as { connected: boolean; slideIndex: number };
    await expect.poll(async () => (await status())?.connected, { timeout: 60_000 }).toBe(true);
    expect((await status()).slideIndex).toBe(1);
    const since = sinceNow();
    const session = await openZoom(since, { x: 960, y: 540 });
    // Shift is held as a presenter holds it, before and after the key.
    const presses: Record<string, string[]> = {
      "Shift+PageDown": ["keydown", "Shift_L", "sleep", "0.3", "key", "Next", "sleep", "0.3", "keyup", "Shift_L"],
      Home: ["key", "Home"],
    };
    for (const [key, press] of Object.entries(presses)) {
      x("xdotool", press);
      await wait(3000);
      expect(since(), key).not.toContain(`[screenzoom] close requested: session=${session}`);
      expect((await status()).slideIndex, key).toBe(1);
    }
    x("xdotool", ["key", "Next"]);
    await expect.poll(() => since().includes(`[screenzoom] preview released: session=${session}`), { timeout: 30_000 }).toBe(true);
    expect(since()).toContain(`[screenzoom] close requested: session=${session}, clear_ink=false`);
    await expect.poll(async () => (await status()).slideIndex, { timeout: 30_000 }).toBe(2);
    expect(since()).not.toContain("screenzoom keyboard navigation failed");
  } finally {
    await invoke("powerpoint_set_auto_detection", { enabled: false });
    await fake?.stop();
  }
});
