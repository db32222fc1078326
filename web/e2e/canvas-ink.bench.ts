import { expect, test } from "@playwright/test";
import { answer, editorReady, emitToCanvas, onSlide, openCanvas, payloadsOf, shapeCount } from "./canvas-mock";

// Figures for a slide's ink in Chromium against the mock native side, without Wine's transport:
// how soon a stored slide of about 1 MB is ready after a turn (20 turns, each to a slide not yet
// in the page's cache), and how long a cached one takes to bind. They are printed, not asserted;
// the test checks only that the ink arrived.

const STROKES = 220;
const TURNS = 20;
// A turn that follows the last within this time is a rapid one, whose load is put off on purpose.
const PAST_RAPID_MS = 350;
const EMPTY_SLIDE = 900;

type Timing = Record<string, number>;

const median = (values: number[]) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2]! : (s[s.length / 2 - 1]! + s[s.length / 2]!) / 2;
};
/** Nearest rank: the smallest value at or above 95 % of them. */
const p95 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.ceil(values.length * 0.95) - 1]!;
const spread = (name: string, values: number[]) => `${name} median=${median(values)} p95=${p95(values)} min=${Math.min(...values)} max=${Math.max(...values)}`;

test("readyMs of a stored 1 MB slide over 20 turns, and bindMs of a slide from the cache", async ({ page }) => {
  test.setTimeout(180_000);
  // The page's own line carries the read's parts (transport, parse, decode).
  const loads: string[] = [];
  page.on("console", (m) => {
    if (m.text().startsWith("powerpoint.ink_load")) loads.push(m.text());
  });
  await openCanvas(page, { toolbar: { tool: "draw" }, local: { "powerpoint.autoSaveInk": true, "toolbar.smartShapeEnabled": false } });
  await editorReady(page);
  // The stored text of a slide, made by this page's own editor so that it fits its schema.
  const bytes = await page.evaluate(([strokes, fraction, empty]) => {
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
    // Every slide holds this ink but the empty one.
    (window as unknown as { __canvasAnswers: Record<string, unknown> }).__canvasAnswers.powerpoint_read_annotations = (p: { slideId: number }) => ({ data: p.slideId === empty ? null : data, legacyAllowed: false });
    return data.length;
  }, [STROKES, onSlide.canvasViewport, EMPTY_SLIDE] as const);
  expect(bytes).toBeGreaterThan(900_000);
  // No other slide is listed: nothing is prefetched, so every turn reads its slide itself.
  await answer(page, "powerpoint_list_annotations", []);
  for (const cmd of ["powerpoint_canvas_ready", "powerpoint_page_ready", "powerpoint_set_capture_hint", "powerpoint_write_annotations"]) await answer(page, cmd, true);

  const state = { ...onSlide, persistent: true, annotateOnEntry: true };
  const readyOf = async (pageEpoch: number) => {
    await expect.poll(async () => (await payloadsOf(page, "powerpoint_page_ready")).filter((p) => p.pageEpoch === pageEpoch).length, { timeout: 30_000 }).toBe(1);
    return (await payloadsOf(page, "powerpoint_page_ready")).find((p) => p.pageEpoch === pageEpoch)!.timing as Timing;
  };
  // Each series turns to slides the page has not read yet; the second with the page's CPU
  // slowed down four times, for a machine that other work keeps busy.
  const cdp = await page.context().newCDPSession(page);
  const series: Array<{ slowdown: number; stored: Timing[]; parts: Array<{ decodeMs?: number }> }> = [];
  let turn = 0;
  for (const slowdown of [1, 4]) {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
    const stored: Timing[] = [];
    const loadsBefore = loads.length;
    for (let i = 0; i < TURNS; i++, turn++) {
      const pageEpoch = 10 + turn;
      await emitToCanvas(page, "powerpoint-state", { ...state, revision: 10 + turn, slideId: 300 + turn, pageEpoch });
      const timing = await readyOf(pageEpoch);
      expect(await shapeCount(page)).toBe(STROKES);
      expect(timing).toMatchObject({ source: "file" });
      stored.push(timing);
      await page.waitForTimeout(PAST_RAPID_MS);
    }
    const parts = loads.slice(loadsBefore, loadsBefore + TURNS).map((l) => (JSON.parse(l.slice(l.indexOf("{"))) as { info?: { decodeMs?: number } }).info ?? {});
    series.push({ slowdown, stored, parts });
  }
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });

  // An empty slide, then back: the slide comes from the page's cache.
  const last = 300 + turn - 1;
  await emitToCanvas(page, "powerpoint-state", { ...state, revision: 100, slideId: EMPTY_SLIDE, pageEpoch: 100 });
  await readyOf(100);
  expect(await shapeCount(page)).toBe(0);
  await page.waitForTimeout(PAST_RAPID_MS);
  const rewrites = (await payloadsOf(page, "powerpoint_write_annotations")).length;
  await emitToCanvas(page, "powerpoint-state", { ...state, revision: 101, slideId: last, pageEpoch: 101 });
  await expect.poll(() => shapeCount(page)).toBe(STROKES);
  await expect.poll(async () => (await payloadsOf(page, "powerpoint_canvas_ready")).filter((p) => p.pageEpoch === 101).length).toBe(1);
  const cached = (await payloadsOf(page, "powerpoint_canvas_ready")).find((p) => p.pageEpoch === 101)!.timing as Timing;

  for (const { slowdown, stored, parts } of series) {
    const at = `CPU x${slowdown}`;
    console.log(`figure ${at}: stored slide of ${bytes} bytes in Chromium over ${TURNS} turns: ${spread("readyMs", stored.map((t) => t.readyMs!))}`);
    console.log(`figure ${at}: its parts: ${spread("readMs", stored.map((t) => t.readMs!))}; ${spread("decodeMs", parts.map((p) => Math.round(p.decodeMs ?? 0)))}; ${spread("mergeMs", stored.map((t) => t.mergeMs!))}; ${spread("restoreMs", stored.map((t) => t.restoreMs!))}`);
    console.log(`figure ${at}: first turn: ${JSON.stringify(stored[0])}`);
  }
  console.log(`figure cached: bindMs=${cached.bindMs}; files rewritten on turning away unchanged: ${rewrites}`);
});
