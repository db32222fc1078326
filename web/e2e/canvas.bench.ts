import { expect, test, type Page } from "@playwright/test";
import { editorReady, logLines, openCanvas, setLocal, shapeCount } from "./canvas-mock";

// Figures for the canvas page in Chromium against the mock native side: how soon the pen takes
// its first stroke after the toolbar chooses it (with and without the idle pre-mount), the frame
// times of fast strokes from the page's own diagnostics, and the page's memory after many strokes
// and after a clear. They are printed, not asserted.

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

async function quickStroke(page: Page, y: number) {
  await page.mouse.move(200, y);
  await page.mouse.down();
  await page.mouse.move(260, y + 10, { steps: 2 });
  await page.mouse.up();
}

async function firstStrokeMs(page: Page, support: boolean): Promise<number> {
  await openCanvas(page, { toolbar: { tool: null }, local: { "powerpoint.support": support, "toolbar.smartShapeEnabled": false } });
  await page.waitForTimeout(1500); // past the first idle moment
  if (support) await expect(page.getByTestId("canvas-editor")).toHaveAttribute("data-paused", "true");
  const start = Date.now();
  await setLocal(page, "toolbar", { tool: "draw", toolStyles: {} });
  for (let i = 0; Date.now() - start < 10_000; i++) {
    await quickStroke(page, 200 + (i % 20) * 12);
    if ((await shapeCount(page)) > 0) return Date.now() - start;
  }
  throw new Error("no stroke was accepted within 10 s");
}

test("time from choosing the pen to the first accepted stroke, with and without the idle pre-mount", async ({ browser }) => {
  test.setTimeout(240_000);
  const figures: Record<string, number[]> = { premounted: [], cold: [] };
  for (let i = 0; i < 5; i++) {
    for (const support of [true, false]) {
      const context = await browser.newContext();
      figures[support ? "premounted" : "cold"]!.push(await firstStrokeMs(await context.newPage(), support));
      await context.close();
    }
  }
  console.log(`figure first accepted stroke after the pen is chosen: pre-mounted median ${median(figures.premounted!)} ms ${JSON.stringify(figures.premounted)}, cold median ${median(figures.cold!)} ms ${JSON.stringify(figures.cold)} (n=5 each, mock bridge)`);
});

test("p95 frame time of fast strokes from the page's sample lines", async ({ page }) => {
  test.setTimeout(120_000);
  await openCanvas(page, { local: { "toolbar.smartShapeEnabled": false } });
  await editorReady(page);
  for (let i = 0; i < 20; i++) {
    await page.mouse.move(100, 100 + i * 25);
    await page.mouse.down();
    await page.mouse.move(1100, 140 + i * 25, { steps: 40 });
    await page.mouse.up();
  }
  await setLocal(page, "toolbar", { tool: null });
  await expect.poll(() => logLines(page, "[brush] exit ")).toHaveLength(1);
  const samples = (await logLines(page, "[brush] sample ")).map((l) => JSON.parse(l.slice("[brush] sample ".length)) as { p95Ms: number; frames: number; maxFrameMs: number; slowFrames: number });
  expect(samples.length).toBeGreaterThan(0);
  console.log(`figure fast strokes: ${samples.map((s) => `p95 ${s.p95Ms} ms over ${s.frames} frames (max ${s.maxFrameMs} ms, ${s.slowFrames} slow)`).join("; ")}`);
});

test("page memory after 1,000 strokes and after a clear", async ({ page }) => {
  test.setTimeout(600_000);
  await openCanvas(page, { local: { "toolbar.smartShapeEnabled": false } });
  await editorReady(page);
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return ((await cdp.send("Runtime.getHeapUsage")) as { usedSize: number }).usedSize / 2 ** 20;
  };
  const empty = await heap();
  for (let i = 0; i < 1000; i++) {
    const x = 100 + (i % 40) * 25;
    const y = 100 + Math.floor(i / 40) * 20;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 20, y + 12, { steps: 3 });
    await page.mouse.up();
  }
  await expect.poll(() => shapeCount(page), { timeout: 30_000 }).toBe(1000);
  const full = await heap();
  await page.evaluate(() => (window as unknown as { __tamberloMockBridge: { emit(e: string, p: unknown): void } }).__tamberloMockBridge.emit("canvas-clear-requested", { exitBrush: false }));
  await expect.poll(() => shapeCount(page)).toBe(0);
  const cleared = await heap();
  console.log(`figure JS heap: empty ${empty.toFixed(1)} MiB, after 1,000 strokes ${full.toFixed(1)} MiB, after the clear ${cleared.toFixed(1)} MiB (the undo history keeps the cleared strokes)`);
});
