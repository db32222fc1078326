import { expect, test, type Page } from "@playwright/test";
import { callsOf, withSettingsMock } from "./settings-mock";

// The expanded tool bar against the mock native side: its groups per layout, the style panel
// per tool, the hit regions it reports and the commands its buttons and window.switchTool send.

const NATIVE = `
  let expanded = false;
  const dispatch = (name, detail) => setTimeout(() => window.dispatchEvent(new CustomEvent(name, { detail })), 0);
  answers.get_toolbar_expanded = () => expanded;
  answers.set_toolbar_expanded = (p) => { expanded = p.expanded; dispatch("toolbar-expanded-changed", expanded); return null; };
`;

const ok = { value: null };
const answers = {
  powerpoint_status: { value: { connected: false } },
  powerpoint_set_auto_detection: ok,
  set_canvas_visible: ok,
  set_canvas_ignore_cursor_events: ok,
  set_toolbar_settings_visible: ok,
  hotkey_set_smart_shape_enabled: ok,
  open_whiteboard_window: ok,
  close_whiteboard_window: ok,
  open_spotlight_window: ok,
  onboarding_guide_state: { value: null },
  set_toolbar_hit_regions: ok,
  set_toolbar_tool_metrics: ok,
  set_toolbar_bookmark_hover: ok,
  show_floating_ball_hover_guide: { value: false },
  "plugin:window|outer_position": { value: { x: 900, y: 10 } },
  "plugin:window|scale_factor": { value: 1 },
};

type Setup = { layout?: "single-line" | "double-line"; direction?: "horizontal" | "vertical"; config?: Record<string, unknown>; tool?: string; extra?: string };

async function openBar(page: Page, setup: Setup = {}) {
  const layout = setup.layout ?? "double-line";
  const direction = setup.direction ?? "horizontal";
  const problems = await withSettingsMock(page, {
    answers,
    stores: { "toolbar.json": { layout, direction }, "config.json": setup.config ?? {} },
    extra: NATIVE + `localStorage.setItem("toolbar.layout", ${JSON.stringify(JSON.stringify(layout))});` + (setup.extra ?? ""),
  });
  await page.setViewportSize(direction === "horizontal" ? { width: 900, height: 200 } : { width: 140, height: 836 });
  await page.goto("/toolbar");
  await page.getByTestId("toolbar-ball").dblclick();
  await expect(page.getByTestId("toolbar-bar")).toBeVisible();
  await expect(page.getByTestId("toolbar-bar")).toHaveAttribute("data-direction", direction);
  return problems;
}

const callsNamed = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);
const storedTool = (page: Page) => page.evaluate(() => (JSON.parse(localStorage.getItem("toolbar") ?? "null") as { tool?: string | null } | null)?.tool ?? null);

