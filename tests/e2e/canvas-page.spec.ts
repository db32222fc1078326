import { expect, test, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { devhost, openSettingsWindow, overlayLog, pageInvoker, programOutput, root, startDesktop, stopDesktop, windowOf, type Reply } from "./desktop-program";

// The canvas page of tamberlo-desktop.exe under Wine: the page in a Chromium tab through the
// development host, the canvas's native window real but without a webview. The toolbar's record
// is written from a second tab of the same origin (as the toolbar page would), so the canvas hears
// it through the storage event; native events come from the program itself where it can send
// them, else through the event plug-in as the native side addresses them.

type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
const x = (...args: string[]) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
const lines = (text: string) => programOutput().split(/\r?\n/).filter((l) => l.includes(text));
const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function devtoolsCalls(): Promise<{ label: string; method: string }[]> {
  const response = await fetch(`${devhost.origin}/__devhost/devtools`, { headers: { "X-Devhost-Master": devhost.master } });
  return response.json();
}

/** Gives the X focus to our windows: the global hotkeys need a Wine window holding the keyboard. */
function focusProgram() {
  for (const id of x("search", "--onlyvisible", "--name", "Tamberlo").split(/\s+/).filter(Boolean)) {
    try {
      x("windowfocus", "--sync", id);
    } catch {
      // a window gone meanwhile
    }
  }
}

let canvas: Page;
let other: Page;
let fromCanvas: Invoke;
let fromSettings: Invoke;

const setLocal = (key: string, value: unknown) => other.evaluate(([k, v]) => localStorage.setItem(k as string, JSON.stringify(v)), [key, value] as const);
const record = () => canvas.evaluate(() => JSON.parse(localStorage.getItem("toolbar") ?? "null") as { tool: string | null });
const shapes = () => canvas.evaluate(() => (window as unknown as { __canvas?: { editor: { getCurrentPageShapeIds(): Set<string> } } }).__canvas?.editor.getCurrentPageShapeIds().size ?? -1);
const emitToCanvas = (event: string, payload: unknown) => fromSettings("plugin:event|emit_to", { target: "canvas", event, payload });
async function visible(): Promise<boolean> {
  const reply = await fromCanvas("plugin:window|is_visible");
  expect(reply).toMatchObject({ ok: true });
  return reply.value as boolean;
}

async function penOn() {
  await setLocal("toolbar", { tool: "draw", toolStyles: {} });
  await canvas.waitForFunction(() => !!(window as unknown as { __canvas?: unknown }).__canvas);
  expect(await fromCanvas("set_canvas_visible", { visible: true })).toMatchObject({ ok: true });
  await expect.poll(visible, { timeout: 20_000 }).toBe(true);
}

async function stroke(from: [number, number], to: [number, number]) {
  await canvas.mouse.move(...from);
  await canvas.mouse.down();
  await canvas.mouse.move(...to, { steps: 16 });
  await canvas.mouse.up();
}

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(240_000);
  await startDesktop();
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  other = await context.newPage();
  fromSettings = await pageInvoker(other, await openSettingsWindow());
  await other.evaluate(() => {
    localStorage.setItem("toolbar", JSON.stringify({ tool: null, toolStyles: {} }));
    localStorage.setItem("toolbar.smartShapeEnabled", "false");
    localStorage.removeItem("cursor");
  });
  canvas = await context.newPage();
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  fromCanvas = await pageInvoker(canvas, (await windowOf("canvas"))!);
  await expect(canvas.getByTestId("canvas-root")).toBeAttached();
});

test.afterAll(() => stopDesktop());

test("with the pen, mouse strokes make ink; the toolbar's Escape leaves it alone; the native clear with exitBrush clears and leaves the pen", async () => {
  test.setTimeout(180_000);
  await penOn();
  await stroke([300, 300], [600, 380]);
  await expect.poll(shapes).toBe(1);

  await emitToCanvas("toolbar-empty-escape-requested", null);
  await wait(1500);
  expect(await visible()).toBe(true);
  expect((await record()).tool).toBe("draw");

  expect(await emitToCanvas("canvas-clear-requested", { exitBrush: true })).toMatchObject({ ok: true });
  await expect.poll(visible, { timeout: 20_000 }).toBe(false);
  expect((await record()).tool).toBeNull();
  // Presentation support is on by default: the editor stays mounted for the next use, paused.
  await expect(canvas.getByTestId("canvas-editor")).toHaveAttribute("data-paused", "true");
});

test("Escape on the empty page hides the canvas as a desktop Escape, drops the tool and collapses the toolbar", async () => {
  test.setTimeout(180_000);
  await penOn();
  expect(await fromCanvas("set_toolbar_expanded", { expanded: true })).toMatchObject({ ok: true });
  await expect.poll(async () => (await fromSettings("get_toolbar_expanded")).value).toBe(true);
  await canvas.mouse.move(400, 300);
  await canvas.keyboard.press("Escape");
  await expect.poll(visible, { timeout: 20_000 }).toBe(false);
  expect((await record()).tool).toBeNull();
  await expect.poll(async () => (await fromSettings("get_toolbar_expanded")).value).toBe(false);
  await expect.poll(() => lines('[brush-cursor] escape-exit-request {"id":null').length).toBe(1);
  expect(lines('"source":"canvas"').length).toBeGreaterThan(0);
});

