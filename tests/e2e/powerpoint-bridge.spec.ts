import { expect, test } from "@playwright/test";
import {
  invokeFrom,
  openSettingsWindow,
  programOutput,
  recordEvents,
  recordedFrames,
  startDesktop,
  stopDesktop,
} from "./desktop-program";

// The presentation bridge's status and detection options as the settings page calls them:
// tamberlo-desktop.exe under Wine with the development host, no presentation program running.

const stateKeys = [
  "application", "revision", "connected", "annotateOnEntry", "sessionId", "documentKey", "persistent",
  "presentationName", "slideId", "pageEpoch", "slideIndex", "slideCount", "slideWidth", "slideHeight",
  "canvasViewport", "endScreen", "visible", "error",
];

const count = (text: string, needle: string) => text.split(needle).length - 1;

test.beforeAll(async () => {
  test.setTimeout(150_000);
  await startDesktop();
});

test.afterAll(stopDesktop);

test("the status is the default record in its key order, and switching detection on starts the monitor once", async ({ page }) => {
  const settings = await openSettingsWindow();
  await page.goto(settings.url);
  const token = new URL(settings.url).searchParams.get("devhost_token")!;
  let id = 500;
  const invoke = (cmd: string, payload: unknown = {}) => invokeFrom(page, token, ++id, cmd, payload);

  // Record the window's events, and listen to the state event as a page does.
  await recordEvents(page, token);
  expect(await invoke("plugin:event|listen", { event: "powerpoint-state", handler: 1 })).toMatchObject({ ok: true });

  const status = await invoke("powerpoint_status");
  expect(status).toMatchObject({ ok: true });
  expect(status.value).toEqual({
    application: "powerPoint", revision: 0, connected: false, annotateOnEntry: false, sessionId: "", documentKey: "",
    persistent: false, presentationName: "", slideId: 0, pageEpoch: 0, slideIndex: 0, slideCount: 0, slideWidth: 0,
    slideHeight: 0, canvasViewport: null, endScreen: false, visible: false, error: null,
  });
  expect(Object.keys(status.value as object)).toEqual(stateKeys);

  expect(count(programOutput(), "powerpoint.monitor started")).toBe(0);
  expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toEqual({ kind: "reply", id, ok: true, value: null });
  await expect.poll(() => count(programOutput(), "powerpoint.monitor started"), { timeout: 15_000 }).toBe(1);
  const optionsLine = "powerpoint.monitor options enabled=true support_wps=true auto_annotate=false auto_screenshot=false";
  await expect.poll(() => count(programOutput(), optionsLine), { timeout: 10_000 }).toBe(1);

  // The same call again: no second start, no second options line.
  expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toMatchObject({ ok: true, value: null });
  await page.waitForTimeout(2500);  // more than two probe intervals of the running monitor
  expect(count(programOutput(), "powerpoint.monitor started")).toBe(1);
  expect(count(programOutput(), "powerpoint.monitor options")).toBe(1);
  expect(await recordedFrames(page, "powerpoint-state")).toEqual([]);
  expect(await invoke("powerpoint_status")).toMatchObject({ ok: true, value: { revision: 0 } });
});
