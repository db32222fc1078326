import { expect, test, type Page } from "@playwright/test";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop, windowOf } from "./desktop-program";
import { openZoom, sinceNow, wait, x, type Link } from "./screenzoom-view";

// Timings of drawing over the zoom under Wine, with the canvas page in its Chromium tab: click to
// reveal with and without the tick's pre-warm, wheel to redraw while drawing, and how many views the
// preview sends the page while the pointer moves. Figures are printed, nothing is asserted about
// speed. Each time is taken here, from the moment the input was sent to the moment the program's
// log line arrived on its standard output (polled every 5 ms), beside the program's own figure.

const ROUNDS = 3;
let invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>;
let canvasTab: Page;
const link = async () => (await invoke("screenzoom_canvas_state")).value as Link | null;

async function until(since: () => string, pattern: RegExp, timeoutMs = 60_000): Promise<{ ms: number; match: RegExpExecArray }> {
  const start = performance.now();
  for (;;) {
    const match = pattern.exec(since());
    if (match) return { ms: performance.now() - start, match };
    if (performance.now() - start > timeoutMs) throw new Error(`not logged: ${pattern}`);
    await wait(5);
  }
}
const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  return `n=${values.length} min=${sorted[0].toFixed(1)} median=${sorted[Math.floor(sorted.length / 2)].toFixed(1)} max=${sorted.at(-1)!.toFixed(1)} mean=${mean.toFixed(1)} ms`;
};
// After a zoom closed the X focus may rest on no window of Wine's, where the hotkey goes unseen:
// Wine's desktop window takes it back before the next zoom.
function focusWine() {
  try {
    x("xdotool", ["search", "--onlyvisible", "--class", "tamberlo-desktop", "windowfocus", "--sync"]);
  } catch (e) {
    console.log(`no Wine desktop window to focus: ${e}`);
  }
}
async function closeZoom(since: () => string, session: string) {
  expect(await invoke("screenzoom_close", { clearInk: true })).toMatchObject({ ok: true });
  await until(since, new RegExp(`preview released: session=${session}\\b`));
  // The canvas page settles (it leaves the pen after the clear) before the next zoom.
  await wait(3000);
}

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(240_000);
  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "screenzoom.json"), JSON.stringify({ scale: 2, smooth: true, mode: "normal" }));
  await startDesktop();
  invoke = await pageInvoker(await browser.newPage(), await openSettingsWindow());
  canvasTab = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await canvasTab.goto((await windowOf("canvas"))!.url);
  await wait(5000);
});

test.afterAll(() => {
  mkdirSync(join(root, "build/e2e/screenzoom"), { recursive: true });
  writeFileSync(join(root, "build/e2e/screenzoom/bench-program.log"), programOutput());
  stopDesktop();
  rmSync(join(appData, "screenzoom.json"), { force: true });
});

test("views sent to the page in 5 s of pointer movement", async () => {
  test.setTimeout(300_000);
  const since = sinceNow();
  focusWine();
  const session = await openZoom(since, { x: 200, y: 200 });
  await until(since, new RegExp(`canvas ACK received: session=${session}, revision=\\d+, active=true`));
  await wait(2000);
  const before = (await link())!.revision;
  // The pointer sweeps the screen for 5 s, a new position every 10 ms, from one xdotool process
  // (one process a move would be far slower than the preview's tick).
  const moves = 500;
  const chain: string[] = [];
  for (let i = 0; i < moves; i++) {
    const t = i / moves;
    chain.push("mousemove", String(Math.round(200 + 1500 * t)), String(Math.round(200 + 600 * Math.abs(Math.sin(t * 12)))), "sleep", "0.01");
  }
  const start = performance.now();
  x("xdotool", chain);
  const elapsed = performance.now() - start;
  await wait(500);
  const views = (await link())!.revision - before;
  console.log(`pointer moves sent: ${moves} in ${elapsed.toFixed(0)} ms; views sent to the page: ${views} (at most ${Math.floor(elapsed / 50) + 1} allowed, one per 50 ms)`);
  expect(programOutput()).toContain(`session=${session}`);
  expect(await invoke("screenzoom_close", { clearInk: true })).toMatchObject({ ok: true });
});

test("click to reveal, with the pre-warm and without it, and wheel to redraw while drawing", async () => {
  test.setTimeout(900_000);
  const warm: number[] = [], warmNative: number[] = [];
  const cold: number[] = [], coldNative: number[] = [];
  const wheel: number[] = [];
  // Each click counts where the program says it belongs: with or without the pre-warm.
  const classify = (log: string, revealed: { ms: number; match: RegExpExecArray }) => {
    const prewarmed = /annotation requested: session=\d+, revision=\d+, prewarmed=true/.test(log);
    (prewarmed ? warm : cold).push(revealed.ms);
    (prewarmed ? warmNative : coldNative).push(Number(revealed.match[1]));
  };
  for (let round = 0; round < ROUNDS; round++) {
    // With the pre-warm: the page has acknowledged the view for where the pointer rests.
    let since = sinceNow();
    focusWine();
    let session = await openZoom(since, { x: 500 + 100 * round, y: 400 });
    await until(since, new RegExp(`canvas ACK received: session=${session}, revision=\\d+, active=true`));
    // The preview learns where the pointer rests from a move; the tick then sends that view ahead.
    x("xdotool", ["mousemove", String(501 + 100 * round), "401"]);
    await wait(2000);
    let mark = since().length;
    x("xdotool", ["click", "1"]);
    let revealed = await until(() => since().slice(mark), /canvas revealed: session=\d+, elapsed_ms=(\d+)/);
    classify(since().slice(mark), revealed);

    // Wheel steps over the page while drawing: time to the redraw, which the preview makes on the page's
    // acknowledgement of the new view.
    for (let step = 0; step < 3; step++) {
      const next = (await link())!.revision + 1;
      mark = since().length;
      const start = performance.now();
      await canvasTab.mouse.move(900, 500);
      await canvasTab.mouse.wheel(0, -100);
      await until(() => since().slice(mark), new RegExp(`annotation frame redrawn: session=${session}, revision=${next}`));
      wheel.push(performance.now() - start);
    }
    await closeZoom(since, session);

    // Without it: the pointer moves and clicks at once, before the tick sends the page that view.
    since = sinceNow();
    focusWine();
    session = await openZoom(since, { x: 300, y: 300 });
    await until(since, new RegExp(`canvas ACK received: session=${session}, revision=\\d+, active=true`));
    await wait(2000);
    mark = since().length;
    x("xdotool", ["mousemove", String(1400 - 50 * round), "800", "click", "1"]);
    revealed = await until(() => since().slice(mark), /canvas revealed: session=\d+, elapsed_ms=(\d+)/);
    classify(since().slice(mark), revealed);
    await closeZoom(since, session);
  }
  if (warm.length) {
    console.log(`click to reveal, pre-warmed (test side): ${stats(warm)}`);
    console.log(`click to reveal, pre-warmed (program's elapsed_ms): ${stats(warmNative)}`);
  }
  if (cold.length) {
    console.log(`click to reveal, not pre-warmed (test side): ${stats(cold)}`);
    console.log(`click to reveal, not pre-warmed (program's elapsed_ms): ${stats(coldNative)}`);
  }
  console.log(`wheel to redraw: ${stats(wheel)}`);
});