test.describe("tool bar layouts", () => {
  for (const direction of ["horizontal", "vertical"] as const) {
    test(`${direction} single-line pages twelve brush tools six at a time and two assist tools; double-line shows all`, async ({ page }) => {
      const problems = await openBar(page, { layout: "single-line", direction });
      const bar = page.getByTestId("toolbar-bar");
      await expect(bar.getByTestId("bar-divider")).toHaveCount(2);
      await expect(bar.getByTestId("bar-group-brush").locator("[data-testid^=tool-]")).toHaveCount(6);
      await expect(bar.getByTestId("bar-group-assist").locator("[data-testid^=tool-]")).toHaveCount(2);
      await expect(bar.getByTestId("bar-group-basic").locator("[data-testid^=tool-]")).toHaveCount(6);
      const brush = bar.getByTestId("bar-group-brush");
      await expect(brush.getByTestId("pager-prev")).toBeDisabled();
      await brush.getByTestId("pager-next").click();
      await expect(brush).toHaveAttribute("data-page", "1");
      await expect(brush.getByTestId("tool-highlight")).toBeVisible();
      await expect(brush.getByTestId("pager-next")).toBeDisabled();
      const pagination = await page.evaluate(() => JSON.parse(localStorage.getItem("toolbar.pagination") ?? "{}"));
      expect(pagination["6012"]).toBe(1);
      expect(problems).toEqual([]);
    });

    test(`${direction} double-line shows every tool in grids with two dividers`, async ({ page }) => {
      await openBar(page, { layout: "double-line", direction });
      const bar = page.getByTestId("toolbar-bar");
      await expect(bar.getByTestId("bar-divider")).toHaveCount(2);
      await expect(bar.getByTestId("bar-group-brush").locator("[data-testid^=tool-]")).toHaveCount(12);
      await expect(bar.getByTestId("pager-next")).toHaveCount(0);
      await page.screenshot({ path: `test-results/toolbar-bar-${direction}-double.png` });
    });
  }

  test("removing every assist tool removes its group and its divider", async ({ page }) => {
    await openBar(page, { config: { "floatingBall.assistToolOrder": "[]", "floatingBall.assistToolOrder.schemaVersion": "9" } });
    const bar = page.getByTestId("toolbar-bar");
    await expect(bar.getByTestId("bar-group-assist")).toHaveCount(0);
    await expect(bar.getByTestId("bar-divider")).toHaveCount(1);
  });
});

