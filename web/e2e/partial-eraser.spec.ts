import { expect, test, type Page } from "@playwright/test";
import { openHarness, shapes } from "./drawing-harness";

test.use({ viewport: { width: 1280, height: 800 } });

type Harness = { __harness: { editor: { createShape(s: unknown): void; setCurrentTool(t: string): void; getCurrentPageShapes(): Array<{ id: string }>; getSvgString(ids: string[]): Promise<{ svg: string } | undefined> } } };

async function filledRectangle(page: Page, text = "") {
  await page.evaluate((text) => {
    const { editor } = (window as unknown as Harness).__harness;
    editor.createShape({ type: "geo", x: 400, y: 250, props: { geo: "rectangle", w: 300, h: 200, fill: "solid", color: "blue", text } });
    editor.setCurrentTool("partial-eraser");
  }, text);
}

async function rub(page: Page, from: [number, number], to: [number, number], steps = 20) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps });
  await page.mouse.up();
}

test("the partial eraser across a filled rectangle leaves a gap that the export carries", async ({ page }) => {
  const problems = await openHarness(page);
  await filledRectangle(page);
  await rub(page, [550, 200], [550, 500]);
  const [rect] = await shapes(page);
  const mask = rect!.meta.inkEraserMask as Array<{ points: unknown[]; roundedRect?: unknown }>;
  expect(mask).toHaveLength(1);
  expect(mask[0]!.roundedRect).toBeDefined();
  await page.screenshot({ path: "test-results/partial-eraser-gap.png" });
  // The shape is drawn through a mask with the eraser's footprint cut out of it.
  await expect(page.locator('mask[id^="tb-ink-mask-"] polygon[fill="black"]')).toHaveCount(1);
  const svg = await page.evaluate(async () => {
    const { editor } = (window as unknown as Harness).__harness;
    return (await editor.getSvgString(editor.getCurrentPageShapes().map((s) => s.id)))?.svg ?? "";
  });
  expect(svg).toMatch(/<mask[^>]*id="tb-ink-mask-[^"]*-export"/);
  expect(problems).toEqual([]);
});

test("erasing all of a rectangle deletes it, but one with a label is only masked", async ({ page }) => {
  // Some forty strokes of the real mouse, each move waiting for a frame: more than the default
  // half minute on a busy machine at twenty moves a stroke. The eraser sweeps the segment between
  // two samples, so five moves a stroke cover the same band.
  test.setTimeout(120_000);
  await openHarness(page);
  for (const text of ["", "keep me"]) {
    await filledRectangle(page, text);
    for (let x = 390; x <= 710; x += 20) await rub(page, [x, 220], [x, 480], 5);
    const left = await shapes(page);
    if (text) {
      expect(left).toHaveLength(1);
      expect((left[0]!.meta.inkEraserMask as unknown[]).length).toBeGreaterThan(0);
    } else {
      expect(left).toEqual([]);
    }
  }
});

test("a click in an erased gap selects nothing, and the actions bar's flip takes the gap to the mirrored side", async ({ page }) => {
  test.setTimeout(90_000);
  const problems = await openHarness(page);
  await filledRectangle(page);
  await rub(page, [470, 200], [470, 500]);
  await page.evaluate(() => (window as unknown as Harness).__harness.editor.setCurrentTool("select"));
  const selected = () => page.evaluate(() => (window as unknown as { __harness: { editor: { getSelectedShapeIds(): string[] } } }).__harness.editor.getSelectedShapeIds());
  await page.mouse.click(470, 350);
  expect(await selected()).toEqual([]);
  await page.mouse.click(620, 350);
  expect(await selected()).toHaveLength(1);
  await page.getByTestId("shape-action-flipHorizontal").click();
  await page.mouse.click(1000, 700);
  await page.screenshot({ path: "test-results/partial-eraser-flipped.png" });
  // The rectangle spans 400 to 700: the gap at 470 is now at 630, and 470 is solid again.
  await page.mouse.click(630, 350);
  expect(await selected()).toEqual([]);
  await page.mouse.click(470, 350);
  expect(await selected()).toHaveLength(1);
  expect(problems).toEqual([]);
});
