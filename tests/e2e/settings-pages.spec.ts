import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { configPath, env, openSettingsWindow, programOutput, root, startDesktop, stopDesktop } from "./desktop-program";

// The settings window's general and about pages against tamberlo-desktop.exe under Wine, loaded
// in Chromium through the development host.

test.describe.configure({ mode: "serial" });
test.beforeAll(async () => {
  await startDesktop();
});
test.afterAll(() => {
  stopDesktop();
});

function runKey(): string {
  const query = spawnSync(
    join(root, "scripts/wine-run"),
    ["reg", "query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"],
    { env, encoding: "utf8", timeout: 60_000 },
  );
  return `${query.stdout}`;
}

function config(): Record<string, unknown> {
  return JSON.parse(readFileSync(configPath, "utf8")) as Record<string, unknown>;
}

async function openSettingsPage(page: Page, path: string) {
  const settings = await openSettingsWindow();
  await page.goto(settings.url);
  await page.locator("aside nav").getByRole("link").first().waitFor();
  const url = new URL(settings.url);
  url.pathname = path;
  await page.goto(url.toString());
  await page.locator("aside nav").getByRole("link").first().waitFor();
  // Page load to the sidebar on screen through the development host, for the record (headless
  // Chromium reports no paint timings here).
  const shown = await page.evaluate(() => performance.now());
  console.log(`settings ${path}: sidebar shown ${shown.toFixed(0)} ms after navigation start`);
}

test("the start-at-log-on switch writes and removes the Run value and shows what is recorded", async ({ page }) => {
  await openSettingsPage(page, "/settings/basic");
  const toggle = page.getByRole("switch");
  await expect(toggle).not.toBeChecked();
  await toggle.click();
  await expect(toggle).toBeChecked({ timeout: 20_000 });
  expect(runKey().toLowerCase()).toContain("tamberlo-desktop.exe");
  await toggle.click();
  await expect(toggle).not.toBeChecked({ timeout: 20_000 });
  expect(runKey().toLowerCase()).not.toContain("tamberlo-desktop.exe");
});

test("choosing English stores lang en in config.json and relabels the tray", async ({ page }) => {
  await openSettingsPage(page, "/settings/basic");
  await page.getByText("English", { exact: true }).click();
  await expect(page.getByText("Start with System")).toBeVisible();
  await expect.poll(() => config().lang, { timeout: 20_000 }).toBe("en");
  await expect.poll(() => programOutput(), { timeout: 20_000 }).toContain("tray.menu_update requested reason=language_change");
  await page.getByText("简体中文", { exact: true }).click();
  await expect.poll(() => config().lang, { timeout: 20_000 }).toBe("zh");
});

test("a double click in the about corner opens the log folder", async ({ page }) => {
  await openSettingsPage(page, "/settings/about");
  await expect(page.getByTestId("about-version")).toContainText("2.5.5");
  await page.screenshot({ path: join(root, "build/shots/wine-devhost-about.png") });
  const before = programOutput().split("support.open_log_directory requested").length;
  const { width, height } = page.viewportSize()!;
  await page.mouse.dblclick(width - 40, height - 40);
  await expect.poll(() => programOutput().split("support.open_log_directory requested").length, { timeout: 20_000 }).toBe(before + 1);
});

test("a route handed over by another tab brings the settings window there", async ({ page, context }) => {
  await openSettingsPage(page, "/settings/about");
  await expect(page.getByTestId("about-version")).toContainText("2.5.5");
  const other = await context.newPage();
  await other.goto(new URL("/", page.url()).toString());
  await other.evaluate(() => localStorage.setItem("__settings_navigate_to", "/settings/floatingball/bookmark"));
  await expect(page).toHaveURL(/\/settings\/floatingball\/bookmark/);
  expect(await page.evaluate(() => localStorage.getItem("__settings_navigate_to"))).toBeNull();
});
