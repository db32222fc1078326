import { expect, test } from "@playwright/test";
import { answer, editorReady, emitToCanvas, onSlide, openCanvas, payloadsOf, shapeCount } from "./canvas-mock";

// Figures for a slide's ink in Chromium against the mock native side, without Wine's transport:
// how soon a stored slide of about 1 MB is ready, and how long a cached one takes to bind. They
// are printed, not asserted; the test checks only that the ink arrived.

const STROKES = 220;

test("readyMs of a stored 1 MB slide and bindMs of the same slide from the cache", async ({ page }) => {
  test.setTimeout(90_000);
  // The page's own line carries the read's parts (transport, parse, decode).
  const loads: string[] = [];
  page.on("console", (m) => {
    if (m.text().startsWith("powerpoint.ink_load")) loads.push(m.text());
  });
  await openCanvas(page, { toolbar: { tool: "draw" }, local: { "powerpoint.autoSaveInk": true, "toolbar.smartShapeEnabled": false } });
  await editorReady(page);
  // The stored text of a slide, made by this page's own editor so that it fits its schema.
  const bytes = await page.evaluate(([strokes, fraction]) => {
    type Ed = { createShapes(s: unknown[]): void; deleteShapes(ids: string[]): void; getCurrentPageShapeIds(): Set<string>; store: { getStoreSnapshot(scope: string): { store: Record<string, { meta?: Record<string, unknown> }> } } };
    const editor = (window as unknown as { __canvas: { editor: Ed } }).__canvas.editor;
    const shapes = [];
    for (let s = 0; s < strokes; s++) {
      const points = Array.from({ length: 120 }, (_, i) => ({ x: i * 3.25 + s * 0.5, y: Math.sin(i / 7 + s) * 40 + s * 1.5, z: 0.5 }));
      shapes.push({ type: "draw", x: 40, y: 40, props: { segments: [{ type: "free", points }], isComplete: true } });
    }
    editor.createShapes(shapes);
    // Laid out for this canvas, as the page itself stores a slide.
    const snapshot = editor.store.getStoreSnapshot("document");
    const doc = snapshot.store["document:document"]!;
    doc.meta = { ...doc.meta, powerpointCanvasViewport: { width: window.innerWidth * fraction.width, height: window.innerHeight * fraction.height } };
    const data = JSON.stringify({ version: 1, snapshot });
    editor.deleteShapes([...editor.getCurrentPageShapeIds()]);
    (window as unknown as { __canvasAnswers: Record<string, unknown> }).__canvasAnswers.powerpoint_read_annotations = { value: { data, legacyAllowed: false } };
    return data.length;
  }, [STROKES, onSlide.canvasViewport] as const);
  expect(bytes).toBeGreaterThan(900_000);
  for (const cmd of ["powerpoint_list_annotations"]) await answer(page, cmd, [onSlide.slideId]);
  for (const cmd of ["powerpoint_canvas_ready", "powerpoint_page_ready", "powerpoint_set_capture_hint", "powerpoint_write_annotations"]) await answer(page, cmd, true);

  const state = { ...onSlide, persistent: true, annotateOnEntry: true };
  await emitToCanvas(page, "powerpoint-state", state);
  await expect.poll(() => shapeCount(page), { timeout: 30_000 }).toBe(STROKES);
  await expect.poll(async () => (await payloadsOf(page, "powerpoint_page_ready")).length).toBe(1);
  const stored = (await payloadsOf(page, "powerpoint_page_ready"))[0]!.timing as Record<string, number>;
  expect(stored).toMatchObject({ source: "file" });

  // The next slide, then back: the slide comes from the page's cache.
  await emitToCanvas(page, "powerpoint-state", { ...state, revision: 4, slideId: 257, pageEpoch: 3 });
  await expect.poll(() => shapeCount(page)).toBe(0);
  await page.waitForTimeout(400);
  const rewrites = (await payloadsOf(page, "powerpoint_write_annotations")).length;
  await emitToCanvas(page, "powerpoint-state", { ...state, revision: 5, slideId: 256, pageEpoch: 4 });
  expect(await shapeCount(page)).toBe(STROKES);
  await expect.poll(async () => (await payloadsOf(page, "powerpoint_canvas_ready")).filter((p) => p.pageEpoch === 4).length).toBe(1);
  const cached = (await payloadsOf(page, "powerpoint_canvas_ready")).find((p) => p.pageEpoch === 4)!.timing as Record<string, number>;
  console.log(
    `figure stored slide of ${bytes} bytes in Chromium: readyMs=${stored.readyMs} readMs=${stored.readMs} mergeMs=${stored.mergeMs} restoreMs=${stored.restoreMs}; ` +
      `cached: bindMs=${cached.bindMs}; files rewritten on turning away unchanged: ${rewrites}`,
  );
  console.log(`figure read parts: ${loads[0]}`);
});
