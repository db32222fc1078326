import { expect, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appData, openSettingsWindow, pageInvoker, programOutput, startDesktop, stopDesktop, windowOf, type Reply } from "./desktop-program";
import { slides, startFake, type FakeProgram } from "./fake-presentation";

// The canvas page's slide ink on the real program under Wine, for the specs that drive it: the
// fake presentation program shows its saved 12-slide deck, automatic detection enters the show,
// and the canvas window's page runs in a Chromium tab through the development host with
// "powerpoint.autoSaveInk" on.

export type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;
export type State = { connected: boolean; sessionId: string; slideId: number; pageEpoch: number; persistent: boolean; documentKey: string };

export const documentKey = "c:\\decks\\talk.pptx";
export const documentDir = join(appData, "powerpoint-annotations", "v1", createHash("md5").update(documentKey).digest("hex"));
export const [slide1, slide2] = [slides[0]!.id, slides[1]!.id];

/** Every stored file of a slide, in whatever generation folder holds it. */
export function slideFiles(slideId: number): string[] {
  if (!existsSync(documentDir)) return [];
  return readdirSync(documentDir)
    .filter((g) => g.startsWith("generation-"))
    .map((g) => join(documentDir, g, `${slideId}.json`))
    .filter((f) => existsSync(f));
}
/**
 * How many shapes the store holds for a slide (a cleared slide's file holds no snapshot); -1 while
 * its file is not JSON (a damaged file the program has not set aside yet), so a poll waits on.
 */
export function storedShapes(slideId: number): number {
  const file = slideFiles(slideId).at(-1);
  if (!file) return 0;
  let parsed: { snapshot: { store: Record<string, unknown> } | null };
  try {
    parsed = JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return -1;
  }
  return parsed.snapshot ? Object.keys(parsed.snapshot.store).filter((k) => k.startsWith("shape:")).length : 0;
}
export const logLines = (text: string) => programOutput().split(/\r?\n/).filter((l) => l.includes(text));
export const inkLoads = (slideId: number) => logLines(`powerpoint.ink_load slide_id=${slideId} `).map((l) => JSON.parse(l.slice(l.indexOf("{"))) as Record<string, number | string>);

/** The page's own load lines, as the canvas tab printed them. */
export const pageLoads: string[] = [];

export type Run = { fake: FakeProgram; context: BrowserContext; canvas: Page; settings: Page; fromSettings: Invoke; fromCanvas: Invoke };
/** A fresh context each start: the program's development host listens on a new port, so a new origin. */
export async function open(browser: Browser): Promise<Run> {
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

/** The program, its pages and the fake presentation program, started afresh. */
export async function startRun(browser: Browser): Promise<Run> {
  await startDesktop();
  const r = await open(browser);
  r.fake = await startFake();
  return r;
}

export async function stopRun(r: Run | undefined): Promise<void> {
  await r?.fake.stop();
  await r?.context.close();
  stopDesktop();
}

export async function enterShow(r: Run): Promise<State> {
  expect(await r.fromSettings("powerpoint_set_auto_detection", { enabled: true, autoAnnotate: true })).toMatchObject({ ok: true });
  await expect.poll(async () => ((await r.fromCanvas("powerpoint_status")).value as State).connected, { timeout: 90_000 }).toBe(true);
  await r.canvas.waitForFunction(() => !!(window as unknown as { __canvas?: unknown }).__canvas, null, { timeout: 30_000 });
  return (await r.fromCanvas("powerpoint_status")).value as State;
}

export const canvasEval = <T,>(r: Run, fn: (editor: EditorLike) => T) =>
  r.canvas.evaluate(`(${fn.toString()})(window.__canvas.editor)`) as Promise<T>;
export type EditorLike = {
  getCurrentPageShapeIds(): Set<string>;
  getCamera(): { x: number; y: number; z: number };
  setCamera(c: { x: number; y: number; z: number }): void;
  createShapes(shapes: unknown[]): void;
};
export const shapes = (r: Run) => canvasEval(r, (e) => e.getCurrentPageShapeIds().size);
export const calls = (r: Run, key: string) => r.canvas.evaluate((k) => (window as unknown as { __calls: Record<string, number> }).__calls[k] ?? 0, key);
export const slideNow = async (r: Run) => ((await r.fromCanvas("powerpoint_status")).value as State).slideId;

export async function stroke(r: Run, from: [number, number], to: [number, number]) {
  await r.canvas.mouse.move(...from);
  await r.canvas.mouse.down();
  await r.canvas.mouse.move(...to, { steps: 12 });
  await r.canvas.mouse.up();
}
