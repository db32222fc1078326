import { expect, test } from "@playwright/test";
import { chooseTool, openHarness, shapes } from "./drawing-harness";

test.use({ viewport: { width: 1280, height: 800 } });

// A measurement, not a check: it reports the frame times while the mouse draws a long curved
// arrow, and only asserts that the arrow was drawn and frames were seen.
test("frame time while drawing a curved arrow", async ({ page }) => {
  test.setTimeout(180_000);
  await openHarness(page);
  await chooseTool(page, "curvedArrow");
  await page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __recording: boolean };
    w.__frames = [];
    w.__recording = true;
    let last = performance.now();
    const tick = (now: number) => {
      w.__frames.push(now - last);
      last = now;
      if (w.__recording) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const cx = 640;
  const cy = 400;
  await page.mouse.move(cx + 40, cy);
  await page.mouse.down();
  const moves = 600;
  const started = Date.now();
  for (let i = 1; i <= moves; i++) {
    const t = i / 40;
    const r = 40 + i * 0.5;
    await page.mouse.move(cx + r * Math.cos(t), cy + r * Math.sin(t) * 0.8);
  }
  const dragMs = Date.now() - started;
  const frames = await page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __recording: boolean };
    w.__recording = false;
    return w.__frames.slice(1);
  });
  await page.mouse.up();
  const sorted = [...frames].sort((a, b) => a - b);
  const pick = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  const mean = frames.reduce((a, b) => a + b, 0) / frames.length;
  const body = (await shapes(page)).find((s) => s.meta.curvedArrowBody === true)!;
  const report = {
    moves,
    dragMs,
    frames: frames.length,
    meanMs: +mean.toFixed(2),
    p50Ms: +pick(0.5).toFixed(2),
    p95Ms: +pick(0.95).toFixed(2),
    maxMs: +sorted[sorted.length - 1]!.toFixed(2),
    // Where the long frames fall (frame index: milliseconds).
    over20Ms: frames.flatMap((f, i) => (f > 20 ? [`${i}:${f.toFixed(0)}`] : [])),
    bodyPoints: Object.keys(body.props.points as object).length,
  };
  console.log(`curved-arrow frame time: ${JSON.stringify(report)}`);
  test.info().annotations.push({ type: "frame-time", description: JSON.stringify(report) });
  expect(frames.length).toBeGreaterThan(10);
  expect(report.bodyPoints).toBeGreaterThan(100);
});
