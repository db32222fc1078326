// Pasted images: laid out in one row, all scaled by one factor so the row fits the view.

export type Size = { w: number; h: number };
export type Placed = { x: number; y: number; w: number; h: number };

export const PASTE_FIT = 0.95;

/** The one factor k = min(1, 0.95 x view width / total width, 0.95 x view height / tallest height). */
export function pasteScale(images: Size[], viewport: Size): number {
  const total = images.reduce((sum, i) => sum + i.w, 0);
  const tallest = images.reduce((max, i) => Math.max(max, i.h), 0);
  if (total <= 0 || tallest <= 0) return 1;
  return Math.min(1, (PASTE_FIT * viewport.w) / total, (PASTE_FIT * viewport.h) / tallest);
}

/** Left to right, the row centred horizontally and each image centred vertically in the view. */
export function pasteLayout(images: Size[], viewport: Placed): { scale: number; boxes: Placed[] } {
  const scale = pasteScale(images, viewport);
  const rowWidth = images.reduce((sum, i) => sum + i.w * scale, 0);
  let x = viewport.x + (viewport.w - rowWidth) / 2;
  const boxes = images.map((i) => {
    const w = i.w * scale;
    const h = i.h * scale;
    const box = { x, y: viewport.y + (viewport.h - h) / 2, w, h };
    x += w;
    return box;
  });
  return { scale, boxes };
}
