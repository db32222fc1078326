import { expect, type Page } from "@playwright/test";
import { installMockBridge, type MockAnswer } from "../src/shell/mock-bridge";

export const HARNESS = `http://127.0.0.1:${Number(process.env.PW_PORT ?? 4173) + 1}/src/harness/index.html`;

export const hotkeyTable = [
  { name: "hotkey_line_draw", value: "s", conflict: false },
  { name: "hotkey_line_dashed", value: "x", conflict: false },
  { name: "hotkey_color_red", value: "r", conflict: false },
  { name: "hotkey_color_blue", value: "b", conflict: false },
  { name: "hotkey_color_green", value: "g", conflict: false },
  { name: "hotkey_color_violet", value: "Ctrl+p", conflict: false },
];

export type ShapeRow = { id: string; type: string; x: number; y: number; rotation: number; parentId: string; props: Record<string, unknown>; meta: Record<string, unknown> };

/** Opens the harness with the mock bridge the test describes; fails on any page error. */
export async function openHarness(page: Page, options: { lang?: string; answers?: Record<string, MockAnswer>; recognition?: boolean; scribble?: boolean } = {}) {
  const problems: string[] = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await page.addInitScript(installMockBridge, {
    answers: {
      hotkey_list: { value: hotkeyTable },
      powerpoint_reset_annotations: { error: "the presentation bridge is not available yet" },
      ...options.answers,
    },
  });
  await page.goto(`${HARNESS}?lang=${options.lang ?? "en"}${options.recognition ? "&recognition=1" : ""}${options.scribble ? "&scribble=1" : ""}`);
  await page.waitForFunction(() => !!(window as unknown as { __harness?: unknown }).__harness);
  await expect(page.locator(".tl-canvas")).toBeVisible();
  return problems;
}

export function shapes(page: Page): Promise<ShapeRow[]> {
  return page.evaluate(() => {
    const editor = (window as unknown as { __harness: { editor: { getCurrentPageShapesSorted(): ShapeRow[] } } }).__harness.editor;
    return editor.getCurrentPageShapesSorted().map((s) => JSON.parse(JSON.stringify(s)) as ShapeRow);
  });
}

/** A press, a drag through the points in small steps, and a release, with the real mouse. */
export async function drag(page: Page, points: Array<[number, number]>, steps = 8) {
  const [first, ...rest] = points;
  await page.mouse.move(first![0], first![1]);
  await page.mouse.down();
  for (const [x, y] of rest) await page.mouse.move(x, y, { steps });
  await page.mouse.up();
}

export async function chooseTool(page: Page, id: string) {
  await page.getByTestId(`tool-${id}`).click();
}
