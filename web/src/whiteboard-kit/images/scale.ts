/** Sizes of inserted images. */

export const IMAGE_FIT = 0.95;
export const IMAGE_STEP = 5;
export const IMAGE_MIN_PERCENT = 10;
export const IMAGE_MAX_PERCENT = 300;

/** The largest size of the image's aspect ratio inside 95 % of the viewport. */
export function fitImage(image: { w: number; h: number }, viewport: { w: number; h: number }): { w: number; h: number } {
  const scale = Math.min((viewport.w * IMAGE_FIT) / image.w, (viewport.h * IMAGE_FIT) / image.h);
  return { w: image.w * scale, h: image.h * scale };
}

const usable = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

/**
 * The next zoom percent of an image for one wheel step (up: larger), or null when the image has
 * no usable base size: a missing, zero or non-finite base would give a non-finite size.
 */
export function nextImagePercent(currentWidth: number, base: { w?: unknown; h?: unknown }, up: boolean): number | null {
  if (!usable(base.w) || !usable(base.h) || !Number.isFinite(currentWidth)) return null;
  const percent = Math.round((currentWidth / base.w) * 100);
  const next = Math.round(percent / IMAGE_STEP) * IMAGE_STEP + (up ? IMAGE_STEP : -IMAGE_STEP);
  return Math.min(IMAGE_MAX_PERCENT, Math.max(IMAGE_MIN_PERCENT, next));
}

/** The box of an image at a percent of its base size, about the old box's centre. */
export function scaledImageBox(box: { x: number; y: number; w: number; h: number }, base: { w: number; h: number }, percent: number) {
  const w = (base.w * percent) / 100;
  const h = (base.h * percent) / 100;
  return { x: box.x + box.w / 2 - w / 2, y: box.y + box.h / 2 - h / 2, w, h };
}
