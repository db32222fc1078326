import { expect, test, type Page } from "@playwright/test";
import type { PowerPointState } from "../src/shell/command-types";
import { callsOf, withSettingsMock } from "./settings-mock";

// The presentation settings section against the mock native side.

const connectedShow: Partial<PowerPointState> = {
  revision: 4,
  connected: true,
  sessionId: "session-1",
  presentationName: "Quarterly.pptx",
  slideId: 256,
  slideIndex: 1,
  slideCount: 12,
  error: null,
};

async function settingsPage(page: Page, o: { local?: Record<string, unknown>; answers?: Record<string, { value: unknown } | { error: unknown }> } = {}) {
  const problems = await withSettingsMock(page, {
    answers: {
      powerpoint_status: { value: { revision: 0, connected: false, sessionId: "" } },
      powerpoint_open_screenshot_folder: { value: null },
      powerpoint_disconnect: { value: connectedShow },
      onboarding_guide_state: { value: null },
      ...o.answers,
    },
    extra: `
      window.__push = (event, payload) => bridge.emit(event, payload);
      if (!sessionStorage.getItem("seeded")) {
        sessionStorage.setItem("seeded", "1");
        for (const [k, v] of Object.entries(${JSON.stringify(o.local ?? {})})) localStorage.setItem(k, JSON.stringify(v));
      }
    `,
  });
  // A build that names a tutorial address; the plain build names none (see the case below).
  await page.route("**/build-hosts.json", (route) => route.fulfill({ json: { release: "", api: "", tutorial: TUTORIAL } }));
  await page.setViewportSize({ width: 900, height: 1400 });
  await page.goto("/settings/features/powerpoint");
  await expect(page.getByRole("heading", { name: "PPT annotation Tutorial" })).toBeVisible();
  return problems;
}

const TUTORIAL = "https://tutorial.example/ppt";

const local = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const sw = (page: Page, name: string) => page.getByTestId(`ppt-switch-${name}`);

