import { expect, test, type Browser } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  appData,
  callerOf,
  devhost,
  invokeFrom,
  openSettingsWindow,
  pageInvoker,
  programOutput,
  recordEvents,
  recordedFrames,
  root,
  setAside,
  startDesktop,
  stopDesktop,
  windowOf,
  whenCursorConnected,
  type Frame,
} from "./desktop-program";
import { changedPixels, display, grabScreen, grabStillScreen, movePointer, skinAtPointer } from "./screen";

// The tutorial's native side in the real program under Wine, driven from the settings and toolbar
// windows' pages: a session, the skin preview drawn at the pointer and the user's skin put back,
// the toolbar's view of the session, and the screen-zoom hotkey on steps 4 and 5.

const art = join(root, "build/windows/artwork");
const shots = join(root, "build/e2e/tutorial");
const cursorJson = join(appData, "cursor.json");
const POINTER = { x: 800, y: 450 };
const shot = (name: string) => grabScreen(join(shots, `${name}.png`));
const zoomHotkey = () => execFileSync("xdotool", ["key", "ctrl+1"], { env: { ...process.env, DISPLAY: display() } });

let putBackCursor = () => {};

// The canvas page's part in a zoom, played by a script in a tab that holds the canvas window's
// token (no webview runs the real page here): it acknowledges every view and restore of the zoom
// as the page does. Without it a zoom that has pre-warmed its canvas view waits out the restore's
// time-out on its close, and the close answers that failure. Resolves once it listens.
async function standInZoomCanvas(browser: Browser): Promise<void> {
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const token = new URL((await windowOf("canvas"))!.url).searchParams.get("devhost_token")!;
  const tab = await browser.newPage();
  await tab.goto(`${devhost.origin}/__devhost/blank`);
  await recordEvents(tab, token);
  await tab.evaluate((token) => {
    const w = window as unknown as { __frames: Frame[] };
    let id = 60_000;
    const answer = (cmd: string, payload: unknown) =>
      fetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
        body: JSON.stringify({ kind: "invoke", id: ++id, cmd, payload }),
      });
    const push = w.__frames.push.bind(w.__frames);
    w.__frames.push = (...items: Frame[]) => {
      for (const f of items) {
        const payload = (typeof f.payload === "string" ? JSON.parse(f.payload) : f.payload) as Record<string, unknown>;
        if (f.event === "screenzoom-canvas-changed")
          void answer("screenzoom_canvas_ready", { sessionId: payload.sessionId, revision: payload.revision, active: payload.view != null });
        else if (f.event === "screenzoom-open-requested")
          void answer("screenzoom_open_prepared", { requestId: payload.requestId, empty: true });
      }
      return push(...items);
    };
  }, token);
  let id = 61_000;
  for (const event of ["screenzoom-canvas-changed", "screenzoom-open-requested"])
    expect(await invokeFrom(tab, token, ++id, "plugin:event|listen", { event, handler: 3 })).toMatchObject({ ok: true });
}

test.beforeAll(async () => {
  test.setTimeout(180_000);
  mkdirSync(shots, { recursive: true });
  // The user has no skin: after the preview nothing is drawn.
  putBackCursor = setAside(cursorJson);
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  putBackCursor();
});

