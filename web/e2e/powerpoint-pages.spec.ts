import { expect, test, type Page } from "@playwright/test";
import { afterInputDispatched, afterMockAnswers } from "./settle";
import type { ControlsLayout, PowerPointState } from "../src/shell/command-types";
import { callsOf, withSettingsMock } from "./settings-mock";

// The slide-show controls page against the mock native side. The mock answers the window's
// label, the status and the commands, and keeps every layout report with its time.

const show = (extra: Partial<PowerPointState> = {}): PowerPointState => ({
  application: "powerPoint",
  revision: 3,
  connected: true,
  annotateOnEntry: false,
  sessionId: "session-1",
  documentKey: "doc",
  persistent: true,
  presentationName: "Deck.pptx",
  slideId: 256,
  pageEpoch: 1,
  slideIndex: 1,
  slideCount: 12,
  slideWidth: 960,
  slideHeight: 540,
  canvasViewport: { x: 0, y: 0, width: 1, height: 1 },
  endScreen: false,
  visible: true,
  error: null,
  ...extra,
});

type Options = { label: string; state?: PowerPointState; answers?: Record<string, { value: unknown } | { error: unknown }>; extra?: string; prefs?: unknown };

async function controlsPage(page: Page, o: Options) {
  const problems = await withSettingsMock(page, {
    answers: {
      "plugin:window|current_label": { value: o.label },
      powerpoint_status: { value: o.state ?? show() },
      powerpoint_navigate: { value: null },
      powerpoint_end_show: { value: null },
      dismiss_zoom_on_escape: { value: false },
      ...o.answers,
    },
    extra: `
      window.__layouts = [];
      answers.powerpoint_controls_layout = (p) => { window.__layouts.push({ at: performance.now(), layout: p.layout }); return null; };
      window.__push = (event, payload) => bridge.emit(event, payload);
      ${o.prefs ? `localStorage.setItem("powerpoint-navigation-v4", ${JSON.stringify(JSON.stringify(o.prefs))});` : ""}
      ${o.extra ?? ""}
    `,
  });
  await page.setViewportSize({ width: 288, height: 120 });
  await page.goto("/powerpoint");
  return problems;
}

const layouts = (page: Page) => page.evaluate(() => (window as unknown as { __layouts: Array<{ at: number; layout: ControlsLayout }> }).__layouts);
const push = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as { __push: (e: string, p: unknown) => void }).__push(e as string, p), [event, payload]);
const callsNamed = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);

