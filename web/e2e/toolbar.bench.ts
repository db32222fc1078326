import { expect, test } from "@playwright/test";
import { callsOf, withSettingsMock } from "./settings-mock";

// Figures of the toolbar page (printed, not asserted beyond generous bounds): time to the first
// drawn ball, native calls of the idle polls, and the cost of one hit-region pass in bar mode.

const answers = {
  onboarding_guide_state: { value: null },
  get_toolbar_expanded: { value: false },
  set_toolbar_hit_regions: { value: null },
  set_toolbar_tool_metrics: { value: null },
  set_toolbar_expanded: { value: null },
  powerpoint_status: { error: "not available yet" },
  powerpoint_set_auto_detection: { error: "not available yet" },
  set_canvas_visible: { error: "not available yet" },
  show_floating_ball_hover_guide: { value: false },
};

// Notes the time the ball is first in the document, and the frame after it (drawn).
const FIRST_BALL = `
  new MutationObserver((_, observer) => {
    if (!document.querySelector('[data-testid="toolbar-ball"]')) return;
    observer.disconnect();
    window.__ballInDom = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => (window.__ballDrawn = performance.now())));
  }).observe(document, { childList: true, subtree: true });
`;

test("toolbar page figures", async ({ page }) => {
  test.setTimeout(90_000);
  await withSettingsMock(page, { answers, extra: FIRST_BALL });
  await page.setViewportSize({ width: 70, height: 70 });
  const drawn: number[] = [];
  for (let i = 0; i < 5; i++) {
    await page.goto("/toolbar");
    await expect.poll(() => page.evaluate(() => (window as unknown as { __ballDrawn?: number }).__ballDrawn ?? 0)).toBeGreaterThan(0);
    drawn.push(await page.evaluate(() => (window as unknown as { __ballDrawn: number }).__ballDrawn));
  }
  drawn.sort((a, b) => a - b);
  console.log(`first drawn ball after navigation start: median ${drawn[2]!.toFixed(0)} ms (of 5 loads: ${drawn.map((d) => d.toFixed(0)).join(", ")})`);

  // Idle: 20 s of the two polls.
  await page.waitForTimeout(1000);
  const before = (await callsOf(page)).length;
  await page.waitForTimeout(20_000);
  const idle = (await callsOf(page)).slice(before);
  const perMinute = (idle.length * 60) / 20;
  const saves = idle.filter((c) => c.cmd === "plugin:store|save").length;
  const kinds = [...new Set(idle.map((c) => c.cmd))].join(", ");
  console.log(`idle polls: ${perMinute} native calls per minute (${kinds}); store saves: ${saves}`);
  expect(saves).toBe(0);

  // Bar mode: one hit-region pass, as its event runs it (measured elements and the send).
  await page.setViewportSize({ width: 403, height: 160 });
  await page.evaluate(() => window.dispatchEvent(new CustomEvent("toolbar-expanded-changed", { detail: true })));
  await expect(page.getByTestId("toolbar-bar")).toBeVisible();
  const perPass = await page.evaluate(() => {
    const n = 2000;
    const t0 = performance.now();
    for (let i = 0; i < n; i++) window.dispatchEvent(new Event("toolbar-hit-regions-changed"));
    return (performance.now() - t0) / n;
  });
  console.log(`hit regions in bar mode: ${(perPass * 1000).toFixed(1)} µs per pass (includes the mock send)`);
  expect(perPass).toBeLessThan(10);
});
