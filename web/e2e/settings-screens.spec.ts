import { expect, test, type Page } from "@playwright/test";
import { withSettingsMock } from "./settings-mock";

/** A notice of the settings window's toaster (the live region repeats its text for screen readers). */
const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });

// Pictures of the settings window's pages for a person to look at (build/shots); each also
// checks the page's main control is on screen.
const shots = [
  ["/settings/basic", "general", "Start with System"],
  ["/settings/about", "about", "Check for Updates"],
  ["/settings/features/powerpoint", "features", "PPT Annotation"],
  ["/settings/floatingball/bookmark", "floatingball", "Quick Bookmark Settings"],
] as const;

test.describe("settings pages on screen", () => {
  for (const [path, name, text] of shots) {
    test(`${name} page`, async ({ page }) => {
      await page.setViewportSize({ width: 960, height: 640 });
      await withSettingsMock(page);
      await page.goto(path);
      await expect(page.getByText(text, { exact: true }).first()).toBeVisible();
      await page.screenshot({ path: `../build/shots/settings-${name}.png` });
    });
  }

  test("hotkey conflict page", async ({ page }) => {
    await page.setViewportSize({ width: 420, height: 460 });
    await withSettingsMock(page);
    await page.goto("/hotkey_conflict");
    await expect(page.getByRole("button", { name: "Reset Now" })).toBeVisible();
    await page.screenshot({ path: "../build/shots/hotkey-conflict.png" });
  });

  test("narrow general page and a toast", async ({ page }) => {
    await page.setViewportSize({ width: 600, height: 640 });
    await withSettingsMock(page, { language: "zh" });
    await page.goto("/settings/basic");
    await expect(page.getByText("开机启动")).toBeVisible();
    await page.screenshot({ path: "../build/shots/settings-general-narrow-zh.png" });
    await page.goto("/settings/about");
    await page.getByRole("button", { name: "检查更新" }).click();
    await expect(toast(page, "当前版本已经是最新啦")).toBeVisible();
    await page.screenshot({ path: "../build/shots/settings-about-toast-zh.png" });
  });
});