test.describe("slide-show controls page", () => {
  test("the bottom bar shows the counter; previous is off on slide 1, next on the end screen, and the buttons turn slides", async ({ page }) => {
    const problems = await controlsPage(page, { label: "powerpoint_controls", answers: { "plugin:window|current_label": { value: "powerpoint_controls" } } });
    const bar = page.locator("main.ppt-navigation");
    await expect(bar).toHaveClass(/ppt-edge-right/);
    await expect(page.getByTestId("ppt-counter")).toHaveText("1/ 12");
    await expect(page.getByRole("button", { name: "Previous slide" })).toBeDisabled();
    await page.getByRole("button", { name: "Next slide" }).click();
    expect(await callsNamed(page, "powerpoint_navigate")).toEqual([{ direction: 1, sessionId: "session-1", slideId: 256 }]);
    await page.screenshot({ path: "test-results/powerpoint-controls-bottom.png" });

    await push(page, "powerpoint-state", show({ revision: 4, slideIndex: 12, endScreen: true }));
    await expect(page.getByRole("button", { name: "Next slide" })).toBeDisabled();
    await expect(page.getByRole("button", { name: "Previous slide" })).toBeEnabled();
    // An older state that comes late changes nothing.
    await push(page, "powerpoint-state", show({ revision: 2, slideIndex: 5 }));
    await push(page, "powerpoint-state", show({ revision: 5, slideIndex: 6, error: "TIMEOUT" }));
    await expect(page.getByTestId("ppt-counter")).toHaveText("6/ 12");
    await expect(page.getByRole("status").filter({ hasText: "did not respond" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Next slide" })).toBeDisabled();
    // Nothing is drawn once the show is gone.
    await push(page, "powerpoint-state", show({ revision: 6, connected: false }));
    await expect(bar).toHaveCount(0);
    expect(problems).toEqual([]);
  });

  test("the side bars follow their label, appearance and enabled flag", async ({ page }) => {
    const prefs = {
      version: 4,
      excludeFromCapture: false,
      global: { scale: 1, opacity: 0.9, showPageNumber: true, blackBackground: false },
      positions: { left: { enabled: true, useGlobal: false, scale: 1.2, opacity: 0.6, showPageNumber: false, blackBackground: true, offset: 40 } },
    };
    await controlsPage(page, { label: "powerpoint_controls_left", prefs });
    const bar = page.locator("main.ppt-navigation");
    await expect(bar).toHaveClass(/ppt-vertical/);
    await expect(bar).toHaveClass(/ppt-dark/);
    await expect(bar).toHaveClass(/ppt-without-page/);
    await expect(page.getByTestId("ppt-counter")).toHaveCount(0);
    await expect.poll(async () => (await layouts(page)).length).toBeGreaterThan(0);
    const last = (await layouts(page)).at(-1)!.layout;
    expect(last).toMatchObject({ anchor: "left", enabled: true, offset: 40, excludeFromCapture: false, width: 48 * 1.2 });
    expect(last.content?.inset).toBe(0);
    await page.screenshot({ path: "test-results/powerpoint-controls-left.png" });
  });

  test("a disabled position draws nothing and reports itself disabled without a box", async ({ page }) => {
    await controlsPage(page, { label: "powerpoint_controls_right" });
    await expect.poll(async () => (await callsOf(page)).some((c) => c.cmd === "powerpoint_status")).toBe(true);
    // The report follows the render of the connected state: controls drawn then would be there now.
    await expect.poll(async () => (await layouts(page)).length).toBeGreaterThan(0);
    await expect(page.locator("main")).toHaveCount(0);
    // The layout report is sent while connected, with nothing measured.
    for (const { layout } of await layouts(page)) expect(layout).toMatchObject({ anchor: "right", enabled: false });
    for (const { layout } of await layouts(page)) expect(layout.content).toBeUndefined();
  });

  test("two resize bursts 50 ms apart send one report 80 ms after the last", async ({ page }) => {
    await controlsPage(page, { label: "powerpoint_controls_bottomLeft" });
    await expect.poll(async () => (await layouts(page)).length).toBeGreaterThan(0);
    await page.waitForTimeout(300);
    const before = (await layouts(page)).length;
    const lastTrigger = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const burst = () => {
            for (let i = 0; i < 5; i++) window.dispatchEvent(new Event("resize"));
            return performance.now();
          };
          burst();
          setTimeout(() => resolve(burst()), 50);
        }),
    );
    await expect.poll(async () => (await layouts(page)).length).toBeGreaterThan(before);
    const after = (await layouts(page)).slice(before);
    expect(after).toHaveLength(1);
    // The timer restarts with each burst: the one report comes a full delay after the last.
    const delay = after[0]!.at - lastTrigger;
    expect(delay).toBeGreaterThanOrEqual(79);
    expect(after[0]!.layout).toMatchObject({ anchor: "bottomLeft", width: 194 * 0.7 + 16 * 0.7 });
  });

  test("an end-show error is shown in the button window and grows its reported width", async ({ page }) => {
    const problems = await controlsPage(page, { label: "powerpoint_end_show_button", answers: { powerpoint_end_show: { error: "BUSY" } } });
    const button = page.getByRole("button", { name: "End slide show" });
    await expect(button).toBeVisible();
    await expect.poll(async () => (await layouts(page)).length).toBeGreaterThan(0);
    await page.waitForTimeout(200);
    const narrow = (await layouts(page)).at(-1)!.layout;
    expect(narrow).toMatchObject({ anchor: "topRight", enabled: true, offset: 0, excludeFromCapture: true });
    await button.click();
    await expect(page.getByRole("status")).toHaveText("The presentation app is busy. Please try again");
    expect(await callsNamed(page, "powerpoint_end_show")).toEqual([{ sessionId: "session-1" }]);
    await expect.poll(async () => (await layouts(page)).at(-1)!.layout.width).toBeGreaterThan(narrow.width + 50);
    await page.screenshot({ path: "test-results/powerpoint-end-show-error.png" });
    // A new press clears the old text first; an unknown code reads as the UNKNOWN sentence.
    await push(page, "powerpoint-operation-error", "CONTROLS_CLOSING");
    await expect(page.getByRole("status")).toHaveText("Could not sync the presentation app. Close its dialogs or reconnect");
    expect(problems).toEqual([]);
  });

  test("Escape: with Shift or repeated nothing happens, with a zoom open only the zoom closes, else the show ends", async ({ page }) => {
    await controlsPage(page, {
      label: "powerpoint_controls",
      extra: `let zoom = true; answers.dismiss_zoom_on_escape = () => { const was = zoom; zoom = false; return was; };`,
    });
    await expect(page.locator("main.ppt-navigation")).toBeVisible();
    await page.keyboard.down("Shift");
    await page.keyboard.press("Escape");
    await page.keyboard.up("Shift");
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", repeat: true, bubbles: true })));
    await afterInputDispatched(page);
    expect(await callsNamed(page, "dismiss_zoom_on_escape")).toEqual([]);
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await callsNamed(page, "dismiss_zoom_on_escape")).length).toBe(1);
    // The zoom's answer has been taken: an end of the show would have followed it at once.
    await afterMockAnswers(page);
    expect(await callsNamed(page, "powerpoint_end_show")).toEqual([]);
    await page.keyboard.press("Escape");
    await expect.poll(() => callsNamed(page, "powerpoint_end_show")).toEqual([{ sessionId: "session-1" }]);
  });

  test("storage errors of the canvas show in the bars and clear with an empty one", async ({ page }) => {
    await controlsPage(page, { label: "powerpoint_controls" });
    await expect(page.locator("main.ppt-navigation")).toBeVisible();
    for (const [payload, text] of [
      ["load", "Could not read this slide's ink. Showing an empty overlay"],
      ["reset", "Ink reset did not finish. Please retry"],
      ["write", "Ink is in memory but could not be saved. Keep the app open"],
    ]) {
      await push(page, "powerpoint-storage-error", payload);
      await expect(page.getByRole("status").filter({ hasText: text })).toBeVisible();
    }
    await push(page, "powerpoint-storage-error", "");
    await expect(page.locator(".ppt-status")).toHaveCount(0);
  });
});

