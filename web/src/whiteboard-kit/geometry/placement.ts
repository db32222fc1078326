/** Where the selected-shape actions bar goes, in window pixels. */

export const BAR_WIDTH = 438;
export const BAR_HEIGHT = 76;
const GAP = 10;
const INSET = 8;

export type Rect = { x: number; y: number; w: number; h: number };

/** Centred under the shape, above it when it does not fit below, always 8 px inside the window. */
export function placeActionsBar(shape: Rect, window: { w: number; h: number }, topInset = INSET): Rect {
  const w = Math.max(0, Math.min(BAR_WIDTH, window.w - 2 * INSET));
  const h = BAR_HEIGHT;
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));
  const x = clamp(shape.x + shape.w / 2 - w / 2, INSET, window.w - INSET - w);
  let y = shape.y + shape.h + GAP;
  if (y + h > window.h - INSET) y = shape.y - GAP - h;
  y = clamp(y, topInset, window.h - INSET - h);
  return { x, y, w, h };
}
