import { expect, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { programOutput, root } from "./desktop-program";

// The full-screen zoom under Wine as the zoom's end-to-end checks and its benchmark drive it: the X
// display's pointer and keys, the zoom's view of the frozen picture, and the canvas page's editor
// (its camera and shapes) in its Chromium tab.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;

export function x(tool: string, args: string[]): string {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
}
export const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
// Under Wine on Xvfb the setup takes seconds and a monitor-sized frame up to one: generous waits.
export const SETUP = 90_000;
export const zoomHotkey = () => x("xdotool", ["key", "ctrl+1"]);

export type View = { scale: number; sourceX: number; sourceY: number; canvasX: number; canvasY: number; monitorX: number; monitorY: number; pixelRatio: number };
export type Link = { sessionId: number; revision: number; view: View | null; clearInk: boolean };
export type Camera = { x: number; y: number; z: number };
export type Point = { x: number; y: number };

/** The source pixel (screen coordinates) that the frozen zoom of `view` shows at screen point `p`. */
export const sourcePixel = (view: View, p: Point): Point => ({
  x: view.monitorX + view.sourceX + (p.x - view.monitorX) / view.scale,
  y: view.monitorY + view.sourceY + (p.y - view.monitorY) / view.scale,
});
/** Where the canvas page's viewport shows screen point `p`. */
export const viewportPoint = (view: View, p: Point): Point => ({ x: (p.x - view.canvasX) / view.pixelRatio, y: (p.y - view.canvasY) / view.pixelRatio });
/** Where page point `q` lies on screen under `camera` (the unzoomed canvas, the editor's own mapping). */
export const onScreen = (view: View, camera: Camera, q: Point): Point => ({
  x: view.canvasX + (q.x + camera.x) * camera.z * view.pixelRatio,
  y: view.canvasY + (q.y + camera.y) * camera.z * view.pixelRatio,
});
export const expectNear = (seen: Point, want: Point, what: string) => {
  expect(Math.abs(seen.x - want.x), `${what}: x ${seen.x} against ${want.x}`).toBeLessThan(0.01);
  expect(Math.abs(seen.y - want.y), `${what}: y ${seen.y} against ${want.y}`).toBeLessThan(0.01);
};

export type CanvasProbe = { camera: Camera; base: Camera | null; tool: string; shapes: { id: string; type: string; x: number; y: number }[] };
export const probeCanvas = (tab: Page) =>
  tab.evaluate(() => {
    const c = (window as unknown as { __canvas?: { editor: any; follower: any } }).__canvas;
    if (!c) return null;
    const shapes = [...c.editor.getCurrentPageShapeIds()].map((id: string) => c.editor.getShape(id)).map((s: any) => ({ id: s.id, type: s.type, x: s.x, y: s.y }));
    return { camera: c.editor.getCamera(), base: c.follower.remembered?.camera ?? null, tool: c.editor.getCurrentToolId(), shapes } as CanvasProbe;
  });
export const pageUnder = (tab: Page, v: Point) =>
  tab.evaluate((v) => (window as unknown as { __canvas: { editor: any } }).__canvas.editor.screenToPage(v) as Point, v);

/** Opens a zoom about the pointer at `at` and waits until its opening has reached its zoom (a
 * click freezes the zoom where the opening is, so a click before that would freeze a smaller one);
 * its session id. */
export async function openZoom(since: () => string, at: Point): Promise<string> {
  x("xdotool", ["mousemove", String(at.x), String(at.y)]);
  zoomHotkey();
  await expect.poll(() => /\[screenzoom\] preview ready: session=(\d+)/.exec(since())?.[1], { timeout: SETUP }).toBeTruthy();
  const session = /\[screenzoom\] preview ready: session=(\d+)/.exec(since())![1];
  await expect.poll(() => since().includes(`[screenzoom] opening finished: session=${session}, zoom=`), { timeout: SETUP }).toBe(true);
  return session;
}
export function sinceNow(): () => string {
  const before = programOutput().length;
  return () => programOutput().slice(before);
}