test("a session from the settings window previews a tutorial skin at the pointer and puts the user's back; the toolbar sees the session but cannot begin one", async ({ page, browser }) => {
  test.setTimeout(300_000);
  const settings = await pageInvoker(page, await openSettingsWindow());
  const toolbar = await pageInvoker(await browser.newPage(), (await windowOf("toolbar"))!);
  expect(await toolbar("onboarding_begin")).toMatchObject({ ok: false, error: "Tutorial actions require the settings window" });
  expect(await toolbar("onboarding_guide_state")).toMatchObject({ ok: true, value: null });

  const begun = await settings("onboarding_begin");
  expect(begun).toMatchObject({ ok: true });
  const session = begun.value as number;
  expect(await toolbar("onboarding_guide_state")).toMatchObject({ ok: true, value: { sessionId: session, trial: null } });

  // The cursor program has to be there for the preview.
  expect(await whenCursorConnected(page, () => settings("set_skin_size", { size: 167 }))).toMatchObject({ ok: true });
  movePointer(POINTER.x, POINTER.y);
  const empty = await grabStillScreen(join(shots, "empty.png"));
  expect(await settings("onboarding_preview_skin", { sessionId: session, index: 0 })).toMatchObject({ ok: true, value: null });
  const skin = { image: join(art, "skins", "dashubiao.webp"), hotspotX: 448, hotspotY: 184, size: 167, pointer: POINTER };
  await expect.poll(() => skinAtPointer(empty, shot("preview"), skin), { timeout: 60_000 }).toBe("at the pointer");
  expect(existsSync(cursorJson) ? JSON.parse(readFileSync(cursorJson, "utf8")).skin ?? null : null, "a preview is never stored").toBeNull();

  expect(await settings("onboarding_clear_skin_preview", { sessionId: session })).toMatchObject({ ok: true });
  await expect.poll(() => changedPixels(empty, shot("cleared")), { timeout: 30_000 }).toBe(0);
  expect(await settings("onboarding_end", { sessionId: session })).toMatchObject({ ok: true });
  expect(await toolbar("onboarding_guide_state")).toMatchObject({ ok: true, value: null });
});

// The canvas window's events, read in a tab of the development host's origin as its page would.
async function canvasEvents(browser: Browser, events: string[]) {
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const canvas = (await windowOf("canvas"))!;
  const tab = await browser.newPage();
  await tab.goto(`${devhost.origin}/__devhost/blank`);
  await recordEvents(tab, new URL(canvas.url).searchParams.get("devhost_token")!);
  const call = callerOf(canvas);
  for (const [handler, event] of events.entries())
    expect(await call("plugin:event|listen", { event, handler: handler + 1 })).toMatchObject({ ok: true });
  return { tab, call };
}

test("a canvas clear during a drawing try-out ends the try-out and sends the canvas no clear; with no try-out the same ask clears it", async ({ page, browser }) => {
  test.setTimeout(300_000);
  const settings = await pageInvoker(page, await openSettingsWindow());
  const marker = "e2e-after-first-clear";
  const canvas = await canvasEvents(browser, ["canvas-clear-requested", marker]);
  // One stream keeps the order the program sent in.
  const order = async () =>
    (await canvas.tab.evaluate(() => (window as unknown as { __frames: Frame[] }).__frames.map((f) => f.event)))
      .filter((e) => e === marker || e === "canvas-clear-requested");

  const session = (await settings("onboarding_begin")).value as number;
  expect(await settings("onboarding_page", { sessionId: session, page: 1 })).toMatchObject({ ok: true });
  expect(await settings("onboarding_start_tool", { sessionId: session, tool: "draw" })).toMatchObject({ ok: true });
  expect(((await settings("onboarding_trial_state")).value as { tool: string }).tool).toBe("draw");

  // The canvas page's Escape in a zoom: the zoom closes clearing the ink, which with no zoom canvas
  // to put back is a plain canvas clear.
  expect(await canvas.call("screenzoom_close", { clearInk: true })).toMatchObject({ ok: true });
  expect((await settings("onboarding_trial_state")).value, "the clear ended the try-out").toBeNull();
  expect((await settings("onboarding_guide_state")).value, "the session goes on").toMatchObject({ sessionId: session, trial: null });

  // A mark sent after the first ask, then the same ask with no try-out: the canvas sees the mark
  // and then the one clear, which shows the first ask sent it nothing.
  expect(await canvas.call("plugin:event|emit_to", { target: "canvas", event: marker, payload: {} })).toMatchObject({ ok: true });
  expect(await canvas.call("screenzoom_close", { clearInk: true })).toMatchObject({ ok: true });
  await expect.poll(order, { timeout: 30_000 }).toEqual([marker, "canvas-clear-requested"]);
  const [clear] = await recordedFrames(canvas.tab, "canvas-clear-requested");
  expect(typeof clear.payload === "string" ? JSON.parse(clear.payload) : clear.payload).toEqual({ exitBrush: true });
  expect(await settings("onboarding_end", { sessionId: session })).toMatchObject({ ok: true });
  await canvas.tab.close();
});

