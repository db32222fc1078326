import { expect, test, type Page } from "@playwright/test";
import { editorReady, openCanvas, setLocal } from "./canvas-mock";
import { withSettingsMock } from "./settings-mock";
import { boardReady, openBoard } from "./whiteboard-mock";

// The drawing kit's fonts are fetched by the drawing pages only, each when a style or a shape
// first needs it; text measured before its font came is measured again when it comes.

const FILES = { draw: "Shantell_Sans-Tldrawish.woff2", sans: "IBMPlexSans-Medium.woff2", serif: "IBMPlexSerif-Medium.woff2", mono: "IBMPlexMono-Medium.woff2" };
type Font = keyof typeof FILES;

/** The kit's font files the page asks for, in order, from before its first load. */
function fontRequests(page: Page): string[] {
  const seen: string[] = [];
  page.on("request", (r) => {
    const m = /\/tldraw\/fonts\/([^/?#]+)$/.exec(new URL(r.url()).pathname);
    if (m) seen.push(m[1]!);
  });
  return seen;
}

/** Waits until the page's document holds the font, loaded. */
function fontIn(page: Page, font: Font) {
  return page.waitForFunction((family) => [...document.fonts].some((f) => f.family === family && f.status === "loaded"), `tldraw_${font}`);
}

type Box = { w: number; h: number };
const evalEditor = <T>(page: Page, fn: string) => page.evaluate(`((editor) => (${fn})(editor))(window.__canvas.editor)`) as Promise<T>;

test.describe("the drawing kit's fonts", () => {
  test("the canvas with the pen fetches no font; each text-making tool fetches its style's font when chosen, once", async ({ page }) => {
    const requests = fontRequests(page);
    await openCanvas(page);
    await editorReady(page);
    await expect.poll(() => evalEditor<string>(page, "(e) => e.getCurrentToolId()")).toBe("independent-draw");

    // Sans is the first font asked for: nothing came before it at start.
    await setLocal(page, "toolbar", { tool: "text", toolStyles: {} });
    await fontIn(page, "sans");
    expect(requests).toEqual([FILES.sans]);

    await setLocal(page, "toolbar", { tool: "text", toolStyles: { text: { font: "serif" } } });
    await fontIn(page, "serif");
    expect(requests).toEqual([FILES.sans, FILES.serif]);

    await setLocal(page, "toolbar", { tool: "geo", toolStyles: { text: { font: "serif" }, geo: { font: "draw" } } });
    await fontIn(page, "draw");
    expect(requests).toEqual([FILES.sans, FILES.serif, FILES.draw]);

    // Back to sans and to the pen: nothing fetched twice.
    await setLocal(page, "toolbar", { tool: "text", toolStyles: {} });
    await expect.poll(() => evalEditor<string>(page, "(e) => e.getCurrentToolId()")).toBe("text");
    await setLocal(page, "toolbar", { tool: "draw", toolStyles: {} });
    await expect.poll(() => evalEditor<string>(page, "(e) => e.getCurrentToolId()")).toBe("independent-draw");
    expect(requests).toEqual([FILES.sans, FILES.serif, FILES.draw]);
  });

  test("the whiteboard fetches no font at start, and a shape arriving in mono fetches mono", async ({ page }) => {
    const requests = fontRequests(page);
    await openBoard(page);
    await boardReady(page);
    await page.evaluate(() => {
      const editor = (window as unknown as { __whiteboard: { editor: { createShapes(s: unknown[]): void } } }).__whiteboard.editor;
      editor.createShapes([{ id: "shape:pasted", type: "text", x: 100, y: 100, props: { font: "mono", text: "pasted" } }]);
    });
    await fontIn(page, "mono");
    expect(requests).toEqual([FILES.mono]);
  });

  for (const path of ["/settings/basic", "/settings/features/whiteboard", "/settings/features/canvas", "/settings/floatingball/brush-tool"]) {
    test(`the settings page ${path} fetches no font of the kit and holds none of its faces`, async ({ page }) => {
      const requests = fontRequests(page);
      await withSettingsMock(page);
      await page.goto(path);
      await expect(page.locator('aside [aria-current="page"]')).toBeVisible();
      await expect(page.locator("main")).not.toBeEmpty();
      await page.waitForLoadState("networkidle");
      expect(requests).toEqual([]);
      const kitFaces = await page.evaluate(() => {
        const faces = [...document.fonts].map((f) => f.family).filter((f) => f.includes("tldraw"));
        const rules = [...document.styleSheets].flatMap((s) => [...s.cssRules].map((r) => r.cssText)).filter((t) => t.includes("tldraw_") || t.includes("/tldraw/fonts"));
        return [...faces, ...rules];
      });
      expect(kitFaces).toEqual([]);
    });
  }

  test("text made before its font came is measured again when it comes: its bounds are those of the same text made after", async ({ page }) => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await page.route(`**/tldraw/fonts/${FILES.sans}`, async (route) => {
      await held;
      await route.continue();
    });
    const requests = fontRequests(page);
    await openCanvas(page);
    await editorReady(page);

    const text = "Measured late: Wq 0123";
    const early = await evalEditor<Box>(
      page,
      `(e) => {
        e.createShapes([{ id: "shape:early", type: "text", x: 100, y: 100, props: { font: "sans", size: "xl", text: ${JSON.stringify(text)}, autoSize: true } }]);
        const b = e.getShapePageBounds("shape:early");
        return { w: b.w, h: b.h };
      }`,
    );
    await expect.poll(() => requests).toContain(FILES.sans);
    expect(await page.evaluate(() => [...document.fonts].some((f) => f.family === "tldraw_sans"))).toBe(false);

    release();
    await fontIn(page, "sans");
    const [late, fresh] = await evalEditor<[Box, Box]>(
      page,
      `(e) => {
        e.createShapes([{ id: "shape:fresh", type: "text", x: 100, y: 400, props: { font: "sans", size: "xl", text: ${JSON.stringify(text)}, autoSize: true } }]);
        return ["shape:early", "shape:fresh"].map((id) => { const b = e.getShapePageBounds(id); return { w: b.w, h: b.h }; });
      }`,
    );
    // The fallback font sized it otherwise; once the font is in, it is sized as the font gives.
    expect(Math.abs(fresh.w - early.w)).toBeGreaterThan(2);
    expect(late).toEqual(fresh);
  });

  test("a font that does not load leaves the editor working in the fallback and is warned of once", async ({ page }) => {
    await page.route(`**/tldraw/fonts/${FILES.sans}`, (route) => route.abort());
    const warnings: string[] = [];
    page.on("console", (m) => {
      if (m.type() === "warning" && m.text().includes("drawing font")) warnings.push(m.text());
    });
    const requests = fontRequests(page);
    await openCanvas(page, { toolbar: { tool: "text", toolStyles: {} } });
    await editorReady(page);
    await expect.poll(() => warnings.length).toBe(1);
    expect(warnings[0]).toContain(FILES.sans);

    // Text in the failed font is still made and sized, and choosing it again fetches nothing.
    await setLocal(page, "toolbar", { tool: "draw", toolStyles: {} });
    await expect.poll(() => evalEditor<string>(page, "(e) => e.getCurrentToolId()")).toBe("independent-draw");
    await setLocal(page, "toolbar", { tool: "text", toolStyles: {} });
    await expect.poll(() => evalEditor<string>(page, "(e) => e.getCurrentToolId()")).toBe("text");
    const w = await evalEditor<number>(
      page,
      `(e) => { e.createShapes([{ id: "shape:t", type: "text", x: 100, y: 100, props: { font: "sans", text: "still here" } }]); return e.getShapePageBounds("shape:t").w; }`,
    );
    expect(w).toBeGreaterThan(20);
    expect(requests).toEqual([FILES.sans]);
    expect(warnings).toHaveLength(1);
  });
});
