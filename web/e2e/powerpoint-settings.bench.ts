import { expect, test } from "@playwright/test";
import { withSettingsMock } from "./settings-mock";

// A measurement, not a check: how long the presentation settings section takes from the start of
// the page's navigation until its heading, switches and preview are drawn, against the mock
// native side. Each load is a fresh page in the settings window's route.

const LOADS = 7;

// Keeps the time since the navigation began at which the preview first appeared.
const WATCH = `
  new MutationObserver((_, observer) => {
    if (!document.querySelector('[data-testid="ppt-screen-preview"]')) return;
    observer.disconnect();
    requestAnimationFrame(() => (window.__drawnAt = performance.now()));
  }).observe(document, { subtree: true, childList: true });
`;

test("first render of the presentation settings section", async ({ page }) => {
  test.setTimeout(120_000);
  await withSettingsMock(page, {
    answers: { powerpoint_status: { value: { revision: 0, connected: false, sessionId: "" } }, onboarding_guide_state: { value: null } },
    extra: WATCH,
  });
  await page.setViewportSize({ width: 900, height: 1400 });
  const times: number[] = [];
  for (let i = 0; i < LOADS; ++i) {
    await page.goto("/settings/features/powerpoint");
    await expect(page.getByRole("heading", { name: "PPT annotation Tutorial" })).toBeVisible();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __drawnAt?: number }).__drawnAt ?? 0)).toBeGreaterThan(0);
    times.push(await page.evaluate(() => (window as unknown as { __drawnAt: number }).__drawnAt));
  }
  const sorted = [...times].sort((a, b) => a - b);
  const figure = `presentation settings first render (navigation start to preview drawn): median ${sorted[LOADS >> 1]!.toFixed(0)} ms over ${LOADS} loads (min ${sorted[0]!.toFixed(0)}, max ${sorted.at(-1)!.toFixed(0)})`;
  console.log(figure);
  test.info().annotations.push({ type: "benchmark", description: figure });
});
