import { expect, type Page } from "@playwright/test";
import { installMockBridge, type MockCall } from "../src/shell/mock-bridge";

// The canvas page against the mock native side. The answers object stays reachable in the page
// (window.__canvasAnswers) so a test can change what the native side answers, and events are
// pushed with window.__tamberloMockBridge.emit, addressed to the canvas window.

export const noShow = {
  application: "powerPoint",
  revision: 0,
  connected: false,
  annotateOnEntry: false,
  sessionId: "",
  documentKey: "",
  persistent: false,
  presentationName: "",
  slideId: 0,
  pageEpoch: 0,
  slideIndex: 0,
  slideCount: 0,
  slideWidth: 0,
  slideHeight: 0,
  canvasViewport: null,
  endScreen: false,
  visible: false,
  error: null,
};

export const onSlide = {
  ...noShow,
  revision: 3,
  connected: true,
  sessionId: "show-1",
  documentKey: "deck",
  slideId: 256,
  pageEpoch: 2,
  slideIndex: 1,
  slideCount: 5,
  canvasViewport: { x: 0.125, y: 0, width: 0.75, height: 1 },
  visible: true,
};

export type CanvasMockOptions = {
  toolbar?: Record<string, unknown> | null;
  local?: Record<string, unknown>;
  answers?: Record<string, { value: unknown } | { error: unknown }>;
  nativeCursorMode?: boolean;
};

export async function openCanvas(page: Page, options: CanvasMockOptions = {}) {
  const answers = {
    powerpoint_status: { value: noShow },
    onboarding_trial_state: { value: null },
    screenzoom_canvas_state: { value: null },
    hotkey_list: { value: [] },
    "plugin:log|log": { value: null },
    "plugin:window|get_all_windows": { value: ["canvas", "toolbar"] },
    ...Object.fromEntries(
      [
        "set_canvas_visible",
        "set_toolbar_expanded",
        "set_canvas_ignore_cursor_events",
        "set_skin_temporary_always_visible",
        "screenzoom_open_prepared",
        "screenzoom_canvas_ready",
        "screenzoom_canvas_wheel",
        "screenzoom_close",
        "brush_diagnostics_resources",
        "desktop_brush_cursor_ready",
        "onboarding_trial_ready",
        "onboarding_stop_tool",
        "powerpoint_reset_annotations",
      ].map((c) => [c, { value: null }]),
    ),
    ...options.answers,
  };
  const local = {
    i18n: "en",
    "powerpoint.support": false,
    ...(options.toolbar === null ? {} : { toolbar: { tool: "draw", toolStyles: {}, ...options.toolbar } }),
    ...options.local,
  };
  const stores = { "cursor.json": options.nativeCursorMode === undefined ? {} : { native_cursor_mode: options.nativeCursorMode } };
  await page.addInitScript(`(() => {
    const local = ${JSON.stringify(local)};
    if (!sessionStorage.getItem("canvas-seeded")) {
      sessionStorage.setItem("canvas-seeded", "1");
      for (const [k, v] of Object.entries(local)) localStorage.setItem(k, JSON.stringify(v));
    }
    const answers = ${JSON.stringify(answers)};
    window.__canvasAnswers = answers;
    (${installMockBridge.toString()})({ answers, stores: ${JSON.stringify(stores)} }, window);
  })();`);
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto("/canvas");
  await expect(page.getByTestId("canvas-root")).toBeAttached();
  return problems;
}

export function callsOf(page: Page): Promise<MockCall[]> {
  return page.evaluate(() => (window as unknown as { __tamberloMockBridge: { calls: MockCall[] } }).__tamberloMockBridge.calls);
}

export async function payloadsOf(page: Page, cmd: string): Promise<Record<string, unknown>[]> {
  return (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);
}

/** The page's log lines that start with the prefix, as the native log would receive them. */
export async function logLines(page: Page, prefix: string): Promise<string[]> {
  return (await payloadsOf(page, "plugin:log|log")).map((p) => String(p.message)).filter((m) => m.startsWith(prefix));
}

export function emitToCanvas(page: Page, event: string, payload: unknown) {
  return page.evaluate(([e, p]) => (window as unknown as { __tamberloMockBridge: { emit(e: string, p: unknown, t: string): void } }).__tamberloMockBridge.emit(e as string, p, "canvas"), [event, payload] as const);
}

export function answer(page: Page, cmd: string, value: unknown) {
  return page.evaluate(([c, v]) => ((window as unknown as { __canvasAnswers: Record<string, unknown> }).__canvasAnswers[c as string] = { value: v }), [cmd, value] as const);
}

export function setLocal(page: Page, key: string, value: unknown) {
  // Another window's write: the storage event is what this page hears of it.
  return page.evaluate(([k, v]) => {
    const text = JSON.stringify(v);
    localStorage.setItem(k as string, text);
    window.dispatchEvent(new StorageEvent("storage", { key: k as string, newValue: text }));
  }, [key, value] as const);
}

export function toolbarRecord(page: Page): Promise<Record<string, unknown>> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("toolbar") ?? "null"));
}

export function shapeCount(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as { __canvas?: { editor: { getCurrentPageShapeIds(): Set<string> } } }).__canvas?.editor.getCurrentPageShapeIds().size ?? -1);
}

export async function editorReady(page: Page) {
  await page.waitForFunction(() => !!(window as unknown as { __canvas?: unknown }).__canvas);
  await expect(page.locator(".tl-canvas")).toBeVisible();
}

export async function stroke(page: Page, from: [number, number], to: [number, number]) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 12 });
  await page.mouse.up();
}
