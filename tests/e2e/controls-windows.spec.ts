import { expect, test } from "@playwright/test";
import { invokeFrom, openSettingsWindow, programOutput, startDesktop, stopDesktop, windows } from "./desktop-program";

// The controls windows' layout command as the real program answers it under Wine through the
// development host, with no slide show bound: the window a layout is for is the caller the
// transport names, so a page that is no controls window cannot move or hide one.

test.beforeAll(async () => {
  test.setTimeout(150_000);
  await startDesktop();
});

test.afterAll(stopDesktop);

test("a layout from the settings window changes nothing: disconnected it is dropped, disabled it is invalid", async ({ page }) => {
  const settings = await openSettingsWindow();
  await page.goto(settings.url);
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  let id = 700;
  const invoke = (cmd: string, payload: unknown = {}) => invokeFrom(page, token, ++id, cmd, payload);
  const layout = { anchor: "bottomRight", width: 288, height: 82, enabled: true, excludeFromCapture: false, offset: 0 };

  // Wanted on screen while no show is bound: answered at once, nothing checked or stored.
  expect(await invoke("powerpoint_controls_layout", { layout })).toMatchObject({ ok: true, value: null });
  // A disabled layout is checked: the settings window has no row in the controls table, whatever
  // the layout claims.
  expect(await invoke("powerpoint_controls_layout", { layout: { ...layout, enabled: false } })).toMatchObject({
    ok: false,
    error: "INVALID_LAYOUT",
  });
  // The command layer's reader: the two optional keys may be left out, an unknown key may not.
  const short = { anchor: "bottomRight", width: 288, height: 82, enabled: false };
  expect(await invoke("powerpoint_controls_layout", { layout: short })).toMatchObject({
    ok: false,
    error: "INVALID_LAYOUT",
  });
  const extra = await invoke("powerpoint_controls_layout", { layout: { ...layout, label: "powerpoint_controls" } });
  expect(extra.ok).toBe(false);
  expect(extra.error).toContain("unknown field `label`");

  // No show was entered, so no controls window was built.
  const labels = (await windows()).map((w) => w.label);
  expect(labels.filter((l) => l.startsWith("powerpoint_"))).toEqual([]);
  expect(programOutput()).not.toContain("powerpoint.controls opening");
});
