import { expect, test } from "@playwright/test";
import { editorReady, openCanvas } from "./canvas-mock";
import { keptPoints, sendStroke, strokePath, type PointerKind } from "./pointer-input";

// A 1,000-point stroke sent as trusted input to the canvas page, per pointer kind: how many
// points the stroke kept and in how many move events the browser delivered them. Printed, not asserted.

const MOVES = 1000;
// Moves sent at once, then the next batch: about what a fast pen sends in one frame.
const BATCH = 8;

test("points a 1,000-move stroke keeps on the canvas page", async ({ browser }) => {
  test.setTimeout(240_000);
  const rows: string[] = [];
  for (const kind of ["mouse", "pen", "touch"] as PointerKind[]) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await openCanvas(page, { local: { "toolbar.smartShapeEnabled": false } });
    await editorReady(page);
    await page.evaluate(() => {
      const w = window as unknown as { __moveEvents: number };
      w.__moveEvents = 0;
      document.addEventListener("pointermove", () => w.__moveEvents++, { capture: true });
    });
    await sendStroke(page, kind, [200, 300], strokePath(MOVES), BATCH);
    // The stroke is done once the kit has marked its last shape complete.
    await expect
      .poll(() =>
        page.evaluate(() => {
          const editor = (window as unknown as { __canvas: { editor: { getCurrentPageShapes(): { type: string; props: { isComplete?: boolean } }[] } } }).__canvas.editor;
          const draws = editor.getCurrentPageShapes().filter((s) => s.type === "draw");
          return draws.length > 0 && draws.every((s) => s.props.isComplete);
        }),
      )
      .toBe(true);
    const kept = await keptPoints(page, "__canvas");
    const events = await page.evaluate(() => (window as unknown as { __moveEvents: number }).__moveEvents);
    rows.push(`${kind.padEnd(5)}  sent ${MOVES}  kept ${kept} (${((kept / (MOVES + 1)) * 100).toFixed(1)} % of start + moves)  move events ${events}`);
    await context.close();
  }
  console.log(`coalesced strokes on the canvas page (moves sent ${BATCH} at a time):\n${rows.join("\n")}`);
});
