import { expect, test } from "@playwright/test";
import { chooseTool, openHarness, shapes } from "./drawing-harness";

test.use({ viewport: { width: 1280, height: 800 } });

/** A rough rectangle with the real mouse: four sides with a wobble, ending past the start. */
async function roughRectangle(page: import("@playwright/test").Page, x: number, y: number, w: number, h: number) {
  const corners: Array<[number, number]> = [[x + w, y + 2], [x + w - 3, y + h], [x + 2, y + h - 2], [x, y + 6], [x + 20, y + 1]];
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (const [cx, cy] of corners) await page.mouse.move(cx, cy, { steps: 14 });
  await page.mouse.up();
}

test("a rough rectangle drawn with the pen becomes a geo rectangle after about a second, and undo brings the ink back", async ({ page }) => {
  // The page's clock stands still from the stroke on: the recognition delay passes as the case moves it.
  await page.clock.install();
  const problems = await openHarness(page, { recognition: true });
  await chooseTool(page, "draw");
  await page.clock.pauseAt(Date.now() + 60_000);
  await roughRectangle(page, 400, 250, 300, 180);
  await page.clock.runFor(900);
  expect((await shapes(page)).map((s) => s.type)).toEqual(["draw"]);
  await page.clock.runFor(200);
  await expect.poll(async () => (await shapes(page)).map((s) => `${s.type}:${s.props.geo ?? ""}`)).toEqual(["geo:rectangle"]);
  await page.clock.resume();
  await page.screenshot({ path: "test-results/recognition-geo.png" });
  const [geo] = await shapes(page);
  expect(Math.abs((geo!.props.w as number) - 300)).toBeLessThan(12);
  await page.keyboard.press("Control+z");
  await expect.poll(async () => (await shapes(page)).map((s) => s.type)).toEqual(["draw"]);
  await page.screenshot({ path: "test-results/recognition-undo.png" });
  expect(problems).toEqual([]);
});

test("a second press within the second postpones recognition of the first stroke", async ({ page }) => {
  // The page's clock stands still from the first stroke: the recognition delay passes only as the case moves it.
  await page.clock.install();
  await openHarness(page, { recognition: true });
  await chooseTool(page, "draw");
  await page.clock.pauseAt(Date.now() + 60_000);
  await roughRectangle(page, 200, 200, 240, 160);
  await page.clock.runFor(500);
  await page.mouse.move(800, 300);
  await page.mouse.down();
  await page.clock.runFor(1500);
  expect((await shapes(page)).map((s) => s.type)).toEqual(["draw", "draw"]);
  await page.mouse.move(820, 420, { steps: 10 });
  await page.mouse.up();
  await page.clock.resume();
  // Released: a second later both strokes are recognised, the straight one as a line.
  await expect.poll(async () => (await shapes(page)).map((s) => s.type).sort(), { timeout: 3000 }).toEqual(["geo", "line"]);
});

/** A written word: a few loops from left to right with the pen. */
async function writeWord(page: import("@playwright/test").Page, x: number, y: number) {
  await page.mouse.move(x, y + 20);
  await page.mouse.down();
  for (let i = 1; i <= 60; i++) {
    const t = i / 6;
    await page.mouse.move(x + t * 14 + 8 * Math.cos(t * 2.2), y + 20 + 16 * Math.sin(t * 2.2));
  }
  await page.mouse.up();
}

async function zigzagOver(page: import("@playwright/test").Page, x: number, y: number, w: number, h: number) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 9; i++) await page.mouse.move(i % 2 ? x + w : x, y + (h * i) / 9, { steps: 10 });
  await page.mouse.up();
}

test("a zigzag over a written word erases both after half a second, and an undo within it cancels that", async ({ page }) => {
  await page.clock.install();
  const problems = await openHarness(page, { scribble: true });
  await chooseTool(page, "draw");
  await writeWord(page, 400, 300);
  expect(await shapes(page)).toHaveLength(1);
  // The page's clock stands still, so the erase waits for the case however slow the machine, and
  // the undo comes within the half second.
  await page.clock.pauseAt(Date.now() + 60_000);
  await zigzagOver(page, 390, 290, 170, 60);
  expect(await shapes(page)).toHaveLength(2);
  await page.clock.runFor(600);
  await expect.poll(async () => (await shapes(page)).length).toBe(0);

  await writeWord(page, 400, 500);
  await zigzagOver(page, 390, 490, 170, 60);
  await page.keyboard.press("Control+z");
  await page.clock.runFor(1200);
  // The undo took the zigzag back; the word stays.
  expect(await shapes(page)).toHaveLength(1);
  expect(problems).toEqual([]);
});