// The toolbar's presentation reactions in its main view.
const TOOLBAR_NATIVE = `
  let expanded = false;
  const dispatch = (name, detail) => setTimeout(() => window.dispatchEvent(new CustomEvent(name, { detail })), 0);
  answers.get_toolbar_expanded = () => expanded;
  answers.set_toolbar_expanded = (p) => { expanded = p.expanded; dispatch("toolbar-expanded-changed", expanded); return null; };
  window.__push = (event, payload) => bridge.emit(event, payload);
`;
const toolbarAnswers = {
  powerpoint_set_auto_detection: { value: null },
  set_canvas_visible: { value: null },
  onboarding_guide_state: { value: null },
  set_toolbar_hit_regions: { value: null },
  set_toolbar_tool_metrics: { value: null },
  set_toolbar_bookmark_hover: { value: null },
  powerpoint_navigate: { value: null },
  "plugin:window|outer_position": { value: { x: 900, y: 10 } },
  "plugin:window|outer_size": { value: { width: 70, height: 70 } },
  "plugin:window|scale_factor": { value: 1 },
};

test.describe("toolbar presentation reactions", () => {
  for (const connected of [false, true]) {
    test(`expanding by double click ${connected ? "during a show keeps the canvas" : "without a show hides the canvas"}`, async ({ page }) => {
      await withSettingsMock(page, { answers: { ...toolbarAnswers, powerpoint_status: { value: show({ connected }) } }, stores: { "toolbar.json": {} }, extra: TOOLBAR_NATIVE });
      await page.setViewportSize({ width: 70, height: 70 });
      await page.goto("/toolbar");
      await expect(page.getByTestId("toolbar-ball")).toBeVisible();
      await page.getByTestId("toolbar-ball").dblclick();
      await expect.poll(async () => (await callsNamed(page, "set_toolbar_expanded")).length).toBe(1);
      expect(await callsNamed(page, "set_canvas_visible")).toEqual(connected ? [] : [{ visible: false }]);
    });
  }

  test("the user's options go out once loaded; a change is sent after detection is switched off; slide keys turn slides", async ({ page }) => {
    await withSettingsMock(page, { answers: { ...toolbarAnswers, powerpoint_status: { value: show() } }, stores: { "toolbar.json": {} }, extra: TOOLBAR_NATIVE });
    await page.setViewportSize({ width: 70, height: 70 });
    await page.goto("/toolbar");
    await expect.poll(() => callsNamed(page, "powerpoint_set_auto_detection")).toEqual([{ enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: true }]);
    // Another window (the settings page) turns WPS support off.
    await page.evaluate(() => {
      localStorage.setItem("powerpoint.supportWps", "false");
      window.dispatchEvent(new StorageEvent("storage", { key: "powerpoint.supportWps", newValue: "false", storageArea: localStorage }));
    });
    await expect
      .poll(async () => (await callsNamed(page, "powerpoint_set_auto_detection")).slice(1))
      .toEqual([{ enabled: false }, { enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: false }]);
    await page.keyboard.press("PageDown");
    await expect.poll(() => callsNamed(page, "powerpoint_navigate")).toEqual([{ direction: 1, sessionId: "session-1", slideId: 256 }]);
  });
});