test("the zoom hotkey over a canvas with ink clears it, answers not empty and opens no zoom; on the empty page the zoom opens", async () => {
  test.setTimeout(240_000);
  await penOn();
  await stroke([300, 300], [600, 380]);
  await expect.poll(shapes).toBe(1);
  focusProgram();
  x("key", "ctrl+1");
  await expect.poll(() => lines("[screenzoom] canvas preparation finished: session=1, request=1, empty=false").length, { timeout: 60_000 }).toBe(1);
  await expect.poll(shapes).toBe(0);

  focusProgram();
  x("key", "ctrl+1");
  await expect.poll(() => lines("canvas preparation finished: session=2, request=2, empty=true").length, { timeout: 60_000 }).toBe(1);
  await expect.poll(() => lines("[screenzoom] preview ready: session=2").length, { timeout: 90_000 }).toBe(1);
  expect(await fromSettings("dismiss_zoom_on_escape")).toMatchObject({ ok: true, value: true });
  await expect.poll(() => lines("[screenzoom] preview released: session=2").length, { timeout: 60_000 }).toBe(1);
  // One zoom at a time: a preview of the first would have come before the second had opened and
  // gone (and the second press would have found it open).
  expect(lines("[screenzoom] preview ready: session=1")).toEqual([]);
  // The restore cleared the page's ink, so once it has acknowledged it the page leaves the pen
  // (hides the canvas, drops the tool): the next case, which takes the pen, starts after that.
  await expect.poll(async () => (await record()).tool, { timeout: 30_000 }).toBeNull();
  expect(await fromCanvas("set_canvas_visible", { visible: false })).toMatchObject({ ok: true });
  await setLocal("toolbar", { tool: null, toolStyles: {} });
});

test("under a skin overlay with the canvas cursor off the editor's cursors are transparent and the overlay is kept visible until the pen is left", async () => {
  test.setTimeout(180_000);
  await setLocal("cursor", "shou");
  await setLocal("canvas.cursorVisible", false);
  const before = (overlayLog().match(/SetAlwaysVisible: (true|false)/g) ?? []).length;
  await penOn();
  await expect(canvas.locator(".tb-cursor-hidden")).toHaveCount(1);
  const cross = await canvas.locator(".tb-cursor-hidden").evaluate((el) => getComputedStyle(el).getPropertyValue("--tl-cursor-cross"));
  expect(cross).toContain("data:image/png");
  await expect.poll(() => (overlayLog().match(/SetAlwaysVisible: (true|false)/g) ?? []).slice(before), { timeout: 20_000 }).toEqual(["SetAlwaysVisible: true"]);

  const left = Date.now();
  await setLocal("toolbar", { tool: null, toolStyles: {} });
  await expect
    .poll(() => (overlayLog().match(/SetAlwaysVisible: (true|false)/g) ?? []).slice(before), { timeout: 20_000 })
    .toEqual(["SetAlwaysVisible: true", "SetAlwaysVisible: false"]);
  console.log(`figure skin release seen in the overlay log ${Date.now() - left} ms after the pen was left (100 ms hold)`);
  await setLocal("cursor", null);
  expect(await fromCanvas("set_canvas_visible", { visible: false })).toMatchObject({ ok: true });
});

test("a traced pen show makes the page report its cursor and one DevTools mouse move is recorded", async () => {
  test.setTimeout(180_000);
  await expect.poll(visible, { timeout: 20_000 }).toBe(false);
  expect(await fromCanvas("set_canvas_visible", { visible: true })).toMatchObject({ ok: true });
  await expect.poll(visible, { timeout: 20_000 }).toBe(true);
  x("mousemove", "400", "300");
  focusProgram();
  const released = lines("hotkey-released id=").length;
  x("key", "ctrl+2");
  await expect.poll(() => lines("hotkey-released id=").length, { timeout: 20_000 }).toBe(released + 1);
  const id = /hotkey-released id=(\S+)/.exec(lines("hotkey-released id=").at(-1)!)![1]!;
  const calls = (await devtoolsCalls()).length;

  // What the toolbar page does with the hotkey's trace: remember it, choose the pen, show the canvas.
  await setLocal("brush-cursor-trace", { id, timeMs: Date.now() });
  await setLocal("toolbar", { tool: "draw", toolStyles: {} });
  expect(await fromCanvas("set_canvas_visible", { visible: true, cursorTraceId: id, source: "desktop-brush-hotkey" })).toMatchObject({ ok: true });

  await expect.poll(() => lines(`[brush-cursor] cross-style-applied {"id":"${id}"`).length, { timeout: 20_000 }).toBe(1);
  expect(lines(`[brush-cursor] canvas-tool-update {"id":"${id}"`)).toHaveLength(1);
  await expect.poll(async () => (await devtoolsCalls()).length, { timeout: 20_000 }).toBe(calls + 1);
  expect((await devtoolsCalls()).at(-1)).toMatchObject({ label: "canvas", method: "Input.dispatchMouseEvent" });
  await wait(1500);
  expect((await devtoolsCalls()).length).toBe(calls + 1);
});

test("the drawing diagnostics' enter, sample and exit lines and one resource sample reach the log", async () => {
  test.setTimeout(120_000);
  await stroke([300, 300], [700, 420]);
  await setLocal("toolbar", { tool: null, toolStyles: {} });
  await expect.poll(() => lines("[brush] exit ").length, { timeout: 20_000 }).toBeGreaterThan(0);
  expect(lines("[brush] enter ").length).toBeGreaterThan(0);
  const samples = lines("[brush] sample ");
  expect(samples.length).toBeGreaterThan(0);
  await expect.poll(() => lines("[brush] resources ").length, { timeout: 20_000 }).toBeGreaterThan(0);
  const sample = JSON.parse(samples.at(-1)!.slice(samples.at(-1)!.indexOf("[brush] sample ") + 15));
  expect(sample).toMatchObject({ tool: "draw", context: { surface: "desktop" } });
  console.log(`figure Wine devhost stroke p95 ${sample.p95Ms} ms, max ${sample.maxFrameMs} ms over ${sample.frames} frames`);
});
