import { expect, type Page } from "@playwright/test";
import { installMockBridge, type MockCall } from "../src/shell/mock-bridge";

// The whiteboard page against the mock native side. The answers object stays reachable in the
// page (window.__boardAnswers) so a test can change an answer; the picked save folder is written
// by the mock file-system plug-in into window.__boardFiles (path -> base64).

export type BoardMockOptions = {
  local?: Record<string, unknown>;
  answers?: Record<string, { value: unknown } | { error: unknown }>;
  trial?: Record<string, unknown> | null;
};

export async function openBoard(page: Page, options: BoardMockOptions = {}) {
  const answers = {
    onboarding_trial_state: { value: options.trial ?? null },
    hotkey_list: { value: [] },
    "plugin:log|log": { value: null },
    "plugin:window|is_fullscreen": { value: false },
    "plugin:dialog|open": { value: "C:\\Users\\me\\Boards" },
    "plugin:notification|is_permission_granted": { value: true },
    ...Object.fromEntries(
      [
        "set_whiteboard_aspect_lock",
        "whiteboard_snap_to_aspect_16_9",
        "set_whiteboard_fullscreen",
        "close_whiteboard_window",
        "set_skin_temporary_always_visible",
        "onboarding_stop_tool",
        "brush_diagnostics_resources",
        "plugin:window|set_always_on_top",
        "plugin:window|minimize",
        "plugin:window|start_dragging",
        "plugin:window|start_resize_dragging",
        "plugin:fs|mkdir",
        "plugin:notification|notify",
      ].map((c) => [c, { value: null }]),
    ),
    ...options.answers,
  };
  const local = { i18n: "en", toolbar: { tool: "draw", toolStyles: {} }, ...options.local };
  await page.addInitScript(`(() => {
    const local = ${JSON.stringify(local)};
    if (!sessionStorage.getItem("board-seeded")) {
      sessionStorage.setItem("board-seeded", "1");
      for (const [k, v] of Object.entries(local)) localStorage.setItem(k, JSON.stringify(v));
    }
    const answers = ${JSON.stringify(answers)};
    window.__boardFiles = {};
    answers["plugin:fs|write_file"] = (p) => { window.__boardFiles[p.path] = p.data; return null; };
    answers["plugin:fs|exists"] = (p) => Object.keys(window.__boardFiles).some((f) => f.startsWith(p.path + "\\\\"));
    window.__boardAnswers = answers;
    (${installMockBridge.toString()})({ answers }, window);
  })();`);
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await page.goto("/whiteboard");
  // The kit is a large bundle: on a loaded machine the first paint takes a while.
  await expect(page.getByTestId("whiteboard-root")).toBeAttached({ timeout: 60_000 });
  return problems;
}

export function callsOf(page: Page): Promise<MockCall[]> {
  return page.evaluate(() => (window as unknown as { __tamberloMockBridge: { calls: MockCall[] } }).__tamberloMockBridge.calls);
}

export async function cmdsOf(page: Page, prefix = ""): Promise<string[]> {
  return (await callsOf(page)).map((c) => c.cmd).filter((c) => c.startsWith(prefix) && c !== "plugin:log|log");
}

export function answer(page: Page, cmd: string, value: unknown) {
  return page.evaluate(([c, v]) => ((window as unknown as { __boardAnswers: Record<string, unknown> }).__boardAnswers[c as string] = { value: v }), [cmd, value] as const);
}

export function writtenFiles(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => (window as unknown as { __boardFiles: Record<string, string> }).__boardFiles);
}

export async function boardReady(page: Page) {
  await page.waitForFunction(() => !!(window as unknown as { __whiteboard?: unknown }).__whiteboard, undefined, { timeout: 60_000 });
  await expect(page.locator(".tl-canvas")).toBeVisible();
}

/** Runs a function of the editor in the page. */
export function onEditor<T>(page: Page, fn: string): Promise<T> {
  return page.evaluate(`((editor) => (${fn})(editor))(window.__whiteboard.editor)`) as Promise<T>;
}

export async function stroke(page: Page, from: [number, number], to: [number, number]) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 12 });
  await page.mouse.up();
}
