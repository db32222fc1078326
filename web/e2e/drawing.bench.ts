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

// A measurement, not a check: the partial eraser's work per animation frame (testing the swept
// segments against every candidate and extending the touched shapes' masks) with 200 shapes on
// the page, timed around the tool's own flush.
test("partial eraser flush time per frame with 200 shapes on the page", async ({ page }) => {
  test.setTimeout(180_000);
  await openHarness(page);
  await page.evaluate(() => {
    type Editor = {
      createShapes(s: unknown[]): void;
      setCurrentTool(t: string): void;
      getStateDescendant(path: string): Record<string, unknown> | undefined;
    };
    const editor = (window as unknown as { __harness: { editor: Editor } }).__harness.editor;
    const wave = Array.from({ length: 40 }, (_, k) => ({ x: k, y: 20 + 15 * Math.sin(k / 4), z: 0.5 }));
    const shapes = Array.from({ length: 200 }, (_, i) => {
      const x = 80 + (i % 20) * 58;
      const y = 60 + Math.floor(i / 20) * 70;
      switch (i % 4) {
        case 0:
          return { type: "geo", x, y, props: { geo: "rectangle", w: 44, h: 50, fill: "solid" } };
        case 1:
          return { type: "geo", x, y, props: { geo: "ellipse", w: 44, h: 50 } };
        case 2:
          return { type: "draw", x, y, props: { segments: [{ type: "free", points: wave }], isComplete: true } };
        default:
          return { type: "arrow", x, y, props: { start: { x: 0, y: 0 }, end: { x: 40, y: 45 } } };
      }
    });
    editor.createShapes(shapes);
    editor.setCurrentTool("partial-eraser");
    const erasing = editor.getStateDescendant("partial-eraser.erasing")!;
    const flush = erasing.flush as () => void;
    const w = window as unknown as { __flushMs: number[] };
    w.__flushMs = [];
    erasing.flush = function (this: unknown) {
      const started = performance.now();
      flush.call(this);
      w.__flushMs.push(performance.now() - started);
    };
  });
  // Back and forth across the whole grid, as a user rubbing out a wide area.
  await page.mouse.move(90, 80);
  await page.mouse.down();
  for (let pass = 0; pass < 6; pass++) await page.mouse.move(pass % 2 ? 90 : 1230, 80 + pass * 110, { steps: 80 });
  await page.mouse.up();
  const flushMs = await page.evaluate(() => (window as unknown as { __flushMs: number[] }).__flushMs);
  const masked = (await shapes(page)).filter((s) => Array.isArray(s.meta.inkEraserMask)).length;
  const sorted = [...flushMs].sort((a, b) => a - b);
  const pick = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  const report = {
    shapes: 200,
    flushes: flushMs.length,
    meanMs: +(flushMs.reduce((a, b) => a + b, 0) / flushMs.length).toFixed(3),
    p50Ms: +pick(0.5).toFixed(3),
    p95Ms: +pick(0.95).toFixed(3),
    maxMs: +sorted[sorted.length - 1]!.toFixed(3),
    maskedShapes: masked,
  };
  console.log(`partial-eraser flush time: ${JSON.stringify(report)}`);
  test.info().annotations.push({ type: "flush-time", description: JSON.stringify(report) });
  expect(flushMs.length).toBeGreaterThan(10);
  expect(masked).toBeGreaterThan(0);
});