test("on step 5 the screen-zoom hotkey starts the tutorial's zoom try-out; on step 4 it opens the regular zoom", async ({ page, browser }) => {
  test.setTimeout(300_000);
  const settings = await pageInvoker(page, await openSettingsWindow());
  await standInZoomCanvas(browser);
  const session = (await settings("onboarding_begin")).value as number;
  expect(await settings("onboarding_page", { sessionId: session, page: 5 })).toMatchObject({ ok: true });
  zoomHotkey();
  await expect
    .poll(async () => ((await settings("onboarding_trial_state")).value as { tool?: string } | null)?.tool ?? null, { timeout: 30_000 })
    .toBe("screenzoom");
  await page.waitForTimeout(3000);
  expect(programOutput()).not.toContain("[screenzoom] open: session=");

  expect(await settings("onboarding_page", { sessionId: session, page: 4 })).toMatchObject({ ok: true });
  expect((await settings("onboarding_trial_state")).value).toBeNull();
  zoomHotkey();
  await expect.poll(() => programOutput().includes("[screenzoom] open: session="), { timeout: 90_000 }).toBe(true);
  await expect.poll(async () => (await settings("dismiss_zoom_on_escape")).value, { timeout: 90_000 }).toBe(true);
  expect(await settings("onboarding_end", { sessionId: session })).toMatchObject({ ok: true });
});

test("closing the settings window during a preview ends the session and takes the tutorial skin away", async ({ page, browser }) => {
  test.setTimeout(300_000);
  const settings = await pageInvoker(page, await openSettingsWindow());
  const toolbar = await pageInvoker(await browser.newPage(), (await windowOf("toolbar"))!);
  const session = (await settings("onboarding_begin")).value as number;
  expect(await whenCursorConnected(page, () => settings("set_skin_size", { size: 167 }))).toMatchObject({ ok: true });
  movePointer(POINTER.x, POINTER.y);
  const empty = await grabStillScreen(join(shots, "close-empty.png"));
  expect(await settings("onboarding_preview_skin", { sessionId: session, index: 0 })).toMatchObject({ ok: true });
  const skin = { image: join(art, "skins", "dashubiao.webp"), hotspotX: 448, hotspotY: 184, size: 167, pointer: POINTER };
  await expect.poll(() => skinAtPointer(empty, shot("close-preview"), skin), { timeout: 60_000 }).toBe("at the pointer");

  await settings("plugin:window|close");
  await expect.poll(async () => (await windowOf("settings")) === undefined, { timeout: 30_000 }).toBe(true);
  expect(await toolbar("onboarding_guide_state")).toMatchObject({ ok: true, value: null });
  await expect.poll(() => changedPixels(empty, shot("close-restored")), { timeout: 30_000 }).toBe(0);
});

const spotlightOpenings = () => programOutput().split("spotlight opened on the monitor at").length - 1;

test("a spotlight try-out stopped and started again at once opens a new spotlight", async ({ page }) => {
  test.setTimeout(300_000);
  const settings = await pageInvoker(page, await openSettingsWindow());
  const session = (await settings("onboarding_begin")).value as number;
  expect(await settings("onboarding_page", { sessionId: session, page: 4 })).toMatchObject({ ok: true });
  const before = spotlightOpenings();
  expect(await settings("onboarding_start_tool", { sessionId: session, tool: "spotlight" })).toMatchObject({ ok: true });
  await expect.poll(spotlightOpenings, { timeout: 60_000 }).toBe(before + 1);
  expect(await settings("onboarding_stop_tool")).toMatchObject({ ok: true });
  // At once: the first spotlight is still on its way out.
  expect(await settings("onboarding_start_tool", { sessionId: session, tool: "spotlight" })).toMatchObject({ ok: true });
  await expect.poll(spotlightOpenings, { timeout: 60_000 }).toBe(before + 2);
  expect(((await settings("onboarding_trial_state")).value as { tool: string }).tool).toBe("spotlight");
  expect(await settings("onboarding_end", { sessionId: session })).toMatchObject({ ok: true });
});

