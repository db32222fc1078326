import { test, type Page } from "@playwright/test";
import { editorReady, openCanvas } from "./canvas-mock";

// Figures for the drawing kit's fonts at the canvas page's start: the font bytes fetched until the
// editor shows (and its start fonts are in), and the time from the page's start to the editor's
// first frame. Printed, not asserted. Run: npx playwright test -c playwright.bench.config.ts kit-fonts

const RUNS = 7;
const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

async function startOnce(page: Page, tool: string): Promise<{ bytes: number; files: string[]; firstFrameMs: number }> {
  const files: string[] = [];
  let bytes = 0;
  const bodies: Promise<void>[] = [];
  page.on("response", (r) => {
    if (!r.url().includes("/tldraw/fonts/")) return;
    files.push(r.url().split("/").pop()!);
    bodies.push(r.body().then((b) => void (bytes += b.length)));
  });
  // The first frame in which the editor's canvas is in the page.
  await page.addInitScript(() => {
    const w = window as unknown as { __firstFrame?: number };
    new MutationObserver((_, obs) => {
      if (!document.querySelector(".tl-canvas")) return;
      obs.disconnect();
      requestAnimationFrame(() => (w.__firstFrame = performance.now()));
    }).observe(document, { childList: true, subtree: true });
  });
  await openCanvas(page, { toolbar: { tool, toolStyles: {} } });
  await editorReady(page);
  await page.waitForFunction(() => (window as unknown as { __firstFrame?: number }).__firstFrame !== undefined);
  // Whatever the start asks for is in before the bytes are counted: the text tool's sans.
  if (tool === "text") await page.waitForFunction(() => [...document.fonts].some((f) => f.family === "tldraw_sans" && f.status === "loaded"));
  await Promise.all(bodies);
  const firstFrameMs = await page.evaluate(() => (window as unknown as { __firstFrame: number }).__firstFrame);
  return { bytes, files, firstFrameMs };
}

for (const tool of ["draw", "text"]) {
  test(`canvas start with the ${tool} tool: font bytes and first frame`, async ({ browser }) => {
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      const context = await browser.newContext();
      runs.push(await startOnce(await context.newPage(), tool));
      await context.close();
    }
    console.log(
      `canvas start, ${tool} tool: fonts ${median(runs.map((r) => r.bytes))} bytes [${runs[0]!.files.join(", ") || "none"}]; ` +
        `first frame median ${median(runs.map((r) => r.firstFrameMs)).toFixed(0)} ms, all ${runs.map((r) => r.firstFrameMs.toFixed(0)).join(" ")}`,
    );
  });
}
