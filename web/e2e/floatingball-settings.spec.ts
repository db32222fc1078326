import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

// The floating ball's general and tool-order tabs against the mock native side.

const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });
const cards = (page: Page, kind: string) => page.getByTestId(`tool-card-${kind}`).evaluateAll((els) => els.map((e) => e.getAttribute("data-tool")));

async function toolOrderTab(page: Page, config: Record<string, unknown> = {}, extra = "") {
  const problems = await withSettingsMock(page, { stores: { "config.json": config }, extra });
  await page.setViewportSize({ width: 1100, height: 900 });
  await page.goto("/settings/floatingball/brush-tool");
  await expect(page.getByTestId("tool-group-brush")).toBeVisible();
  return problems;
}

test.describe("floating ball tool order", () => {
  test("dragging a card over another moves it there; Save stores it and tells the toolbar", async ({ page }) => {
    const problems = await toolOrderTab(page);
    expect(await cards(page, "assist")).toEqual(["magnifier", "spotlight", "whiteboard", "countdown", "quickDraw", "screenshotSave"]);
    await expect(page.getByTestId("tool-save")).toBeDisabled();
    const from = (await page.locator('[data-tool="countdown"]').boundingBox())!;
    const to = (await page.locator('[data-tool="magnifier"]').boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2 - 3, from.y + from.height / 2, { steps: 2 });
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
    await page.mouse.up();
    await expect.poll(() => cards(page, "assist")).toEqual(["countdown", "magnifier", "spotlight", "whiteboard", "quickDraw", "screenshotSave"]);
    await expect(page.getByTestId("tool-save")).toBeEnabled();
    await page.getByTestId("tool-save").click();
    await expect(toast(page, "Toolbar settings saved")).toBeVisible();
    const config = await storeOf(page, "config.json");
    expect(JSON.parse(String(config["floatingBall.assistToolOrder"]))).toEqual(["countdown", "magnifier", "spotlight", "whiteboard", "quickDraw", "screenshotSave"]);
    expect(config["floatingBall.assistToolOrder.schemaVersion"]).toBe("9");
    const events = (await callsOf(page)).filter((c) => c.cmd.startsWith("plugin:event|emit") && c.payload.event === "toolbar-tool-order-changed");
    expect(events.map((c) => c.payload.target ?? "all")).toEqual(["all", "toolbar"]);
    await expect(page.getByTestId("tool-save")).toBeDisabled();
    expect(problems).toEqual([]);
  });

  test("a chip adds its tool at the end; removing every presentation tool saves an empty group", async ({ page }) => {
    await toolOrderTab(page);
    await expect(page.getByTestId("tool-removed-brush")).toContainText("Frame");
    await page.getByTestId("tool-removed-brush").getByTestId("tool-chip").click();
    expect((await cards(page, "brush")).at(-1)).toBe("frame");
    await expect(page.getByTestId("tool-removed-brush")).toContainText("None");
    for (let i = 0; i < 6; i++) await page.getByTestId("tool-group-assist").getByTestId("tool-remove").first().click();
    expect(await cards(page, "assist")).toEqual([]);
    await expect(page.getByTestId("tool-removed-assist").getByTestId("tool-chip")).toHaveCount(6);
    await page.getByTestId("tool-save").click();
    await expect(toast(page, "Toolbar settings saved")).toBeVisible();
    const config = await storeOf(page, "config.json");
    expect(config["floatingBall.assistToolOrder"]).toBe("[]");
    expect(JSON.parse(String(config["floatingBall.brushToolOrder"])).at(-1)).toBe("frame");
  });

  test("Cancel restores the stored order; a refused save warns and keeps the changes", async ({ page }) => {
    await toolOrderTab(page, { "floatingBall.basicToolOrder": '["undo","clear"]' }, `answers["plugin:store|set"] = (p) => { if (String(p.key).startsWith("floatingBall.")) throw "disk full"; return null; };`);
    await expect.poll(() => cards(page, "basic")).toEqual(["undo", "clear"]);
    await page.getByTestId("tool-group-basic").getByTestId("tool-restore").click();
    expect(await cards(page, "basic")).toEqual(["clearExceptText", "clear", "close", "eraserStroke", "eraserPartial", "undo"]);
    await page.getByTestId("tool-cancel").click();
    expect(await cards(page, "basic")).toEqual(["undo", "clear"]);
    await expect(page.getByTestId("tool-cancel")).toBeDisabled();
    await expect(page.getByTestId("tool-save")).toBeDisabled();
    await page.getByTestId("tool-group-basic").getByTestId("tool-remove").first().click();
    await page.getByTestId("tool-save").click();
    await expect(toast(page, "Could not save toolbar settings. Please try again.")).toBeVisible();
    await expect(page.getByTestId("floatingball-tool-order")).toHaveAttribute("data-unsaved", "true");
    await expect(page.getByTestId("tool-save")).toBeEnabled();
  });
});

test.describe("floating ball general tab", () => {
  test("reads toolbar.json, sends the ball size while sliding and keeps the file's order for direction", async ({ page }) => {
    const problems = await withSettingsMock(page, {
      answers: { set_toolbar_ball_size: { value: null }, set_toolbar_direction: { value: null }, set_toolbar_protected: { error: "no toolbar window" } },
      stores: { "toolbar.json": { layout: "single-line", ball_size: 90, auto_expand: false } },
    });
    await page.goto("/settings/floatingball/general");
    await expect(page.getByTestId("floatingball-general")).toBeVisible();
    await expect(page.getByRole("radio", { name: "Single Line" })).toBeChecked();
    const slider = page.getByRole("slider");
    await expect(slider).toHaveValue("90");
    await slider.focus();
    await page.keyboard.press("Home");
    await expect(slider).toHaveValue("55");
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "set_toolbar_ball_size").at(-1)?.payload).toEqual({ size: 55 });
    // The choice shows once it is stored and sent, not at the click: check() would look too early.
    const vertical = page.getByRole("radio", { name: "Vertical" });
    await vertical.click();
    await expect(vertical).toBeChecked();
    await expect.poll(async () => (await storeOf(page, "toolbar.json")).direction).toBe("vertical");
    expect(await page.evaluate(() => localStorage.getItem("toolbar.direction"))).toBe('"vertical"');
    // Invisible fails here: the switch goes back off.
    const invisible = page.getByTestId("fb-invisible").getByRole("switch");
    await invisible.click();
    await expect(invisible).not.toBeChecked();
    expect(await page.evaluate(() => localStorage.getItem("toolbar.protected"))).toBe("false");
    expect(problems).toEqual([]);
  });
});
