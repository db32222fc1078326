import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test, type Page } from "@playwright/test";
import { chooseTool, drag, openHarness, shapes, type ShapeRow } from "./drawing-harness";

test.use({ viewport: { width: 1280, height: 800 } });

const near = (value: unknown, expected: number) => expect(Math.abs((value as number) - expected)).toBeLessThan(0.01);
const topLevel = (rows: ShapeRow[]) => rows.filter((s) => s.parentId.startsWith("page:"));

const drawWidth = (page: Page) =>
  page.evaluate(() => (window as never as { __harness: { state(): { toolStyles: Record<string, { drawWidth?: unknown }> } } }).__harness.state().toolStyles.draw?.drawWidth ?? null);

async function selectAt(page: Page, x: number, y: number) {
  await chooseTool(page, "select");
  await page.mouse.click(x, y);
}

test.describe("the box tools", () => {
  const cases = [
    // tool, drag from, to, type, what it is, box
    ["center-square", [400, 300], [430, 340], "geo", "rectangle", [360, 260, 80, 80]],
    ["center-circle", [400, 300], [430, 340], "geo", "ellipse", [350, 250, 100, 100]],
    ["center-ellipse", [400, 300], [460, 340], "geo", "ellipse", [340, 260, 120, 80]],
    ["cuboid", [400, 300], [520, 460], "math-solid", "cuboid", [400, 300, 120, 160]],
    ["cylinder", [520, 460], [400, 300], "math-solid", "cylinder", [400, 300, 120, 160]],
    ["cone", [400, 460], [520, 300], "math-solid", "cone", [400, 300, 120, 160]],
    // Up and to the left: a square that ends at the press point.
    ["sphere", [500, 400], [420, 350], "math-solid", "sphere", [420, 320, 80, 80]],
  ] as const;

  for (const [tool, from, to, type, what, [x, y, w, h]] of cases) {
    test(`${tool} dragged from ${from} to ${to} creates a ${what} at ${x},${y} of ${w} × ${h}`, async ({ page }) => {
      const problems = await openHarness(page);
      await chooseTool(page, tool);
      await drag(page, [[...from], [...to]]);
      const [shape, ...rest] = await shapes(page);
      expect(rest).toEqual([]);
      expect(shape!.type).toBe(type);
      expect(type === "geo" ? shape!.props.geo : shape!.props.kind).toBe(what);
      near(shape!.x, x);
      near(shape!.y, y);
      near(shape!.props.w, w);
      near(shape!.props.h, h);
      // The kit's hand-drawn dash is not used for ruled shapes.
      expect(shape!.props.dash).toBe("solid");
      expect(problems).toEqual([]);
    });
  }

  test("a drag below the minimum size is undone, with nothing left to undo", async ({ page }) => {
    await openHarness(page);
    await chooseTool(page, "center-square");
    await drag(page, [
      [400, 300],
      [403, 303],
    ]);
    await chooseTool(page, "cuboid");
    await drag(page, [
      [600, 300],
      [603, 500],
    ]);
    expect(await shapes(page)).toEqual([]);
    expect(await page.evaluate(() => (window as never as { __harness: { editor: { getCanUndo(): boolean } } }).__harness.editor.getCanUndo())).toBe(false);
  });
});