test.describe("tool bar buttons and style panel", () => {
  test("the pencil shows the canvas, records draw and opens its style panel, whose shapes become hit regions", async ({ page }) => {
    await openBar(page);
    await page.getByTestId("tool-draw").click();
    await expect.poll(() => storedTool(page)).toBe("draw");
    await expect(page.getByTestId("tool-draw")).toHaveAttribute("data-selected", "true");
    expect(await callsNamed(page, "set_canvas_visible")).toContainEqual({ visible: true });
    const panel = page.getByTestId("style-panel");
    await expect(panel.getByTestId("style-smart-shape")).toBeVisible();
    await expect(panel.getByTestId("width-slider")).toBeVisible();
    await expect(panel.getByTestId("style-dash-dashed")).toBeVisible();
    await expect(panel.getByTestId("style-colour-more")).toBeVisible();
    await expect.poll(async () => (await callsNamed(page, "set_toolbar_settings_visible")).at(-1)).toEqual({ visible: true });
    await expect.poll(async () => (await callsNamed(page, "hotkey_set_smart_shape_enabled")).at(-1)).toEqual({ enabled: true });
    // Bar, style panel and ball: three solid shapes, the panel lying below the bar.
    await expect
      .poll(async () => ((await callsNamed(page, "set_toolbar_hit_regions")).at(-1)?.regions as unknown[] | undefined)?.length ?? 0)
      .toBe(3);
    await page.screenshot({ path: "test-results/toolbar-bar-pencil.png" });

    // A colour from the popover of the double-line bar is stored for the pencil.
    await panel.getByTestId("style-colour-more").click();
    await expect.poll(async () => ((await callsNamed(page, "set_toolbar_hit_regions")).at(-1)?.regions as unknown[]).length).toBe(4);
    await page.getByTestId("popover-colours").getByTestId("style-colour-light-blue").click();
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("toolbar")!).toolStyles.draw.drawColor)).toBe("light-blue");
    await panel.getByTestId("width-plus").click();
    await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("toolbar")!).toolStyles.draw.drawWidth)).toBe(5);
  });

  for (const c of [
    { language: "en", name: "Smart Shape Recognition", on: "Smart Shape Recognition: on", off: "Smart Shape Recognition: off" },
    { language: "zh", name: "智能图形识别", on: "智能图形识别：已开启", off: "智能图形识别：已关闭" },
  ]) {
    test(`the smart-shape switch is named, and its tooltip and look say whether it is on (${c.language})`, async ({ page }) => {
      await openBar(page, { extra: `localStorage.setItem("i18n", ${JSON.stringify(JSON.stringify(c.language))});` });
      await page.getByTestId("tool-draw").click();
      const toggle = page.getByRole("switch", { name: c.name, exact: true });
      await expect(toggle).toBeChecked();
      await expect(toggle).toHaveAttribute("title", c.on);
      const look = () => toggle.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).backgroundImage !== "none", getComputedStyle(el).color].join(" "));
      const onLook = await look();
      await toggle.click();
      await expect(toggle).not.toBeChecked();
      await expect(toggle).toHaveAttribute("title", c.off);
      await expect.poll(() => page.evaluate(() => localStorage.getItem("toolbar.smartShapeEnabled"))).toBe("false");
      // Off: no fill, a grey letter struck through.
      expect(await look()).toBe("rgba(0, 0, 0, 0) true rgb(153, 153, 153)");
      expect(onLook).toBe("rgb(251, 226, 206) false rgb(61, 61, 61)");
      await toggle.click();
      await expect(toggle).toBeChecked();
      await expect(toggle).toHaveAttribute("title", c.on);
    });
  }

  test("the style panel holds what each tool needs", async ({ page }) => {
    await openBar(page);
    await page.getByTestId("tool-highlight").click();
    await expect(page.getByTestId("transparency-button")).toHaveText(/50%/);
    await expect(page.getByTestId("style-dash-draw")).toHaveCount(0);
    await page.getByTestId("tool-text").click();
    await expect(page.getByTestId("style-font-serif")).toBeVisible();
    await page.getByTestId("tool-geo").click();
    await page.getByTestId("style-geo-current").hover();
    await expect(page.getByTestId("popover-geo").locator("button")).toHaveCount(19);
    // The hover popover closes when the pointer leaves it.
    await page.mouse.move(5, 5);
    await expect(page.getByTestId("popover-geo")).toHaveCount(0);
    await page.getByTestId("tool-eraserPartial").click();
    await expect(page.getByTestId("partial-eraser-panel")).toBeVisible();
    await expect(page.getByTestId("style-panel")).toHaveCount(0);
    await page.getByTestId("tool-mouse").click();
    await expect(page.getByTestId("partial-eraser-panel")).toHaveCount(0);
    await expect.poll(async () => (await callsNamed(page, "set_toolbar_settings_visible")).at(-1)).toEqual({ visible: false });
    expect(await callsNamed(page, "set_canvas_ignore_cursor_events")).toContainEqual({ ignore: true });
  });

  test("the close button hides the canvas, closes the whiteboard, clears the tool and collapses the bar", async ({ page }) => {
    await openBar(page);
    await page.getByTestId("tool-draw").click();
    await expect.poll(() => storedTool(page)).toBe("draw");
    await page.getByTestId("tool-close").click();
    await expect(page.getByTestId("toolbar-bar")).toHaveCount(0);
    expect(await storedTool(page)).toBe(null);
    expect(await callsNamed(page, "set_canvas_visible")).toContainEqual({ visible: false });
    expect((await callsOf(page)).some((c) => c.cmd === "close_whiteboard_window")).toBe(true);
  });

  test("window.switchTool is there with the ball and selects in the bar what the native side names", async ({ page }) => {
    await openBar(page);
    await page.evaluate(() => (window as unknown as { switchTool: (n: string) => void }).switchTool("hotkey_tool_whiteboard"));
    await expect.poll(() => storedTool(page)).toBe("draw");
    await expect(page.getByTestId("tool-draw")).toHaveAttribute("data-selected", "true");
    expect((await callsOf(page)).some((c) => c.cmd === "open_whiteboard_window")).toBe(true);
    await page.evaluate(() => (window as unknown as { switchTool: (n: string) => void }).switchTool('hotkey_tool_mouse"); x("'));
    await page.evaluate(() => (window as unknown as { switchTool: (n: string) => void }).switchTool("hotkey_tool_eraser_partial"));
    await expect(page.getByTestId("tool-eraserPartial")).toHaveAttribute("data-selected", "true");
    await expect(page.getByTestId("tool-eraserStroke")).toHaveAttribute("data-selected", "false");
  });
});
