import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, root, pageInvoker, programOutput, startDesktop, stopDesktop, windowOf, type Reply } from "./desktop-program";
import { slides, startFake, type FakeProgram } from "./fake-presentation";

// The canvas page's slide ink on the real program under Wine: the fake presentation program shows
// its saved 12-slide deck, automatic detection enters the show, and the canvas window's page runs
// in a Chromium tab through the development host with "powerpoint.autoSaveInk" on. What the user
// sees is checked in that tab; what the program got, in its log and its annotation store.

type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;
type State = { connected: boolean; sessionId: string; slideId: number; pageEpoch: number; persistent: boolean; documentKey: string };

const documentKey = "c:\\decks\\talk.pptx";
const documentDir = join(appData, "powerpoint-annotations", "v1", createHash("md5").update(documentKey).digest("hex"));
const [slide1, slide2] = [slides[0]!.id, slides[1]!.id];
// A big slide: this many generated strokes of this many points make about 1 MB of stored text.
const BIG_STROKES = 220;
const BURST = 5;
const BIG_POINTS = 120;

/** Every stored file of a slide, in whatever generation folder holds it. */
function slideFiles(slideId: number): string[] {
  if (!existsSync(documentDir)) return [];
  return readdirSync(documentDir)
    .filter((g) => g.startsWith("generation-"))
    .map((g) => join(documentDir, g, `${slideId}.json`))
    .filter((f) => existsSync(f));
}
/** How many shapes the store holds for a slide (a cleared slide's file holds no snapshot). */
function storedShapes(slideId: number): number {
  const file = slideFiles(slideId).at(-1);
  if (!file) return 0;
  const { snapshot } = JSON.parse(readFileSync(file, "utf8")) as { snapshot: { store: Record<string, unknown> } | null };
  return snapshot ? Object.keys(snapshot.store).filter((k) => k.startsWith("shape:")).length : 0;
}
const logLines = (text: string) => programOutput().split(/\r?\n/).filter((l) => l.includes(text));
const inkLoads = (slideId: number) => logLines(`powerpoint.ink_load slide_id=${slideId} `).map((l) => JSON.parse(l.slice(l.indexOf("{"))) as Record<string, number | string>);

const pageLoads: string[] = [];

type Run = { fake: FakeProgram; context: BrowserContext; canvas: Page; settings: Page; fromSettings: Invoke; fromCanvas: Invoke };
let run: Run | undefined;

/** A fresh context each start: the program's development host listens on a new port, so a new origin. */
async function open(browser: Browser): Promise<Run> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  await context.addInitScript(() => {
    if (localStorage.getItem("powerpoint.autoSaveInk") === null) {
      localStorage.setItem("powerpoint.autoSaveInk", "true");
      localStorage.setItem("toolbar.smartShapeEnabled", "false");
      localStorage.setItem("toolbar", JSON.stringify({ tool: null, toolStyles: {} }));
    }
    // The page's calls, counted by command and slide (writes per burst).
    const counts: Record<string, number> = {};
    (window as unknown as { __calls: Record<string, number> }).__calls = counts;
    const fetch0 = window.fetch.bind(window);
    window.fetch = (input, init) => {
      try {
        if (String(input).includes("/__ipc/invoke") && typeof init?.body === "string") {
          const body = JSON.parse(init.body) as { cmd: string; payload?: { slideId?: number } };
          const key = `${body.cmd} ${body.payload?.slideId ?? ""}`.trim();
          counts[key] = (counts[key] ?? 0) + 1;
        }
      } catch {
        // not a page call
      }
      return fetch0(input, init);
    };
  });
  const settings = await context.newPage();
  const fromSettings = await pageInvoker(settings, await openSettingsWindow());
  const canvas = await context.newPage();
  // The page's own load line carries the read's parts (transport, parse, decode).
  canvas.on("console", (m) => {
    if (m.text().startsWith("powerpoint.ink_load ")) pageLoads.push(m.text().slice("powerpoint.ink_load ".length));
  });
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const fromCanvas = await pageInvoker(canvas, (await windowOf("canvas"))!);
  await expect(canvas.getByTestId("canvas-root")).toBeAttached();
  return { fake: undefined as unknown as FakeProgram, context, canvas, settings, fromSettings, fromCanvas };
}

