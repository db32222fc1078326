import { expect, test, type Page } from "@playwright/test";
import { existsSync, readFileSync } from "node:fs";
import { callerOf, gotoSettingsRoute, programOutput, windowOf } from "./desktop-program";
import { startWithoutToolbarStore, stopAndRestoreToolbarStore, storePath, toolbarInfo } from "./toolbar-probe";
import { openToolbarTab } from "./toolbar-tab";

// The floating ball's general tab in the real program under Wine: the settings page in a tab of
// the development host, its effects read from the native toolbar window and toolbar.json on disk.

const stored = () => (existsSync(storePath) ? (JSON.parse(readFileSync(storePath, "utf8")) as Record<string, unknown>) : {});
const centre = (w: { x: number; y: number; width: number; height: number }) => [w.x + w.width / 2, w.y + w.height / 2];

async function generalTab(page: Page) {
  await gotoSettingsRoute(page, "/settings/floatingball/general");
  await expect(page.getByTestId("floatingball-general")).toBeVisible({ timeout: 30_000 });
}

test.describe.serial("floating ball settings under Wine", () => {
  test.beforeAll(async () => {
    test.setTimeout(180_000);
    await startWithoutToolbarStore();
  });
  test.afterAll(stopAndRestoreToolbarStore);

  test("choosing vertical with the bar expanded turns the native window into the 112 × 448 bar and stores the direction", async ({ page }) => {
    const toolbar = callerOf((await windowOf("toolbar"))!);
    expect(await toolbar("set_toolbar_expanded", { expanded: true })).toMatchObject({ ok: true });
    await generalTab(page);
    await page.getByRole("radio", { name: "纵向" }).click();
    await expect.poll(() => stored().direction, { timeout: 10_000 }).toBe("vertical");
    await expect.poll(() => [toolbarInfo().width, toolbarInfo().height], { timeout: 10_000 }).toEqual([112, 448]);
    await page.getByRole("radio", { name: "横向" }).click();
    await expect.poll(() => stored().direction, { timeout: 10_000 }).toBe("horizontal");
    expect(await toolbar("set_toolbar_expanded", { expanded: false })).toMatchObject({ ok: true });
    await expect.poll(() => [toolbarInfo().width, toolbarInfo().height], { timeout: 10_000 }).toEqual([70, 70]);
  });

  test("the slider at 55 makes the native ball 50 × 50 around the same centre, stores 55 and the toolbar tab draws a 44 px ball", async ({ page, context }) => {
    const toolbarPage = await context.newPage();
    const tab = await openToolbarTab(toolbarPage);
    try {
      await expect(toolbarPage.getByTestId("toolbar-ball")).toBeVisible({ timeout: 30_000 });
      const before = toolbarInfo();
      await generalTab(page);
      await page.getByRole("slider").focus();
      // The toolbar tab notes when its ball is first drawn at 44 px (one clock for both tabs).
      await toolbarPage.evaluate(() => {
        const w = window as unknown as { __ball44At?: number };
        const look = () => {
          const ball = document.querySelector('[data-testid="toolbar-ball"]');
          if (ball && Math.round(ball.getBoundingClientRect().width) === 44) w.__ball44At = Date.now();
          else requestAnimationFrame(look);
        };
        look();
      });
      const sentAt = await page.evaluate(() => Date.now());
      await page.keyboard.press("Home");
      await expect(page.getByRole("slider")).toHaveValue("55");
      await expect.poll(() => [toolbarInfo().width, toolbarInfo().height], { timeout: 10_000 }).toEqual([50, 50]);
      const after = toolbarInfo();
      centre(after).forEach((c, i) => expect(Math.abs(c - centre(before)[i]!)).toBeLessThanOrEqual(1));
      await expect.poll(() => stored().ball_size, { timeout: 10_000 }).toBe(55);
      await expect.poll(async () => (await toolbarPage.getByTestId("toolbar-ball").boundingBox())?.width, { timeout: 10_000 }).toBe(44);
      const drawnAt = await toolbarPage.evaluate(() => (window as unknown as { __ball44At?: number }).__ball44At);
      console.log(`ball size 55 drawn by the toolbar tab ${drawnAt! - sentAt} ms after the key press`);
      await page.keyboard.press("End");
      await expect.poll(() => stored().ball_size, { timeout: 10_000 }).toBe(100);
    } finally {
      tab.stop();
    }
  });

  test("Hide stores visible false and hides the toolbar window; switching it off shows it again", async ({ page }) => {
    await generalTab(page);
    const hide = page.getByTestId("fb-hide").getByRole("switch");
    await hide.click();
    await expect.poll(() => stored().visible, { timeout: 10_000 }).toBe(false);
    await expect.poll(() => toolbarInfo().visible, { timeout: 10_000 }).toBe(false);
    // The switch turns once the native side has answered (a hide can take seconds under Wine).
    await expect(hide).toBeChecked({ timeout: 15_000 });
    await hide.click();
    await expect(hide).not.toBeChecked({ timeout: 15_000 });
    await expect.poll(() => stored().visible, { timeout: 10_000 }).toBe(true);
    await expect.poll(() => toolbarInfo().visible, { timeout: 10_000 }).toBe(true);
  });

  test("removing every presentation tool and saving takes that group and its divider out of the toolbar tab's bar at once", async ({ page, context }) => {
    const toolbarPage = await context.newPage();
    const tab = await openToolbarTab(toolbarPage);
    try {
      expect(await tab.invoke("set_toolbar_expanded", { expanded: true })).toMatchObject({ ok: true });
      await tab.settled();
      const bar = toolbarPage.getByTestId("toolbar-bar");
      await expect(bar.getByTestId("bar-group-assist")).toBeVisible({ timeout: 15_000 });
      await expect(bar.getByTestId("bar-divider")).toHaveCount(2);

      await gotoSettingsRoute(page, "/settings/floatingball/brush-tool");
      const assist = page.getByTestId("tool-group-assist");
      await expect(assist).toBeVisible({ timeout: 30_000 });
      while ((await assist.getByTestId("tool-remove").count()) > 0) await assist.getByTestId("tool-remove").first().click();
      await page.getByTestId("tool-save").click();
      // At once: the order event carries it (the bench times it against the page's 500 ms poll).
      await expect(bar.getByTestId("bar-group-assist")).toHaveCount(0, { timeout: 2_000 });
      await expect(bar.getByTestId("bar-divider")).toHaveCount(1);
      await expect(bar.getByTestId("bar-group-brush")).toBeVisible();
      await expect(bar.getByTestId("bar-group-basic")).toBeVisible();

      await assist.getByTestId("tool-restore").click();
      await page.getByTestId("tool-save").click();
      await expect(bar.getByTestId("bar-group-assist")).toBeVisible({ timeout: 5_000 });
      expect(await tab.invoke("set_toolbar_expanded", { expanded: false })).toMatchObject({ ok: true });
    } finally {
      tab.stop();
      await toolbarPage.close();
    }
  });

  test("switching invisible on stores it and rebuilds the toolbar as a new window", async ({ page }) => {
    const before = toolbarInfo();
    await generalTab(page);
    const invisible = page.getByTestId("fb-invisible").getByRole("switch");
    await invisible.click();
    await expect.poll(() => stored().protected, { timeout: 10_000 }).toBe(true);
    await expect.poll(() => programOutput().includes("open_toolbar_protected: true"), { timeout: 40_000 }).toBe(true);
    await expect.poll(() => toolbarInfo().hwnd, { timeout: 40_000 }).not.toBe(before.hwnd);
    await expect(invisible).toBeChecked();
  });
});
