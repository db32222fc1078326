import { expect, test, type Page } from "@playwright/test";
import { answer, editorReady, emitToCanvas, onSlide, openCanvas, payloadsOf, stroke } from "./canvas-mock";

// A turn of the slide show while the slide turned away from is still loading its stored ink, on
// the canvas page against the mock native side. Slide A's read is held by the test and released
// only once slide B is ready; a sampler takes what each painted frame shows from the page's
// rendered shapes. A's ink is freehand ("draw") and B's is rectangles ("geo"), so a frame tells
// whose ink it shows.

const A = { slideId: 256, pageEpoch: 2, revision: 3 };
const B = { slideId: 257, pageEpoch: 3, revision: 4 };
const A_STROKES = 40;
const B_SHAPES = 2;

type Frame = { bReady: boolean; draw: number; geo: number };

async function storeSlides(page: Page) {
  await page.evaluate(
    ([a, b, strokes, shapes]) => {
      type Ed = {
        createShapes(s: unknown[]): void;
        deleteShapes(ids: string[]): void;
        getCurrentPageShapeIds(): Set<string>;
        store: { getStoreSnapshot(scope: string): unknown };
      };
      const w = window as unknown as {
        __canvas: { editor: Ed };
        __canvasAnswers: Record<string, unknown>;
        __releaseA: () => void;
        __aReads: number;
      };
      const editor = w.__canvas.editor;
      const textOf = (make: () => void) => {
        make();
        const text = JSON.stringify({ version: 1, snapshot: editor.store.getStoreSnapshot("document") });
        editor.deleteShapes([...editor.getCurrentPageShapeIds()]);
        return text;
      };
      const slideA = textOf(() =>
        editor.createShapes(
          Array.from({ length: strokes }, (_, s) => ({
            type: "draw",
            x: 80 + s * 6,
            y: 80,
            props: { segments: [{ type: "free", points: Array.from({ length: 30 }, (_, i) => ({ x: i * 4, y: (i % 5) * 6 + s, z: 0.5 })) }], isComplete: true },
          })),
        ),
      );
      const slideB = textOf(() => editor.createShapes(Array.from({ length: shapes }, (_, i) => ({ type: "geo", x: 120 + i * 160, y: 160, props: { w: 100, h: 80 } }))));
      let release: () => void = () => {};
      const held = new Promise<void>((r) => (release = r));
      w.__releaseA = release;
      w.__aReads = 0;
      w.__canvasAnswers.powerpoint_read_annotations = async (p: { slideId: number }) => {
        if (p.slideId === a) {
          w.__aReads += 1;
          await held;
          return { data: slideA, legacyAllowed: false };
        }
        return { data: p.slideId === b ? slideB : null, legacyAllowed: false };
      };
    },
    [A.slideId, B.slideId, A_STROKES, B_SHAPES] as const,
  );
}

/** Records, for every painted frame from now on, whether B was reported ready and which shapes the canvas shows. */
function startSampler(page: Page) {
  return page.evaluate((epoch) => {
    const w = window as unknown as { __frames: Frame[]; __tamberloMockBridge: { calls: Array<{ cmd: string; payload: Record<string, unknown> }> } };
    w.__frames = [];
    const sample = () => {
      const bReady = w.__tamberloMockBridge.calls.some((c) => c.cmd === "powerpoint_page_ready" && c.payload.pageEpoch === epoch);
      const shown = (type: string) => document.querySelectorAll(`.tl-shape:not(.tl-shape-background)[data-shape-type="${type}"]`).length;
      w.__frames.push({ bReady, draw: shown("draw"), geo: shown("geo") });
      requestAnimationFrame(sample);
    };
    requestAnimationFrame(sample);
  }, B.pageEpoch);
}

const frames = (page: Page) => page.evaluate(() => (window as unknown as { __frames: Frame[] }).__frames);

test.describe("a turn while the slide turned away from is still loading", () => {
  for (const { what, drawOnA } of [
    { what: "A was only looked at", drawOnA: false },
    { what: "the user drew on A before its ink came, so A's merge is written in the background", drawOnA: true },
  ]) {
    test(`${what}: once B is ready, no frame shows A's ink and B shows only its own`, async ({ page }) => {
      const problems = await openCanvas(page, { toolbar: { tool: "draw" }, local: { "powerpoint.autoSaveInk": true, "toolbar.smartShapeEnabled": false } });
      await editorReady(page);
      await storeSlides(page);
      for (const cmd of ["powerpoint_canvas_ready", "powerpoint_page_ready", "powerpoint_set_capture_hint", "powerpoint_write_annotations"]) await answer(page, cmd, true);
      await answer(page, "powerpoint_list_annotations", []);
      const show = { ...onSlide, persistent: true, annotateOnEntry: true };

      await emitToCanvas(page, "powerpoint-state", { ...show, ...A });
      await page.waitForFunction(() => (window as unknown as { __aReads: number }).__aReads === 1);
      if (drawOnA) await stroke(page, [700, 420], [900, 470]);
      await startSampler(page);
      await expect.poll(async () => (await frames(page)).length).toBeGreaterThan(0);
      // The sampler tells freehand ink when it is on the canvas: the user's stroke on A, if any.
      expect((await frames(page))[0]).toEqual({ bReady: false, draw: drawOnA ? 1 : 0, geo: 0 });
      await emitToCanvas(page, "powerpoint-state", { ...show, ...B });
      await expect.poll(async () => (await payloadsOf(page, "powerpoint_page_ready")).filter((p) => p.pageEpoch === B.pageEpoch).length).toBe(1);
      await expect.poll(async () => (await frames(page)).filter((f) => f.bReady).length).toBeGreaterThan(2);

      // A's read answers now, after the turn.
      await page.evaluate(() => (window as unknown as { __releaseA: () => void }).__releaseA());
      if (drawOnA) {
        // Its merge reaches the store: the stored strokes under the one drawn while they loaded.
        await expect.poll(async () => (await payloadsOf(page, "powerpoint_write_annotations")).filter((p) => p.slideId === A.slideId).length).toBe(1);
        const written = (await payloadsOf(page, "powerpoint_write_annotations")).find((p) => p.slideId === A.slideId)!;
        const store = (JSON.parse(String(written.data)) as { snapshot: { store: Record<string, { typeName: string }> } }).snapshot.store;
        expect(Object.values(store).filter((r) => r.typeName === "shape")).toHaveLength(A_STROKES + 1);
      }
      // Long enough for A's answer to have gone through the page: thirty painted frames more.
      const before = (await frames(page)).length;
      await expect.poll(async () => (await frames(page)).length, { timeout: 30_000 }).toBeGreaterThan(before + 30);

      // The frame in which B is reported ready may still be the old one; none after it.
      const seen = await frames(page);
      const afterReady = seen.slice(seen.findIndex((f) => f.bReady) + 1);
      expect(afterReady.length).toBeGreaterThan(30);
      expect(afterReady.filter((f) => f.draw > 0)).toEqual([]);
      expect(seen.at(-1)).toEqual({ bReady: true, draw: 0, geo: B_SHAPES });
      // A was never reported ready: its load ended with the turn, or only wrote.
      expect((await payloadsOf(page, "powerpoint_page_ready")).filter((p) => p.pageEpoch === A.pageEpoch)).toEqual([]);
      expect(problems).toEqual([]);
    });
  }
});
