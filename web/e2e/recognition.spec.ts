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
  const problems = await openHarness(page, { recognition: true });
  await chooseTool(page, "draw");
  await roughRectangle(page, 400, 250, 300, 180);
  expect((await shapes(page)).map((s) => s.type)).toEqual(["draw"]);
  await expect.poll(async () => (await shapes(page)).map((s) => `${s.type}:${s.props.geo ?? ""}`), { timeout: 3000 }).toEqual(["geo:rectangle"]);
  await page.screenshot({ path: "test-results/recognition-geo.png" });
  const [geo] = await shapes(page);
  expect(Math.abs((geo!.props.w as number) - 300)).toBeLessThan(12);
  await page.keyboard.press("Control+z");
  await expect.poll(async () => (await shapes(page)).map((s) => s.type)).toEqual(["draw"]);
  await page.screenshot({ path: "test-results/recognition-undo.png" });
  expect(problems).toEqual([]);
});

test("a second press within the second postpones recognition of the first stroke", async ({ page }) => {
  await openHarness(page, { recognition: true });
  await chooseTool(page, "draw");
  await roughRectangle(page, 200, 200, 240, 160);
  await page.waitForTimeout(500);
  await page.mouse.move(800, 300);
  await page.mouse.down();
  await page.waitForTimeout(1500);
  expect((await shapes(page)).map((s) => s.type)).toEqual(["draw", "draw"]);
  await page.mouse.move(820, 420, { steps: 10 });
  await page.mouse.up();
  // Released: a second later both strokes are recognised, the straight one as a line.
  await expect.poll(async () => (await shapes(page)).map((s) => s.type).sort(), { timeout: 3000 }).toEqual(["geo", "line"]);
});
