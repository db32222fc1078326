import type { CDPSession, Page } from "@playwright/test";

// Trusted pointer input sent straight to the browser, every move without waiting for the page:
// a busy page then gets several moves in one event, as it does from a real pen.

export type PointerKind = "mouse" | "pen" | "touch";
/** Where a page keeps its editor for tests. */
export type EditorRoot = "__harness" | "__canvas" | "__trialCanvas" | "__whiteboard";

/** The path of a stroke: a start, then `moves` points 2 px apart, the first well past the drag distance. */
export function strokePath(moves: number, x = 200, y = 300): Array<[number, number]> {
  return Array.from({ length: moves }, (_, i) => [x + 24 + 2 * (i % 300), y + 6 * Math.floor(i / 300) + (i % 2)] as [number, number]);
}

/**
 * Sends the moves `batch` at a time, each batch without waiting, as a digitiser sends several per
 * frame; a pen presses with `pressure(i)` at move i (0.5 throughout unless given).
 */
export async function sendStroke(
  page: Page,
  kind: PointerKind,
  start: [number, number],
  path: Array<[number, number]>,
  batch = path.length,
  pressure: (move: number) => number = () => 0.5,
): Promise<void> {
  const numbered = path.map((point, i) => [point, i] as const);
  const batches = Array.from({ length: Math.ceil(path.length / batch) }, (_, i) => numbered.slice(i * batch, (i + 1) * batch));
  const sendAll = async (send: (point: [number, number], move: number) => Promise<unknown>) => {
    for (const points of batches) await Promise.all(points.map(([point, i]) => send(point, i)));
  };
  const cdp: CDPSession = await page.context().newCDPSession(page);
  try {
    if (kind === "touch") {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: start[0], y: start[1], id: 1 }] });
      await sendAll(([x, y]) => cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y, id: 1 }] }));
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    } else {
      const force = (move: number) => (kind === "pen" ? pressure(move) : undefined);
      const common = { button: "left" as const, pointerType: kind };
      await cdp.send("Input.dispatchMouseEvent", { type: "mouseMoved", x: start[0], y: start[1], pointerType: kind });
      await cdp.send("Input.dispatchMouseEvent", { type: "mousePressed", x: start[0], y: start[1], buttons: 1, clickCount: 1, force: force(0), ...common });
      await sendAll(([x, y], i) => cdp.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y, buttons: 1, force: force(i), ...common }));
      const [x, y] = path[path.length - 1] ?? start;
      await cdp.send("Input.dispatchMouseEvent", { type: "mouseReleased", x, y, buttons: 0, clickCount: 1, force: force(path.length - 1), ...common });
    }
  } finally {
    await cdp.detach();
  }
}

/** The points, pressure included, of every draw shape on the editor's page, in page units. */
export function strokePoints(page: Page, editorPath: EditorRoot): Promise<Array<{ x: number; y: number; z: number }>> {
  return page.evaluate((root) => {
    type Point = { x: number; y: number; z: number };
    type Shape = { id: string; type: string; props: { segments?: { points: Point[] }[] } };
    type Kit = { getCurrentPageShapes(): Shape[]; getShapePageTransform(id: string): { applyToPoint(p: Point): { x: number; y: number } } };
    const editor = (window as unknown as Record<string, { editor: Kit }>)[root]!.editor;
    return editor
      .getCurrentPageShapes()
      .filter((s) => s.type === "draw")
      .flatMap((s) => (s.props.segments ?? []).flatMap((seg) => seg.points.map((p) => ({ ...editor.getShapePageTransform(s.id).applyToPoint(p), z: p.z }))));
  }, editorPath);
}

/** The points of every draw shape on the editor's page. */
export function keptPoints(page: Page, editorPath: EditorRoot): Promise<number> {
  return page.evaluate((root) => {
    type Shape = { type: string; props: { segments?: { points: unknown[] }[] } };
    const editor = (window as unknown as Record<string, { editor: { getCurrentPageShapes(): Shape[] } }>)[root]!.editor;
    return editor
      .getCurrentPageShapes()
      .filter((s) => s.type === "draw")
      .reduce((sum, s) => sum + (s.props.segments ?? []).reduce((n, seg) => n + seg.points.length, 0), 0);
  }, editorPath);
}
