/** The box a press-and-drag spans for each box tool, in page units. */

export type Box = { x: number; y: number; w: number; h: number };
export type DragKind = "center-square" | "center-circle" | "center-ellipse" | "box" | "sphere";

export const MIN_DRAG_SIZE = 4;

/**
 * The shape's box, and its extent: the size the minimum applies to. A centre shape is measured
 * by its half size (the distance dragged from the centre), a box shape by its full size.
 */
export function dragBox(kind: DragKind, origin: { x: number; y: number }, current: { x: number; y: number }): { box: Box; extent: { w: number; h: number } } {
  const dx = current.x - origin.x;
  const dy = current.y - origin.y;
  const centred = (hw: number, hh: number) => ({ box: { x: origin.x - hw, y: origin.y - hh, w: 2 * hw, h: 2 * hh }, extent: { w: hw, h: hh } });
  switch (kind) {
    case "center-square": {
      const half = Math.max(Math.abs(dx), Math.abs(dy));
      return centred(half, half);
    }
    case "center-circle": {
      const r = Math.hypot(dx, dy);
      return centred(r, r);
    }
    case "center-ellipse":
      return centred(Math.abs(dx), Math.abs(dy));
    case "box": {
      const box = { x: Math.min(origin.x, current.x), y: Math.min(origin.y, current.y), w: Math.abs(dx), h: Math.abs(dy) };
      return { box, extent: { w: box.w, h: box.h } };
    }
    case "sphere": {
      const side = Math.max(Math.abs(dx), Math.abs(dy));
      const box = { x: dx < 0 ? origin.x - side : origin.x, y: dy < 0 ? origin.y - side : origin.y, w: side, h: side };
      return { box, extent: { w: side, h: side } };
    }
  }
}

export function isBelowMinimum(extent: { w: number; h: number }): boolean {
  return extent.w < MIN_DRAG_SIZE || extent.h < MIN_DRAG_SIZE;
}
