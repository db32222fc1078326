import { expect, test } from "@playwright/test";
import { withSettingsMock } from "./settings-mock";

// A measurement, not a check: the quick-draw wheel's frames in Chromium. Every animation-frame
// callback is timed (the page's own work per frame) and so is the gap between frames, over ten
// draws of 9999 participants.

const TIME_FRAMES = `
  window.__work = []; window.__gaps = [];
  const raf = window.requestAnimationFrame.bind(window);
  let last = null;
  window.requestAnimationFrame = (cb) => raf((now) => {
    if (last !== null) window.__gaps.push(now - last);
    last = now;
    const t0 = performance.now();
    cb(now);
    // Layout and style of the changed items count too.
    document.body.getBoundingClientRect();
    window.__work.push(performance.now() - t0);
  });
  window.__resetFrames = () => { window.__work = []; window.__gaps = []; last = null; };
`;

test("longest frame of the quick-draw animation", async ({ page }) => {
  test.setTimeout(120_000);
  await withSettingsMock(page, { extra: TIME_FRAMES });
  await page.goto("/quick-draw");
  await page.getByTestId("count").fill("9999");
  const work: number[] = [];
  const gaps: number[] = [];
  const firsts: number[] = [];
  for (let i = 0; i < 10; i++) {
    await page.evaluate(() => (window as unknown as { __resetFrames: () => void }).__resetFrames());
    await page.getByRole("button", { name: i === 0 ? "Start draw" : "Draw again" }).click();
    await expect(page.getByTestId("result")).toBeAttached({ timeout: 5000 });
    const frames = await page.evaluate(() => {
      const w = window as unknown as { __work: number[]; __gaps: number[] };
      return { work: w.__work, gaps: w.__gaps };
    });
    // The first frame of a draw follows React's render of the drawing view: kept apart.
    firsts.push(frames.work[0] ?? 0);
    work.push(...frames.work.slice(1));
    gaps.push(...frames.gaps);
  }
  const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
  const p = (xs: number[], q: number) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))]!;
  console.log(
    `quick-draw frames=${work.length} work_ms max=${Math.max(...work).toFixed(2)} p95=${p(work, 0.95).toFixed(2)} median=${p(work, 0.5).toFixed(2)}; ` +
      `first_frame_work_ms max=${Math.max(...firsts).toFixed(2)} median=${p(firsts, 0.5).toFixed(2)}; frame_gap_ms max=${Math.max(...gaps).toFixed(2)} p95=${p(gaps, 0.95).toFixed(2)} median=${p(gaps, 0.5).toFixed(2)}`,
  );
  expect(work.length).toBeGreaterThan(0);
});
