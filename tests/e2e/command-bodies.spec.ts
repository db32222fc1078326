import { expect, test } from "@playwright/test";
import { callerOf, openSettingsWindow, overlayLog, programOutput, startDesktop, stopDesktop, whenCursorConnected, windowOf, windows } from "./desktop-program";
import { toolbarInfo } from "./toolbar-probe";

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

test("close_windows is the update window's alone: it closes every other window, and a later pen show builds the canvas again", async () => {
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

  // The user declines the update and picks up the pen.
  expect(await update("set_canvas_visible", { visible: true })).toMatchObject({ ok: true, value: null });
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const canvas = callerOf((await windowOf("canvas"))!);
  await expect.poll(async () => (await canvas("plugin:window|is_visible")).value, { timeout: 30_000 }).toBe(true);
});

test("support and toolbar commands: the log folder and tray rebuild log their lines, expanded reads back, a stopped drag moves nothing", async () => {
  test.setTimeout(180_000);
  await expect.poll(async () => Boolean(await windowOf("toolbar")), { timeout: 30_000 }).toBe(true);
  const toolbar = callerOf((await windowOf("toolbar"))!);

  expect(await toolbar("open_log_directory")).toMatchObject({ ok: true, value: null });
  expect(await toolbar("update_tray_menu")).toMatchObject({ ok: true, value: null });
  await expect.poll(() => programOutput(), { timeout: 15_000 }).toContain("support.open_log_directory requested");
  expect(programOutput()).toContain("tray.menu_update requested reason=language_change");

  for (const expanded of [true, false]) {
    expect(await toolbar("set_toolbar_expanded", { expanded })).toMatchObject({ ok: true });
    expect(await toolbar("get_toolbar_expanded")).toMatchObject({ ok: true, value: expanded });
  }

  const home = toolbarInfo();
  expect(await toolbar("start_toolbar_touch_drag", { pointerId: 1, dragId: 7 })).toMatchObject({ ok: true });
  expect(await toolbar("stop_toolbar_touch_drag", { dragId: 7 })).toMatchObject({ ok: true });
  const late = await toolbar("set_toolbar_drag_position", { x: 100, y: 100, dragId: 7, sequence: 1, sentAtMs: Date.now() });
  expect(late).toMatchObject({ ok: true, value: false });
  await new Promise((done) => setTimeout(done, 500));
  const after = toolbarInfo();
  expect([after.x, after.y]).toEqual([home.x, home.y]);
});