test.describe("the curved arrow", () => {
  test("a dashed curved arrow is one continuous dashed path, grouped with its head, nothing selected", async ({ page }) => {
    const problems = await openHarness(page);
    await chooseTool(page, "curvedArrow");
    await page.keyboard.press("x");
    await drag(page, [
      [300, 500],
      [420, 420],
      [560, 520],
      [700, 430],
    ]);
    const rows = await shapes(page);
    const group = topLevel(rows);
    expect(group.map((s) => s.type)).toEqual(["group"]);
    const [body, head] = rows.filter((s) => s.type === "line");
    expect(body!.meta.curvedArrowBody).toBe(true);
    expect(body!.props.dash).toBe("dashed");
    expect(body!.props.spline).toBe("cubic");
    expect(head!.props.spline).toBe("line");
    expect(Object.keys(head!.props.points as object)).toHaveLength(3);
    const paths = page.locator(`svg[id="${body!.id}"] path`);
    await expect(paths).toHaveCount(1);
    await expect(paths.first()).toHaveAttribute("stroke-dasharray", "7 7");
    expect(await page.evaluate(() => (window as never as { __harness: { editor: { getSelectedShapeIds(): string[] } } }).__harness.editor.getSelectedShapeIds())).toEqual([]);
    await page.mouse.move(900, 700);
    await page.screenshot({ path: "test-results/curved-arrow-dashed.png" });
    expect(problems).toEqual([]);
  });

  test("a curved arrow shorter than 6 screen pixels leaves nothing", async ({ page }) => {
    await openHarness(page);
    await chooseTool(page, "curvedArrow");
    await drag(page, [
      [300, 300],
      [303, 303],
    ]);
    expect(await shapes(page)).toEqual([]);
  });
});

test.describe("the pen", () => {
  test("every press is a stroke of its own, Shift included, at the pen's width", async ({ page }) => {
    await openHarness(page);
    await chooseTool(page, "draw");
    await drag(page, [
      [300, 300],
      [400, 350],
    ]);
    await page.keyboard.down("Shift");
    await drag(page, [
      [500, 300],
      [600, 380],
    ]);
    await page.keyboard.up("Shift");
    const rows = await shapes(page);
    expect(rows.map((s) => s.type)).toEqual(["draw", "draw"]);
    // Size m: a 4-unit pen over the kit's 4.5-unit stroke.
    for (const s of rows) near(s.props.scale, 4 / 4.5);
  });
});

test.describe("the actions bar", () => {
  test("appears for one selected geo and clones, rotates, flips and steps its size", async ({ page }) => {
    const problems = await openHarness(page);
    await chooseTool(page, "center-square");
    await drag(page, [
      [500, 300],
      [560, 340],
    ]);
    await expect(page.getByTestId("shape-actions")).toHaveCount(0);
    await selectAt(page, 440, 300);
    const bar = page.getByTestId("shape-actions");
    await expect(bar).toBeVisible();
    const box = (await bar.boundingBox())!;
    expect(box.width).toBe(438);
    expect(box.height).toBe(76);
    // Centred under the 120 × 120 square, 10 px below it.
    expect(Math.abs(box.x + box.width / 2 - 500)).toBeLessThan(2);
    expect(Math.abs(box.y - (360 + 10))).toBeLessThan(6);
    await expect(page.getByTestId("shape-action-flipHorizontal")).toHaveAttribute("title", "Flipping does not change how this shape looks");
    await page.screenshot({ path: "test-results/actions-bar.png" });

    await page.getByTestId("shape-action-thicker").click();
    await page.getByTestId("shape-action-thicker").click();
    await expect(page.getByTestId("shape-action-thicker")).toBeDisabled();
    await page.getByTestId("shape-action-rotate45").click();
    let [square] = await shapes(page);
    expect(square!.props.size).toBe("xl");
    near(square!.rotation, Math.PI / 4);
    await page.getByTestId("shape-action-flipVertical").click();
    [square] = await shapes(page);
    near(square!.rotation, (7 * Math.PI) / 4);
    await page.getByTestId("shape-action-clone").click();
    const [a, b] = await shapes(page);
    near(b!.x - a!.x, 18);
    near(b!.y - a!.y, 18);
    expect(problems).toEqual([]);
  });

  test("flips a solid by its own flags, after undoing its rotation, and steps thinner", async ({ page }) => {
    await openHarness(page);
    await chooseTool(page, "cone");
    await drag(page, [
      [500, 250],
      [640, 450],
    ]);
    await selectAt(page, 570, 251);
    await expect(page.getByTestId("shape-actions")).toBeVisible();
    await page.getByTestId("shape-action-rotate90").click();
    await page.getByTestId("shape-action-flipHorizontal").click();
    await page.getByTestId("shape-action-thinner").click();
    await expect(page.getByTestId("shape-action-thinner")).toBeDisabled();
    const [cone] = await shapes(page);
    expect(cone!.rotation).toBe(0);
    expect(cone!.props).toMatchObject({ flipX: true, flipY: false, size: "s" });
  });

  test("a sphere keeps its aspect when resized by a corner; a cuboid does not", async ({ page }) => {
    await openHarness(page);
    await chooseTool(page, "sphere");
    await drag(page, [
      [300, 300],
      [400, 400],
    ]);
    await chooseTool(page, "cuboid");
    await drag(page, [
      [600, 300],
      [700, 400],
    ]);
    for (const [x, y] of [
      [350, 301],
      [650, 301],
    ]) {
      await selectAt(page, x!, y!);
      await drag(page, [
        [x! + 50, 400],
        [x! + 150, 420],
      ]);
    }
    const [sphere, cuboid] = await shapes(page);
    near(sphere!.props.w, sphere!.props.h as number);
    expect(sphere!.props.w).toBeGreaterThan(150);
    expect(Math.abs((cuboid!.props.w as number) - (cuboid!.props.h as number))).toBeGreaterThan(50);
  });

  test("goes above a shape at the bottom of the window", async ({ page }) => {
    await openHarness(page);
    await chooseTool(page, "cuboid");
    await drag(page, [
      [600, 600],
      [700, 760],
    ]);
    await selectAt(page, 600, 700);
    const box = (await page.getByTestId("shape-actions").boundingBox())!;
    expect(Math.abs(box.y + box.height - (600 - 10))).toBeLessThan(2);
  });
});

