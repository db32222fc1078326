/** A wheel event's vertical distance in pixels: lines count 16, pages the window's height. */
export function wheelPixels(deltaY: number, deltaMode: number, windowHeight: number): number {
  if (!Number.isFinite(deltaY)) return 0;
  if (deltaMode === 1) return deltaY * 16;
  if (deltaMode === 2) return deltaY * windowHeight;
  return deltaY;
}

export const WHEEL_THRESHOLD = 40;

/**
 * Adds wheel distance until it reaches the threshold, then answers the zoom's steps for it and
 * starts again: up zooms in, one step for every 100 px, at least one.
 */
export class ZoomWheel {
  private sum = 0;

  add(pixels: number): number | null {
    this.sum += pixels;
    if (Math.abs(this.sum) < WHEEL_THRESHOLD) return null;
    const steps = -Math.sign(this.sum) * Math.max(1, Math.floor(Math.abs(this.sum) / 100));
    this.sum = 0;
    return steps;
  }

  reset(): void {
    this.sum = 0;
  }
}

/** Wheel distance for an image's size: one step (true = larger, for the wheel up) each time the sum reaches the threshold. */
export class ImageWheel {
  private sum = 0;

  add(pixels: number): boolean | null {
    this.sum += pixels;
    if (Math.abs(this.sum) < WHEEL_THRESHOLD) return null;
    const up = this.sum < 0;
    this.sum = 0;
    return up;
  }

  reset(): void {
    this.sum = 0;
  }
}
