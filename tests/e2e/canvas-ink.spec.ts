import { expect, test } from "@playwright/test";
import { mkdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { root, programOutput, startDesktop, stopDesktop } from "./desktop-program";
import { startFake } from "./fake-presentation";
import { calls, canvasEval, documentDir, documentKey, enterShow, inkLoads, logLines, open, pageLoads, shapes, slide1, slide2, slideFiles, slideNow, storedShapes, stroke, type Run, type State } from "./slide-ink";

// The canvas page's slide ink on the real program under Wine: the fake presentation program shows
// its saved 12-slide deck, automatic detection enters the show, and the canvas window's page runs
// in a Chromium tab through the development host with "powerpoint.autoSaveInk" on. What the user
// sees is checked in that tab; what the program got, in its log and its annotation store.

// A big slide: this many generated strokes of this many points make about 1 MB of stored text.
const BIG_STROKES = 220;
const BURST = 5;
const BIG_POINTS = 120;

let run: Run | undefined;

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

    // A stroke drawn with the mouse becomes a file in the store.
    await stroke(r, [300, 260], [600, 300]);
    await expect.poll(() => storedShapes(slide1), { timeout: 20_000 }).toBe(1);
    const writesBefore = await calls(r, `powerpoint_write_annotations ${slide1}`);
    // A burst of strokes with no pause between them is one write: the file holds all of them
    // from the first write that lands, and a second write would have come first with fewer.
    // Each pause after that is one write more.
    await canvasEval(r, (e) => {
      for (let i = 1; i < 5; i++)
        e.createShapes([{ type: "draw", x: 300, y: 260 + i * 70, props: { segments: [{ type: "free", points: [{ x: 0, y: 0, z: 0.5 }, { x: 300, y: 40, z: 0.5 }] }], isComplete: true } }]);
    });
    await expect.poll(() => storedShapes(slide1), { timeout: 20_000 }).toBe(BURST);
    expect(await calls(r, `powerpoint_write_annotations ${slide1}`)).toBe(writesBefore + 1);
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
    await expect.poll(() => storedShapes(slide1), { timeout: 20_000 }).toBe(slide1Shapes);
    // One write per pause: the burst's, then this one's.
    expect(await calls(r, `powerpoint_write_annotations ${slide1}`)).toBe(writesBefore + 2);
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