test("hotkeys from the hotkey table change the current tool's colour and dash", async ({ page }) => {
  await openHarness(page);
  await chooseTool(page, "center-circle");
  await page.keyboard.press("b");
  await page.keyboard.press("x");
  await drag(page, [
    [300, 300],
    [340, 300],
  ]);
  await page.keyboard.press("Control+p");
  await page.keyboard.press("s");
  await drag(page, [
    [600, 300],
    [640, 300],
  ]);
  // A key outside the table leaves the style alone.
  await page.keyboard.press("y");
  const rows = await shapes(page);
  expect(rows.map((s) => [s.props.color, s.props.dash])).toEqual([
    ["blue", "dashed"],
    // The pen's hand-drawn dash starts ruled shapes solid.
    ["violet", "solid"],
  ]);
  const stored = await page.evaluate(() => (window as never as { __harness: { state(): unknown } }).__harness.state());
  expect(stored).toMatchObject({ tool: "geometry", toolStyles: { geometry: { drawColor: "violet", dashStyle: "draw" } } });
});

for (const [lang, reorder, duplicate] of [
  ["en", "Layer order", "Duplicate"],
  ["zh", "图层顺序", "创建副本"],
] as const) {
  test(`the kit's context menu shows our labels in ${lang}`, async ({ page }) => {
    await openHarness(page, { lang });
    await chooseTool(page, "center-square");
    await drag(page, [
      [500, 300],
      [560, 340],
    ]);
    await selectAt(page, 440, 300);
    await page.mouse.click(440, 300, { button: "right" });
    const menu = page.locator(".tlui-menu");
    await expect(menu.getByText(reorder, { exact: true })).toBeVisible();
    await expect(menu.getByText(duplicate, { exact: true })).toBeVisible();
    await expect(page.getByTestId("context-menu-sub-trigger.move-to-page")).toBeHidden();
    await page.screenshot({ path: `test-results/context-menu-${lang}.png` });
  });
}