async function enterShow(r: Run): Promise<State> {
  expect(await r.fromSettings("powerpoint_set_auto_detection", { enabled: true, autoAnnotate: true })).toMatchObject({ ok: true });
  await expect.poll(async () => ((await r.fromCanvas("powerpoint_status")).value as State).connected, { timeout: 90_000 }).toBe(true);
  await r.canvas.waitForFunction(() => !!(window as unknown as { __canvas?: unknown }).__canvas, null, { timeout: 30_000 });
  return (await r.fromCanvas("powerpoint_status")).value as State;
}

const canvasEval = <T,>(r: Run, fn: (editor: EditorLike) => T) =>
  r.canvas.evaluate(`(${fn.toString()})(window.__canvas.editor)`) as Promise<T>;
type EditorLike = {
  getCurrentPageShapeIds(): Set<string>;
  getCamera(): { x: number; y: number; z: number };
  setCamera(c: { x: number; y: number; z: number }): void;
  createShapes(shapes: unknown[]): void;
};
const shapes = (r: Run) => canvasEval(r, (e) => e.getCurrentPageShapeIds().size);
const calls = (r: Run, key: string) => r.canvas.evaluate((k) => (window as unknown as { __calls: Record<string, number> }).__calls[k] ?? 0, key);
const slideNow = async (r: Run) => ((await r.fromCanvas("powerpoint_status")).value as State).slideId;

async function stroke(r: Run, from: [number, number], to: [number, number]) {
  await r.canvas.mouse.move(...from);
  await r.canvas.mouse.down();
  await r.canvas.mouse.move(...to, { steps: 12 });
  await r.canvas.mouse.up();
}

