import { expect, test, type Page } from "@playwright/test";
import { editorReady, openCanvas, payloadsOf } from "./canvas-mock";
import { chooseTool, openHarness } from "./drawing-harness";
import { keptPoints, sendStroke, strokePath, strokePoints, type EditorRoot, type PointerKind } from "./pointer-input";
import { boardReady, openBoard } from "./whiteboard-mock";

// Moves sent faster than the page takes them arrive coalesced, several in one event: a stroke
// keeps every one of them, whatever the pointer, in each editor of the program.

const MOVES = 40;

const editors: Record<string, { root: EditorRoot; open(page: Page): Promise<string[]> }> = {
  "the canvas page": {
    root: "__canvas",
    async open(page) {
      const problems = await openCanvas(page, { local: { "toolbar.smartShapeEnabled": false } });
      await editorReady(page);
      return problems;
    },
  },
  "the tutorial's try-out on the canvas": {
    root: "__trialCanvas",
    async open(page) {
      const trial = { sessionId: 3, requestId: 1, tool: "draw", geo: null, background: null, style: { smartShapeEnabled: false } };
      const problems = await openCanvas(page, { answers: { onboarding_trial_state: { value: trial } } });
      // The try-out has taken its tool once it says it is ready.
      await expect.poll(() => payloadsOf(page, "onboarding_trial_ready")).toEqual([{ sessionId: 3, requestId: 1 }]);
      return problems;
    },
  },
  "the whiteboard's try-out": {
    root: "__whiteboard",
    async open(page) {
      const trial = { sessionId: 7, requestId: 1, tool: "whiteboard", geo: null, background: null, style: null };
      const problems = await openBoard(page, { trial, local: { "toolbar.smartShapeEnabled": false } });
      await boardReady(page);
      return problems;
    },
  },
  "the whiteboard": {
    root: "__whiteboard",
    async open(page) {
      const problems = await openBoard(page, { local: { "toolbar.smartShapeEnabled": false } });
      await boardReady(page);
      return problems;
    },
  },
  "the drawing kit's own editor": {
    root: "__harness",
    async open(page) {
      const problems = await openHarness(page);
      await chooseTool(page, "draw");
      return problems;
    },
  },
};

for (const [name, editor] of Object.entries(editors)) {
  for (const kind of ["mouse", "pen", "touch"] as PointerKind[]) {
    test(`${name} keeps every one of ${MOVES} coalesced ${kind} moves in the stroke`, async ({ page }) => {
      const problems = await editor.open(page);
      await page.evaluate(() => {
        const w = window as unknown as { __moveEvents: number };
        w.__moveEvents = 0;
        document.addEventListener("pointermove", () => w.__moveEvents++, { capture: true });
      });
      await sendStroke(page, kind, [200, 300], strokePath(MOVES));
      // The start point and each move.
      await expect.poll(() => keptPoints(page, editor.root)).toBe(MOVES + 1);
      // The browser did coalesce them; else this proves nothing.
      expect(await page.evaluate(() => (window as unknown as { __moveEvents: number }).__moveEvents)).toBeLessThan(MOVES);
      expect(problems).toEqual([]);
    });
  }
}

// A thousand pen moves sent at once keep the page busy past the pen's long press: the stroke still
// keeps every move, each with the pressure the pen had there.
test("the canvas page keeps every one of 1,000 pen moves sent in one burst, each with its own pressure", async ({ page }) => {
  const BURST = 1000;
  const problems = await editors["the canvas page"]!.open(page);
  const path = strokePath(BURST);
  // Steps whose 1.25 times (what the kit keeps, to two places) come out even in single precision.
  const pressure = (move: number) => 0.08 * (1 + (move % 10));
  await sendStroke(page, "pen", [200, 300], path, BURST, pressure);
  const want = path.map(([x, y], i) => `${x},${y},${(pressure(i) * 1.25).toFixed(2)}`);
  await expect.poll(async () => (await strokePoints(page, "__canvas")).length).toBeGreaterThanOrEqual(BURST);
  const kept = new Set((await strokePoints(page, "__canvas")).map((p) => `${Math.round(p.x)},${Math.round(p.y)},${p.z.toFixed(2)}`));
  expect(want.filter((w) => !kept.has(w))).toEqual([]);
  expect(problems).toEqual([]);
});
