import { expect, test, type Page } from "@playwright/test";
import { callsOf, commandsOf, withSettingsMock } from "./settings-mock";

const sidebar = (page: Page) => page.locator("aside nav");
const tabs = (page: Page) => page.getByTestId("settings-sub-tabs");

test.describe("settings frame", () => {
  test.describe("a section opened without a page shows its first one", () => {
    for (const [path, url, where, active] of [
      ["/settings", "/settings/mouseskin", "sidebar", "Mouse Skin"],
      ["/settings/features", "/settings/features/screenshot", "tabs", "Zoom"],
      ["/settings/floatingball", "/settings/floatingball/general", "tabs", "General Settings"],
    ] as const) {
      test(`${path} lands on ${url} with "${active}" active`, async ({ page }) => {
        await withSettingsMock(page);
        await page.goto(path);
        await expect(page).toHaveURL(new RegExp(`${url}$`));
        const list = where === "sidebar" ? sidebar(page) : tabs(page);
        await expect(list.locator('[aria-current="page"]')).toHaveText(active);
        await expect(list.locator('[aria-current="page"]')).toHaveCount(1);
      });
    }
  });

  test("sub-tabs replace the history entry, sidebar links add one", async ({ page }) => {
    await withSettingsMock(page);
    await page.goto("/settings/basic");
    await sidebar(page).getByText("Features").click();
    await expect(page).toHaveURL(/\/settings\/features\/screenshot$/);
    await tabs(page).getByText("Magnifier").click();
    await expect(page).toHaveURL(/\/settings\/features\/magnifier$/);
    await expect(tabs(page).locator('[aria-current="page"]')).toHaveText("Magnifier");
    await expect(sidebar(page).locator('[aria-current="page"]')).toHaveText("Features");
    await tabs(page).getByText("Spotlight").click();
    await expect(page).toHaveURL(/\/settings\/features\/spotlight$/);
    // One step back leaves the section: the tabs left nothing behind.
    await page.goBack();
    await expect(page).toHaveURL(/\/settings\/basic$/);
    await expect(page.getByText("Start with System")).toBeVisible();
  });

  test("the notice dots go only when the presentation tab is clicked", async ({ page, context }) => {
    await withSettingsMock(page);
    await page.goto("/settings/about");
    const featuresLink = sidebar(page).getByRole("link", { name: "Features" });
    await expect(featuresLink.getByTestId("feature-notice-dot")).toHaveCount(1);

    // Reaching the presentation page through a hand-over leaves the flag as it is.
    const other = await context.newPage();
    await withSettingsMock(other);
    await other.goto("/settings/basic");
    await other.evaluate(() => localStorage.setItem("__settings_navigate_to", "/settings/features/powerpoint"));
    await expect(page).toHaveURL(/\/settings\/features\/powerpoint$/);
    await expect(featuresLink.getByTestId("feature-notice-dot")).toHaveCount(1);
    const pptTab = tabs(page).getByRole("link", { name: "PPT Annotation" });
    await expect(pptTab.getByTestId("feature-notice-dot")).toHaveCount(1);

    await tabs(page).getByText("Zoom").click();
    await pptTab.click();
    await expect(page.getByTestId("feature-notice-dot")).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem("featureNotices.powerpointSeen"))).toBe("true");
    // For good, and in every window.
    await expect(other.getByTestId("feature-notice-dot")).toHaveCount(0);
    await page.reload();
    await expect(sidebar(page).getByText("Features")).toBeVisible();
    await expect(page.getByTestId("feature-notice-dot")).toHaveCount(0);
  });

  test("a hand-over route is followed once, and one outside the settings window is dropped", async ({ page, context }) => {
    await withSettingsMock(page);
    await page.goto("/settings/about");
    // Another window of the application (not a settings window, which would follow the route itself).
    const other = await context.newPage();
    await withSettingsMock(other);
    await other.goto("/hotkey_conflict");

    // Written by another window: the storage event brings this one there at once.
    await other.evaluate(() => localStorage.setItem("__settings_navigate_to", "/settings/floatingball/bookmark"));
    await expect(page).toHaveURL(/\/settings\/floatingball\/bookmark$/);
    await expect(tabs(page).locator('[aria-current="page"]')).toHaveText("Quick Bookmark Settings");
    expect(await page.evaluate(() => localStorage.getItem("__settings_navigate_to"))).toBeNull();

    // Gaining focus again does not follow it a second time.
    await sidebar(page).getByText("About").click();
    await expect(page).toHaveURL(/\/settings\/about$/);
    // Each page shown adds one history entry: one more than the routes asked for is a page followed twice.
    const entries = () => page.evaluate(() => history.length);
    const atAbout = await entries();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));

    // A route left while no event reached the window is taken when it gains focus.
    await page.evaluate(() => localStorage.setItem("__settings_navigate_to", "/settings/hotkey"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect(page).toHaveURL(/\/settings\/hotkey$/);
    expect(await entries()).toBe(atAbout + 1);

    // Another window's page is never followed, and the key is removed all the same.
    await other.evaluate(() => localStorage.setItem("__settings_navigate_to", "/toolbar"));
    await expect.poll(() => page.evaluate(() => localStorage.getItem("__settings_navigate_to"))).toBeNull();
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    // A route asked for afterwards: the other window's page, had it been followed, would add an entry first.
    await page.evaluate(() => localStorage.setItem("__settings_navigate_to", "/settings/about"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect(page).toHaveURL(/\/settings\/about$/);
    expect(await entries()).toBe(atAbout + 2);
  });

  test("a route stored before the window opened is followed when it loads", async ({ page }) => {
    await withSettingsMock(page, { extra: `if (!sessionStorage.getItem("seeded")) { sessionStorage.setItem("seeded", "1"); localStorage.setItem("__settings_navigate_to", "/settings/features/countdown"); }` });
    await page.goto("/settings");
    await expect(page).toHaveURL(/\/settings\/features\/countdown$/);
    expect(await page.evaluate(() => localStorage.getItem("__settings_navigate_to"))).toBeNull();
  });

  test("pressing the window buttons works them without a drag; empty header space and the logo drag", async ({ page }) => {
    await withSettingsMock(page);
    await page.goto("/settings/basic");
    const drags = async () => (await commandsOf(page)).filter((c) => c === "plugin:window|start_dragging").length;

    await page.getByRole("button", { name: "Minimize" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|minimize");
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
    expect(await drags()).toBe(0);

    const header = await page.getByTestId("settings-header").boundingBox();
    await page.mouse.move(header!.x + 20, header!.y + 20);
    await page.mouse.down();
    await page.mouse.up();
    await expect.poll(drags).toBe(1);
    // Only the primary button drags.
    await page.mouse.down({ button: "right" });
    await page.mouse.up({ button: "right" });
    await page.getByTestId("settings-logo-area").click();
    await expect.poll(drags).toBe(2);
    // The window calls name no other window.
    for (const c of await callsOf(page)) if (c.cmd.startsWith("plugin:window|")) expect(c.payload).toEqual({});
  });

  test("a failed drag start is logged to the console", async ({ page }) => {
    await withSettingsMock(page, { answers: { "plugin:window|start_dragging": { error: "no window" } } });
    const logged = page.waitForEvent("console", (m) => m.text().startsWith("Failed to start window dragging:"));
    await page.goto("/settings/basic");
    const header = await page.getByTestId("settings-header").boundingBox();
    await page.mouse.click(header!.x + 20, header!.y + 20);
    expect((await logged).text()).toContain("no window");
  });
});