test.describe("presentation settings page", () => {
  test("the heading's Tutorial opens the build's tutorial address, and a build that names none shows no such button", async ({ page }) => {
    await settingsPage(page);
    await page.getByRole("heading").getByRole("button", { name: "Tutorial" }).click();
    await expect
      .poll(async () => (await callsOf(page)).filter((c) => c.cmd === "plugin:shell|open").map((c) => c.payload))
      .toEqual([{ path: TUTORIAL }]);
    await page.unroute("**/build-hosts.json");
    await page.reload();
    await expect(page.getByRole("heading", { name: "PPT annotation", exact: true })).toBeVisible();
    await expect(page.getByRole("button", { name: "Tutorial" })).toHaveCount(0);
  });

  test("with the integration off only its switch and the introduction show; the switches couple", async ({ page }) => {
    const problems = await settingsPage(page, { local: { "powerpoint.support": false, "powerpoint.supportWps": false } });
    await expect(page.getByText(/PPT annotation mode integrates/)).toBeVisible();
    await expect(sw(page, "supportWps")).toHaveCount(0);
    await expect(page.getByTestId("ppt-screen-preview")).toHaveCount(0);
    await sw(page, "autoEntry").click();
    expect([await local(page, "powerpoint.support"), await local(page, "powerpoint.supportWps")]).toEqual([true, true]);
    await expect(page.getByText(/PPT annotation mode integrates/)).toHaveCount(0);
    await sw(page, "supportWps").click();
    expect([await local(page, "powerpoint.support"), await local(page, "powerpoint.supportWps")]).toEqual([true, false]);
    await sw(page, "autoSaveInk").click();
    expect(await local(page, "powerpoint.autoSaveInk")).toBe(true);
    await sw(page, "autoEntry").click();
    expect([await local(page, "powerpoint.support"), await local(page, "powerpoint.supportWps")]).toEqual([false, false]);
    await sw(page, "autoEntry").click();
    await page.getByRole("button", { name: "Open image folder" }).click();
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "powerpoint_open_screenshot_folder").length).toBe(1);
    await page.screenshot({ path: "test-results/powerpoint-settings.png", fullPage: true });
    expect(problems).toEqual([]);
  });

  test("tabs: the capture switch only on the global tab; a position on the global look shows its values disabled; reset zeroes the offset", async ({ page }) => {
    await settingsPage(page);
    await expect(page.getByTestId("ppt-field-excludeFromCapture")).toBeVisible();
    await page.getByTestId("ppt-field-scale").fill("1.2");
    await expect(page.getByTestId("ppt-field-scale-value")).toHaveText("120%");
    // A preview bar selects its tab.
    await page.getByTestId("ppt-preview-bottomLeft").click();
    await expect(page.getByRole("tab", { name: "Bottom left" })).toHaveAttribute("aria-selected", "true");
    await expect(page.getByTestId("ppt-field-excludeFromCapture")).toHaveCount(0);
    await expect(page.getByTestId("ppt-field-scale")).toBeDisabled();
    await expect(page.getByTestId("ppt-field-scale-value")).toHaveText("120%");
    await expect(page.getByRole("button", { name: "Reset appearance" })).toBeDisabled();
    await page.getByTestId("ppt-field-useGlobal").click();
    await expect(page.getByTestId("ppt-field-scale")).toBeEnabled();
    await page.getByTestId("ppt-field-offset").fill("120");
    await expect(page.getByTestId("ppt-field-offset-value")).toHaveText("120");
    expect((await local(page, "powerpoint-navigation-v4")).positions.bottomLeft).toMatchObject({ useGlobal: false, offset: 120, scale: 0.7 });
    await page.getByRole("button", { name: "Reset appearance" }).click();
    expect((await local(page, "powerpoint-navigation-v4")).positions.bottomLeft).toMatchObject({ offset: 0, scale: 0.7, opacity: 0.85 });
    // A disabled position is drawn as a dashed box; enabling it draws the bar.
    await page.getByRole("tab", { name: "Left side" }).click();
    await expect(page.getByTestId("ppt-preview-left")).toHaveText("＋ Left side");
    await page.getByTestId("ppt-field-enabled").click();
    await expect(page.getByTestId("ppt-preview-left")).not.toHaveText(/＋/);
    await page.getByTestId("ppt-screen-preview").screenshot({ path: "test-results/powerpoint-settings-preview.png" });
  });

  test("the session line and buttons follow the show; an end-show error shows its sentence and clears on a new session", async ({ page }) => {
    const problems = await settingsPage(page, { answers: { powerpoint_end_show: { error: "BUSY" } } });
    await expect(page.getByTestId("ppt-session-status")).toHaveText("PowerPoint is not connected");
    const end = page.getByRole("button", { name: "End slide show" });
    await expect(end).toBeDisabled();
    await page.evaluate((s) => (window as unknown as { __push: (e: string, p: unknown) => void }).__push("powerpoint-state", s), connectedShow);
    await expect(page.getByTestId("ppt-session-status")).toHaveText("Quarterly.pptx · Slide 1 of 12");
    await end.click();
    await expect(page.getByRole("alert")).toHaveText("The presentation app is busy. Please try again");
    expect((await callsOf(page)).filter((c) => c.cmd === "powerpoint_end_show").map((c) => c.payload)).toEqual([{ sessionId: "session-1" }]);
    await page.getByRole("button", { name: "Exit annotation" }).click();
    await expect(page.getByRole("alert")).toHaveCount(0);
    expect((await callsOf(page)).filter((c) => c.cmd === "powerpoint_disconnect").map((c) => c.payload)).toEqual([{}]);
    await page.evaluate((s) => (window as unknown as { __push: (e: string, p: unknown) => void }).__push("powerpoint-state", s), { ...connectedShow, revision: 5, sessionId: "session-2" });
    expect(problems).toEqual([]);
  });

  test("an unknown code reads as the UNKNOWN sentence, and a new session clears it", async ({ page }) => {
    await settingsPage(page, { answers: { powerpoint_status: { value: connectedShow }, powerpoint_disconnect: { error: "PPT_WORKER_START: gone" } } });
    await page.getByRole("button", { name: "Exit annotation" }).click();
    await expect(page.getByRole("alert")).toHaveText("Could not sync the presentation app. Close its dialogs or reconnect");
    await page.evaluate((s) => (window as unknown as { __push: (e: string, p: unknown) => void }).__push("powerpoint-state", s), { ...connectedShow, revision: 5, sessionId: "session-2" });
    await expect(page.getByRole("alert")).toHaveCount(0);
  });

  test("the features tab's notice dot goes after the first click and stays away after a reload", async ({ page }) => {
    await withSettingsMock(page, { answers: { powerpoint_status: { value: { revision: 0, connected: false } }, onboarding_guide_state: { value: null } } });
    await page.goto("/settings/features/screenshot");
    const tab = page.getByRole("link", { name: "PPT Annotation" });
    await expect(tab.getByTestId("feature-notice-dot")).toHaveCount(1);
    await tab.click();
    await expect(tab.getByTestId("feature-notice-dot")).toHaveCount(0);
    expect(await local(page, "featureNotices.powerpointSeen")).toBe(true);
    await page.reload();
    await expect(page.getByRole("link", { name: "PPT Annotation" })).toBeVisible();
    await expect(page.getByRole("link", { name: "PPT Annotation" }).getByTestId("feature-notice-dot")).toHaveCount(0);
  });
});