test("a whiteboard the user opened is not taken over by the whiteboard try-out", async ({ page }) => {
  test.setTimeout(300_000);
  const settings = await pageInvoker(page, await openSettingsWindow());
  expect(await settings("open_whiteboard_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("whiteboard")), { timeout: 60_000 }).toBe(true);
  const session = (await settings("onboarding_begin")).value as number;
  expect(await settings("onboarding_page", { sessionId: session, page: 3 })).toMatchObject({ ok: true });
  expect(await settings("onboarding_start_tool", { sessionId: session, tool: "whiteboard", background: "solid_white" })).toMatchObject({
    ok: false,
    error: "请先关闭当前白板，再开始体验。原有白板内容不会用于教程。",
  });
  expect((await settings("onboarding_trial_state")).value).toBeNull();
  expect(await windowOf("whiteboard"), "the user's board stays").toBeTruthy();
  expect(await settings("onboarding_end", { sessionId: session })).toMatchObject({ ok: true });
  expect(await settings("close_whiteboard_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("whiteboard")), { timeout: 60_000 }).toBe(false);
});


// A try-out of each window tool stopped and started again with no pause in between, as the
// dialog sends them (the start right after the stop has answered): ten of ten open the tool
// again, or answer why not; none is silently left closed. The window of the stopped try-out goes
// while the new one opens: once it has gone (its teardown logged), the new try-out still runs.
const magnifierOpenings = () => programOutput().split("magnifier opened on the monitor at").length - 1;
const teardowns = (tool: string) => programOutput().split(`[tamberlo_desktop_lib::window::${tool}] drop app`).length - 1;
const boardToken = async () => (await windowOf("whiteboard"))?.url ?? null;
for (const { tool, page: step, background } of [
  { tool: "spotlight", page: 4, background: undefined },
  { tool: "magnifier", page: 4, background: undefined },
  { tool: "whiteboard", page: 3, background: "solid_white" },
]) {
  test(`a ${tool} try-out restarted ten times with no pause opens its tool ten times`, async ({ page }) => {
    test.setTimeout(600_000);
    const settings = await pageInvoker(page, await openSettingsWindow());
    const session = (await settings("onboarding_begin")).value as number;
    expect(await settings("onboarding_page", { sessionId: session, page: step })).toMatchObject({ ok: true });
    const start = () => settings("onboarding_start_tool", { sessionId: session, tool, ...(background ? { background } : {}) });
    // What tells one opening from the next: the log's count, or the board's window token.
    const opened = async (): Promise<unknown> =>
      tool === "spotlight" ? spotlightOpenings() : tool === "magnifier" ? magnifierOpenings() : await boardToken();
    const before = await opened();
    expect(await start()).toMatchObject({ ok: true });
    await expect.poll(opened, { timeout: 60_000 }).not.toEqual(before);
    // The whiteboard logs no teardown of its own: its next stop answering true shows it instead.
    const logsTeardown = tool !== "whiteboard";
    const gone = teardowns(tool);
    let opens = 0;
    for (let round = 0; round < 10; round++) {
      const last = await opened();
      expect(await settings("onboarding_stop_tool")).toMatchObject({ ok: true, value: true });
      const again = await start();
      // A refusal must say why, in the user's words.
      if (!again.ok) {
        expect(again.error, `round ${round}`).toMatch(/[\u4e00-\u9fff]/);
        continue;
      }
      await expect.poll(opened, { timeout: 60_000, message: `round ${round}: the ${tool} opened again` }).not.toEqual(last);
      expect(((await settings("onboarding_trial_state")).value as { tool: string } | null)?.tool, `round ${round}`).toBe(tool);
      if (logsTeardown) {
        // One window gone for each stop so far.
        await expect.poll(() => teardowns(tool), { timeout: 60_000, message: `round ${round}: the last ${tool} went` }).toBe(gone + round + 1);
        const after = (await settings("onboarding_trial_state")).value as { tool: string } | null;
        expect(after?.tool, `round ${round}: the new try-out outlived the last window`).toBe(tool);
      }
      opens++;
    }
    console.log(`${tool}: ${opens} of 10 restarts opened the tool`);
    expect(opens).toBe(10);
    expect(await settings("onboarding_end", { sessionId: session })).toMatchObject({ ok: true });
    if (tool === "whiteboard") await expect.poll(boardToken, { timeout: 60_000 }).toBeNull();
  });
}