test("clearing during a slide show asks the show and deletes nothing when it refuses", async ({ page }) => {
  await openHarness(page);
  await chooseTool(page, "cuboid");
  await drag(page, [
    [400, 300],
    [500, 400],
  ]);
  await page.evaluate(() => {
    const h = (window as never as { __harness: { setSlideShow(p: unknown): void; clear(scope: string): Promise<void> } }).__harness;
    h.setSlideShow({ sessionId: "s", slideId: 2, pageEpoch: 5 });
    return h.clear("current");
  });
  await expect(page.getByTestId("harness-problem")).toHaveText("the presentation bridge is not available yet");
  expect(await shapes(page)).toHaveLength(1);
  const calls = await page.evaluate(() => (window as never as { __tamberloMockBridge: { calls: Array<{ cmd: string; payload: unknown }> } }).__tamberloMockBridge.calls.filter((c) => c.cmd === "powerpoint_reset_annotations"));
  expect(calls).toEqual([{ cmd: "powerpoint_reset_annotations", payload: { sessionId: "s", slideId: 2, pageEpoch: 5, scope: "page" } }]);
});

test.describe("images", () => {
  const picture = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "fixtures/landscape.png")).toString("base64");

  test("an inserted picture fills 95 % of the view, selected, and the wheel scales it in 5 % steps", async ({ page }) => {
    const problems = await openHarness(page, {
      answers: { "plugin:dialog|open": { value: "C:\\Users\\me\\Pictures\\landscape.png" }, "plugin:fs|read_file": { value: picture } },
    });
    await chooseTool(page, "cuboid");
    await page.getByTestId("insert-image").click();
    await expect.poll(async () => (await shapes(page)).filter((s) => s.type === "image").length).toBe(1);
    const [image] = await shapes(page);
    // 400 × 200 in a 1280 × 800 view: the width decides.
    near(image!.props.w, 1216);
    near(image!.props.h, 608);
    near(image!.x, 32);
    near(image!.y, 96);
    expect(image!.meta).toMatchObject({ viewportImageBaseWidth: 1216, viewportImageBaseHeight: 608 });
    const editorState = await page.evaluate(() => {
      const e = (window as never as { __harness: { editor: { getCurrentToolId(): string; getSelectedShapeIds(): string[]; getInstanceState(): { isToolLocked: boolean } } } }).__harness.editor;
      return { tool: e.getCurrentToolId(), selected: e.getSelectedShapeIds(), locked: e.getInstanceState().isToolLocked };
    });
    expect(editorState).toEqual({ tool: "select", selected: [image!.id], locked: false });
    const calls = await page.evaluate(() => (window as never as { __tamberloMockBridge: { calls: Array<{ cmd: string; payload: unknown }> } }).__tamberloMockBridge.calls.filter((c) => c.cmd.startsWith("plugin:dialog") || c.cmd.startsWith("plugin:fs")));
    expect(calls).toEqual([
      { cmd: "plugin:dialog|open", payload: { multiple: false, directory: false, filters: [{ name: "图片", extensions: ["jpg", "png", "gif", "webp"] }] } },
      { cmd: "plugin:fs|read_file", payload: { path: "C:\\Users\\me\\Pictures\\landscape.png" } },
    ]);
    await page.screenshot({ path: "test-results/image-inserted.png" });

    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, -100);
    await expect(page.getByTestId("image-percent")).toHaveText("105%");
    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, 100);
    await expect(page.getByTestId("image-percent")).toHaveText("95%");
    const [scaled] = await shapes(page);
    near(scaled!.props.w, 1216 * 0.95);
    near(scaled!.x + (scaled!.props.w as number) / 2, 640);
    expect(problems).toEqual([]);
  });

  test("a picked file that is not one of the four picture types is refused unread", async ({ page }) => {
    await openHarness(page, { answers: { "plugin:dialog|open": { value: "C:\\Users\\me\\drawing.svg" }, "plugin:fs|read_file": { value: picture } } });
    await page.getByTestId("insert-image").click();
    await expect(page.getByTestId("harness-problem")).toContainText("not a picture this board takes");
    const reads = await page.evaluate(() => (window as never as { __tamberloMockBridge: { calls: Array<{ cmd: string }> } }).__tamberloMockBridge.calls.filter((c) => c.cmd === "plugin:fs|read_file").length);
    expect(reads).toBe(0);
    expect(await shapes(page)).toEqual([]);
  });
});