test.describe.serial("slide ink on the real program", () => {
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(300_000);
    rmSync(documentDir, { recursive: true, force: true });
    await startDesktop();
    const r = await open(browser);
    r.fake = await startFake();
    run = r;
  });

  let finished = 0;
  test.afterEach(async () => {
    // What the program and the page said, for a look after a failure.
    mkdirSync(join(root, "build/e2e"), { recursive: true });
    const pageCalls = await run?.canvas.evaluate(() => (window as unknown as { __calls: unknown }).__calls).catch(() => null);
    writeFileSync(join(root, `build/e2e/canvas-ink-program-${++finished}.log`), programOutput() + "\npage calls: " + JSON.stringify(pageCalls) + "\n");
  });

  test.afterAll(async () => {
    await run?.fake.stop();
    await run?.context.close();
    stopDesktop();
    rmSync(documentDir, { recursive: true, force: true });
  });

  test("ink follows the slides: stored per slide, shown at once from the cache, a clear empties only the current slide, and the free drawing comes back after the show", async () => {
    test.setTimeout(300_000);
    const r = run!;
    // The free drawing before the show, with a zoomed camera.
    await r.settings.evaluate(() => localStorage.setItem("toolbar", JSON.stringify({ tool: "draw", toolStyles: {} })));
    await r.canvas.waitForFunction(() => !!(window as unknown as { __canvas?: unknown }).__canvas);
    await stroke(r, [200, 200], [420, 260]);
    await expect.poll(() => shapes(r)).toBe(1);
    await canvasEval(r, (e) => e.setCamera({ x: 0, y: 0, z: 1.5 }));

    const entered = await enterShow(r);
    expect(entered).toMatchObject({ slideId: slide1, persistent: true, documentKey });
    // Entered with annotation: the red pen, and slide 1 shows none of the free drawing.
    await expect.poll(() => r.canvas.evaluate(() => JSON.parse(localStorage.getItem("toolbar")!))).toMatchObject({ tool: "draw", toolStyles: { draw: { drawColor: "red" } } });
    await expect.poll(() => shapes(r)).toBe(0);

    // A burst of strokes on slide 1 becomes a file in the store, written once per pause rather
    // than once per stroke (how many pauses a loaded machine leaves between them varies: the
    // figure is reported, the exact debounce is the unit tests' to prove).
    for (let i = 0; i < BURST; i++) await stroke(r, [300, 260 + i * 70], [600, 300 + i * 70]);
    await expect.poll(() => storedShapes(slide1), { timeout: 20_000 }).toBe(BURST);
    await r.canvas.waitForTimeout(1000);
    const burstWrites = await calls(r, `powerpoint_write_annotations ${slide1}`);
    console.log(`benchmark: writes for a burst of ${BURST} strokes = ${burstWrites}`);
    expect(burstWrites).toBeLessThan(BURST);
    await r.canvas.screenshot({ path: "../build/e2e/artifacts/canvas-ink-slide1.png" });
    // And a big slide's worth of generated ink, for the read benchmark after the restart.
    await canvasEval(r, (e) => {
      const shapes = [];
      for (let s = 0; s < 220; s++) {
        const points = Array.from({ length: 120 }, (_, i) => ({ x: i * 3.25 + s * 0.5, y: Math.sin(i / 7 + s) * 40 + s * 1.5, z: 0.5 }));
        shapes.push({ type: "draw", x: 40, y: 40, props: { segments: [{ type: "free", points }], isComplete: true } });
      }
      e.createShapes(shapes);
    });
    await expect.poll(() => (slideFiles(slide1)[0] ? statSync(slideFiles(slide1)[0]!).size : 0), { timeout: 30_000 }).toBeGreaterThan(900_000);
    const slide1Shapes = BURST + BIG_STROKES;
    expect(await shapes(r)).toBe(slide1Shapes);

    // The slide keys of the canvas page turn the show: slide 2 is an empty page.
    await r.canvas.keyboard.press("ArrowRight");
    await expect.poll(() => slideNow(r), { timeout: 30_000 }).toBe(slide2);
    await expect.poll(() => shapes(r)).toBe(0);
    await stroke(r, [400, 300], [700, 340]);
    await expect.poll(() => storedShapes(slide2), { timeout: 20_000 }).toBe(1);

    // A clear of the native side goes through the show's reset: slide 2's ink leaves the store, slide 1's stays.
    const resets = await calls(r, `powerpoint_reset_annotations ${slide2}`);
    expect(await r.fromSettings("plugin:event|emit_to", { target: "canvas", event: "canvas-clear-requested", payload: {} })).toMatchObject({ ok: true });
    await expect.poll(() => storedShapes(slide2), { timeout: 20_000 }).toBe(0);
    expect(await calls(r, `powerpoint_reset_annotations ${slide2}`)).toBe(resets + 1);
    await expect.poll(() => shapes(r)).toBe(0);
    expect(storedShapes(slide1)).toBe(slide1Shapes);

    // Back on slide 1: its ink is there in the frame the slide is, from the cache.
    const loadsBefore = inkLoads(slide1).length;
    await r.canvas.keyboard.press("ArrowLeft");
    await expect.poll(() => slideNow(r), { timeout: 30_000 }).toBe(slide1);
    await expect.poll(() => shapes(r), { timeout: 2_000 }).toBe(slide1Shapes);
    await expect.poll(() => inkLoads(slide1).length, { timeout: 20_000 }).toBeGreaterThan(loadsBefore);
    const back = inkLoads(slide1).at(-1)!;
    expect(back.source).toBe("cache");
    const ready = logLines(`powerpoint.canvas_ready slide_id=${slide1} `).at(-1)!;
    console.log(`benchmark: cached slide 1 (${slide1Shapes} strokes): ${ready.slice(ready.indexOf("bind_ms"))}, readyMs=${back.readyMs}`);

    // The end of the show: the free drawing is back with its camera, and the tool is the mouse.
    await r.fake.control.must({ op: "close_show" });
    await expect.poll(async () => ((await r.fromCanvas("powerpoint_status")).value as State).connected, { timeout: 30_000 }).toBe(false);
    await expect.poll(() => shapes(r)).toBe(1);
    expect(await canvasEval(r, (e) => e.getCamera().z)).toBe(1.5);
    await expect.poll(() => r.canvas.evaluate(() => JSON.parse(localStorage.getItem("toolbar")!).tool)).toBe("mouse");
  });

  test("after a restart of the program, slide 1's ink comes back from its file", async ({ browser }) => {
    test.setTimeout(300_000);
    await run!.fake.stop();
    await run!.context.close();
    stopDesktop();
    run = undefined;
    await startDesktop();
    const r = await open(browser);
    r.fake = await startFake();
    run = r;
    const entered = await enterShow(r);
    expect(entered.slideId).toBe(slide1);
    await expect.poll(() => shapes(r), { timeout: 30_000 }).toBe(BURST + BIG_STROKES);
    await expect.poll(() => inkLoads(slide1).length, { timeout: 30_000 }).toBeGreaterThan(0);
    const load = inkLoads(slide1).at(-1)!;
    expect(load.source).toBe("file");
    console.log(`benchmark: stored slide of ${statSync(slideFiles(slide1)[0]!).size} bytes: readyMs=${load.readyMs} readMs=${load.readMs} restoreMs=${load.restoreMs}`);
    console.log(`benchmark: its read in the page: ${pageLoads.at(-1)}`);
    await r.canvas.screenshot({ path: "../build/e2e/artifacts/canvas-ink-restart.png" });
  });
});
