import { expect, test } from "@playwright/test";
import { callerOf, openSettingsWindow, overlayLog, programOutput, recordEvents, recordedFrames, startDesktop, stopDesktop, whenCursorConnected, windowOf, windows } from "./desktop-program";
import { toolbarInfo, windowInfo } from "./toolbar-probe";

// Shell commands of the real program under Wine, called as the windows' pages would call them.

// Each test closes every window: each starts its own program.
test.beforeEach(async () => {
  test.setTimeout(150_000);
  await startDesktop();
});

test.afterEach(() => stopDesktop());

const alwaysVisibleLines = () => overlayLog().match(/SetAlwaysVisible: (true|false)/g) ?? [];

test("a skin source the canvas page set and never cleared is released when the canvas window is destroyed", async ({ page }) => {
  test.setTimeout(180_000);
  const settings = callerOf(await openSettingsWindow());
  expect(await whenCursorConnected(page, () => settings("set_skin_always_visible", { visible: false }))).toMatchObject({ ok: true });
  await expect.poll(() => alwaysVisibleLines().at(-1), { timeout: 20_000 }).toBe("SetAlwaysVisible: false");
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const canvas = callerOf((await windowOf("canvas"))!);
  const before = alwaysVisibleLines().length;
  expect(await canvas("set_skin_temporary_always_visible", { source: "canvas", visible: true })).toMatchObject({ ok: true });
  await expect.poll(() => alwaysVisibleLines().slice(before), { timeout: 20_000 }).toEqual(["SetAlwaysVisible: true"]);

  // The canvas goes (a required update closes every window) with its source still set.
  expect(await settings("open_update_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 30_000 }).toBe(true);
  expect(await callerOf((await windowOf("update"))!)("close_windows")).toMatchObject({ ok: true });
  await expect.poll(() => alwaysVisibleLines().slice(before), { timeout: 30_000 }).toEqual(["SetAlwaysVisible: true", "SetAlwaysVisible: false"]);
});

test("a skin source a page set is released when that page is loaded again, and only then", async ({ page }) => {
  test.setTimeout(180_000);
  const settingsWindow = await openSettingsWindow();
  const settings = callerOf(settingsWindow);
  expect(await whenCursorConnected(page, () => settings("set_skin_always_visible", { visible: false }))).toMatchObject({ ok: true });
  await expect.poll(() => alwaysVisibleLines().at(-1), { timeout: 20_000 }).toBe("SetAlwaysVisible: false");
  // The page is loaded once it reads its event stream (it keeps that open: no network idle).
  const streamOpened = () => page.waitForRequest((r) => r.url().endsWith("/__ipc/events"), { timeout: 60_000 });
  // A source set before the first load is released by that load: once that is seen, the load
  // has been handled and releases nothing more.
  const first = alwaysVisibleLines().length;
  expect(await settings("set_skin_temporary_always_visible", { source: "tutorial", visible: true })).toMatchObject({ ok: true });
  await expect.poll(() => alwaysVisibleLines().slice(first), { timeout: 20_000 }).toEqual(["SetAlwaysVisible: true"]);
  const firstLoad = streamOpened();
  await page.goto(settingsWindow.url);
  await firstLoad;
  await expect.poll(() => alwaysVisibleLines().slice(first), { timeout: 30_000 }).toEqual(["SetAlwaysVisible: true", "SetAlwaysVisible: false"]);

  const before = alwaysVisibleLines().length;
  expect(await settings("set_skin_temporary_always_visible", { source: "tutorial", visible: true })).toMatchObject({ ok: true });
  await expect.poll(() => alwaysVisibleLines().slice(before), { timeout: 20_000 }).toEqual(["SetAlwaysVisible: true"]);
  // Calls without a page load leave it set.
  expect(await settings("get_toolbar_expanded")).toMatchObject({ ok: true });
  await new Promise((done) => setTimeout(done, 1000));
  expect(alwaysVisibleLines().slice(before)).toEqual(["SetAlwaysVisible: true"]);

  const reloaded = streamOpened();
  await page.reload();
  await reloaded;
  await expect.poll(() => alwaysVisibleLines().slice(before), { timeout: 30_000 }).toEqual(["SetAlwaysVisible: true", "SetAlwaysVisible: false"]);
});

test("close_windows is the update window's alone: it closes every other window, the next menu open builds the menu again, and a later pen show builds the canvas again", async () => {
  test.setTimeout(180_000);
  const settings = callerOf(await openSettingsWindow());
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);

  expect(await settings("close_windows")).toMatchObject({ ok: false, error: "close_windows is only for the update window" });
  expect((await windows()).map((w) => w.label)).toEqual(expect.arrayContaining(["settings", "canvas", "toolbar"]));

  expect(await settings("open_update_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("update")), { timeout: 30_000 }).toBe(true);
  const update = callerOf((await windowOf("update"))!);
  expect(await update("close_windows")).toMatchObject({ ok: true, value: null });
  await expect.poll(async () => (await windows()).map((w) => w.label), { timeout: 30_000 }).toEqual(["update"]);

  // The menu window went with the others: the next open builds it again and shows it at once.
  expect(await update("open_context_menu", { payload: { items: [{ id: "toolbar_invisible", label: "Hide", icon: "hide" }] } })).toMatchObject({ ok: true });
  expect(windowInfo("Floating Ball Menu")?.visible).toBe(true);
  expect(await update("hide_context_menu")).toMatchObject({ ok: true });

  // The user declines the update and picks up the pen.
  expect(await update("set_canvas_visible", { visible: true })).toMatchObject({ ok: true, value: null });
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const canvas = callerOf((await windowOf("canvas"))!);
  await expect.poll(async () => (await canvas("plugin:window|is_visible")).value, { timeout: 30_000 }).toBe(true);
});

test("support and toolbar commands: the log folder and tray rebuild log their lines, expanded reads back, an unknown menu item closes the menu, a stopped drag moves nothing", async ({ page }) => {
  test.setTimeout(180_000);
  await expect.poll(async () => Boolean(await windowOf("toolbar")), { timeout: 30_000 }).toBe(true);
  const toolbar = callerOf((await windowOf("toolbar"))!);

  for (const expanded of [true, false]) {
    expect(await toolbar("set_toolbar_expanded", { expanded })).toMatchObject({ ok: true });
    expect(await toolbar("get_toolbar_expanded")).toMatchObject({ ok: true, value: expanded });
  }

  // A menu item nobody knows still closes the menu, and the toolbar hears of it.
  const toolbarWindow = (await windowOf("toolbar"))!;
  // A plain file of the page origin: the toolbar page itself is not run in the tab.
  await page.goto(new URL("/build-hosts.json", toolbarWindow.url).href);
  await recordEvents(page, new URL(toolbarWindow.url).searchParams.get("devhost_token")!);
  expect(await toolbar("plugin:event|listen", { event: "floating-ball-context-menu-closed", handler: 1 })).toMatchObject({ ok: true });
  expect(await toolbar("open_context_menu", { payload: { items: [{ id: "toolbar_invisible", label: "Hide", icon: "hide" }] } })).toMatchObject({ ok: true });
  await expect.poll(() => windowInfo("Floating Ball Menu")?.visible, { timeout: 20_000 }).toBe(true);
  expect(await toolbar("select_context_menu_item", { id: "no-such-item" })).toMatchObject({ ok: true, value: null });
  await expect.poll(() => windowInfo("Floating Ball Menu")?.visible, { timeout: 20_000 }).toBe(false);
  await expect.poll(async () => (await recordedFrames(page, "floating-ball-context-menu-closed")).length, { timeout: 20_000 }).toBe(1);

  const home = toolbarInfo();
  expect(await toolbar("start_toolbar_touch_drag", { pointerId: 1, dragId: 7 })).toMatchObject({ ok: true });
  expect(await toolbar("stop_toolbar_touch_drag", { dragId: 7 })).toMatchObject({ ok: true });
  const late = await toolbar("set_toolbar_drag_position", { x: 100, y: 100, dragId: 7, sequence: 1, sentAtMs: Date.now() });
  expect(late).toMatchObject({ ok: true, value: false });
  // A position taken moves the window before its call answers.
  const after = toolbarInfo();
  expect([after.x, after.y]).toEqual([home.x, home.y]);

  // Last: the log folder opens in a file manager window of its own, which takes the focus (and
  // would close an open menu, as a menu does when the focus leaves it).
  expect(await toolbar("open_log_directory")).toMatchObject({ ok: true, value: null });
  expect(await toolbar("update_tray_menu")).toMatchObject({ ok: true, value: null });
  await expect.poll(() => programOutput(), { timeout: 15_000 }).toContain("support.open_log_directory requested");
  expect(programOutput()).toContain("tray.menu_update requested reason=language_change");
});
