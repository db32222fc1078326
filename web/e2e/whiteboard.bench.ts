import { expect, test } from "@playwright/test";
import { boardReady, onEditor, openBoard, writtenFiles } from "./whiteboard-mock";

// Measurements, not checks: saving a 10-page board, switching to a page of 500 shapes, and the
// heap of a 100-page board. The figures are printed for the report.

test.use({ viewport: { width: 1000, height: 562 } });

// Ink on every page: a few free-hand strokes and boxes.
const FILL = `(e, pages, perPage) => {
  for (let p = 0; p < pages; p++) {
    if (p > 0) e.createPage({ name: String(p + 1) });
    const page = e.getPages()[p];
    const shapes = [];
    for (let i = 0; i < perPage; i++) {
      const x = 40 + (i % 25) * 36, y = 60 + Math.floor(i / 25) * 24;
      shapes.push(i % 2
        ? { type: "geo", parentId: page.id, x, y, props: { w: 30, h: 18 } }
        : { type: "draw", parentId: page.id, x, y, props: { segments: [{ type: "free", points: Array.from({ length: 20 }, (_, k) => ({ x: k * 1.5, y: Math.sin(k / 3) * 8, z: 0.5 })) }], isComplete: true } });
    }
    e.createShapes(shapes);
  }
  e.setCurrentPage(e.getPages()[0].id);
}`;

test("whiteboard figures: a 10-page save, a switch to a 500-shape page, the heap with 100 pages", async ({ page }) => {
  test.setTimeout(300_000);
  await openBoard(page, { local: { "whiteboard.background": "pattern_tianzige_4x8", toolbar: { tool: "select", toolStyles: {} } } });
  await boardReady(page);

  await onEditor(page, `(e) => (${FILL})(e, 10, 40)`);
  const saves: number[] = [];
  for (let run = 0; run < 3; run++) {
    const before = Object.keys(await writtenFiles(page)).length;
    const started = Date.now();
    await page.getByTestId("whiteboard-save").click();
    await expect.poll(async () => Object.keys(await writtenFiles(page)).length, { timeout: 120_000, intervals: [50] }).toBe(before + 10);
    saves.push(Date.now() - started);
    await page.waitForTimeout(1_100);
  }

  await onEditor(page, `(e) => { for (const p of e.getPages()) e.deletePage(p.id); }`);
  await onEditor(page, `(e) => (${FILL})(e, 2, 500)`);
  const switches = (await page.evaluate(async () => {
    const e = (window as unknown as { __whiteboard: { editor: { getPages(): { id: string }[]; setCurrentPage(id: string): void } } }).__whiteboard.editor;
    const [a, b] = e.getPages();
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const out: number[] = [];
    for (let i = 0; i < 10; i++) {
      const t0 = performance.now();
      e.setCurrentPage((i % 2 ? a : b)!.id);
      await frames();
      out.push(performance.now() - t0);
    }
    return out;
  })) as number[];

  const heap = () => page.evaluate(() => (performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize);
  await onEditor(page, `(e) => { for (const p of e.getPages().slice(1)) e.deletePage(p.id); e.deleteShapes([...e.getCurrentPageShapeIds()]); }`);
  const empty = await heap();
  await onEditor(page, `(e) => (${FILL})(e, 100, 20)`);
  await page.waitForTimeout(500);
  const full = await heap();
  const median = (xs: number[]) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)]!;
  console.log(
    `whiteboard bench: save of 10 pages ${saves.join(", ")} ms (median ${median(saves)}); switch to/from a 500-shape page, two frames: median ${median(switches).toFixed(1)} ms, max ${Math.max(...switches).toFixed(1)} ms; heap empty ${(empty / 2 ** 20).toFixed(1)} MiB, 100 pages of 20 shapes ${(full / 2 ** 20).toFixed(1)} MiB`,
  );
  expect(await onEditor<number>(page, "(e) => e.getPages().length")).toBe(100);
});