test.describe("solids match their reference pictures", () => {
  for (const size of ["s", "xl"] as const) {
    test(`at size ${size}`, async ({ page }) => {
      await openHarness(page);
      const kinds = ["cuboid", "cylinder", "cone", "sphere"] as const;
      for (const [i, kind] of kinds.entries()) {
        await page.evaluate(([k, s]) => (window as never as { __harness: { choose(t: string, p: unknown): void } }).__harness.choose("geometry", { geo: k, drawSize: s, drawColor: "black" }), [kind, size] as const);
        await page.waitForFunction((k) => (window as never as { __harness: { editor: { getCurrentToolId(): string } } }).__harness.editor.getCurrentToolId() === k, kind);
        const x = 100 + i * 250;
        await drag(page, [
          [x, 200],
          [x + 160, 420],
        ]);
      }
      await page.mouse.move(1200, 700);
      const rows = await shapes(page);
      expect(rows.map((s) => [s.props.kind, s.props.size])).toEqual(kinds.map((k) => [k, size]));
      await expect(page).toHaveScreenshot(`solids-${size}.png`, { clip: { x: 80, y: 180, width: 1020, height: 260 }, maxDiffPixelRatio: 0.01 });
    });
  }
});

test.describe("the editor set-up", () => {
  test("a hex colour in a shape's meta draws it in that colour", async ({ page }) => {
    await openHarness(page);
    const id = await page.evaluate(() => {
      const editor = (window as never as { __harness: { editor: { createShape(s: unknown): void; getCurrentPageShapeIds(): Set<string> } } }).__harness.editor;
      editor.createShape({ type: "geo", x: 300, y: 300, props: { w: 100, h: 100, color: "red" }, meta: { customBrushColor: "#12ab34" } });
      return [...editor.getCurrentPageShapeIds()][0]!;
    });
    const stroke = await page.locator(`svg[id="${id}"] path`).first().evaluate((el) => getComputedStyle(el).stroke);
    expect(stroke).toBe("rgb(18, 171, 52)");
  });

  test("a width set for the geometry tool is the solid's stroke width, and the pen's wheel width its scale", async ({ page }) => {
    await openHarness(page);
    await page.evaluate(() => (window as never as { __harness: { choose(t: string, p: unknown): void } }).__harness.choose("geometry", { geo: "cylinder", drawWidth: 7 }));
    await page.waitForFunction(() => (window as never as { __harness: { editor: { getCurrentToolId(): string } } }).__harness.editor.getCurrentToolId() === "cylinder");
    await drag(page, [
      [300, 300],
      [400, 450],
    ]);
    await chooseTool(page, "draw");
    await page.mouse.move(700, 400);
    // Alt and the wheel: two steps thicker than the pen's 4.
    // Each wheel event waits for its width: a busy Chromium merges wheel events sent together.
    await page.keyboard.down("Alt");
    for (let step = 0; step < 2; step++) {
      const before = await drawWidth(page);
      await page.mouse.wheel(0, -100);
      await page.waitForFunction((w) => (window as never as { __harness: { state(): { toolStyles: Record<string, { drawWidth?: unknown }> } } }).__harness.state().toolStyles.draw?.drawWidth !== w, before);
    }
    await page.keyboard.up("Alt");
    await drag(page, [
      [700, 400],
      [800, 450],
    ]);
    const [solid, stroke] = await shapes(page);
    expect(solid!.meta.mathSolidStrokeWidth).toBe(7);
    near(stroke!.props.scale, 8 / 4.5);
  });

  test("the brand mark sits centred at the bottom, 200 px wide, under the shapes and out of the pointer's way", async ({ page }) => {
    await openHarness(page);
    const mark = page.getByTestId("brand-mark");
    await expect(mark).toBeVisible();
    const box = (await mark.boundingBox())!;
    expect(box.width).toBe(200);
    expect(Math.abs(box.x + 100 - 640)).toBeLessThan(1);
    expect(Math.abs(box.y + box.height - 796)).toBeLessThan(1);
    expect(await mark.evaluate((el) => [getComputedStyle(el).opacity, getComputedStyle(el).pointerEvents])).toEqual(["0.8", "none"]);
  });
});
