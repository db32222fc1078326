/** The rules of quick draw: the unbiased pick, the wheel numbers, the count field and the wheel's look per frame. */

export const MAX_COUNT = 9999;
export const DEFAULT_COUNT = 10;
export const STORAGE_KEY = "quickDraw.participants";
export const ANIMATION_MS = 1000;
export const ITEM_HEIGHT = 68;
export const SCROLLED_ITEMS = 24;
export const WHEEL_ITEMS = 27;
export const START_SHIFT = -SCROLLED_ITEMS * ITEM_HEIGHT;

const TWO_POW_32 = 2 ** 32;

/** The largest multiple of n not above 2^32: 32-bit values at or above it would favour the low numbers. */
export function rejectionLimit(n: number): number {
  return Math.floor(TWO_POW_32 / n) * n;
}

/** A 32-bit value from the browser's cryptographic source. */
export function cryptoRandom32(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0]!;
}

/** A number from 1 to n, each equally likely: values at or above the limit are drawn again. */
export function pickNumber(n: number, random32: () => number = cryptoRandom32): number {
  const limit = rejectionLimit(n);
  for (;;) {
    const value = random32();
    if (value < limit) return (value % n) + 1;
  }
}

/** a brought into 1 … n, going round. */
export function wrap(a: number, n: number): number {
  return ((((a - 1) % n) + n) % n) + 1;
}

/** The wheel for pick p: item 1 is p, item 0 the number before it, 27 items in all. */
export function wheelNumbers(pick: number, n: number): number[] {
  return Array.from({ length: WHEEL_ITEMS }, (_, m) => wrap(pick - 1 + m, n));
}

/** The count a text stands for, or none when it is empty, 0 or above the maximum. */
export function countOf(text: string): number | null {
  if (!/^\d{1,4}$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= MAX_COUNT ? n : null;
}

/** The stored count as the field starts from: anything but an integer from 1 to 9999 gives 10. */
export function storedCount(value: string | null): number {
  if (value === null || !/^\d+$/.test(value)) return DEFAULT_COUNT;
  const n = Number(value);
  return n >= 1 && n <= MAX_COUNT ? n : DEFAULT_COUNT;
}

/** Whether typing may leave this text in the field: empty, or one to four digits. */
export function acceptsTyped(text: string): boolean {
  return /^\d{0,4}$/.test(text);
}

/** The stepper's new count; an invalid field counts as 10. */
export function stepCount(text: string, step: number): number {
  const current = countOf(text) ?? DEFAULT_COUNT;
  return Math.min(MAX_COUNT, Math.max(1, current + step));
}

/** How item i looks when the track is shifted by y pixels (negative while it moves). */
export function itemLook(i: number, y: number): { scale: number; opacity: number } {
  const centre = 1 - y / ITEM_HEIGHT;
  const d = Math.abs(i - centre);
  return { scale: Math.max(0.64, 1 - 0.24 * d), opacity: Math.max(0, 1 - 0.58 * d) };
}

/** cubic-bezier(x1, y1, x2, y2) as CSS computes it: the curve's y at the point whose x is t. */
export function cubicBezier(x1: number, y1: number, x2: number, y2: number): (t: number) => number {
  const coordinate = (a: number, b: number, s: number) => 3 * a * s * (1 - s) ** 2 + 3 * b * s * s * (1 - s) + s ** 3;
  const slope = (a: number, b: number, s: number) => 3 * a * (1 - s) ** 2 + 6 * (b - a) * s * (1 - s) + 3 * (1 - b) * s * s;
  return (t: number) => {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Newton's steps from t, then halving where the slope is too flat to trust.
    let s = t;
    for (let i = 0; i < 8; i++) {
      const dx = coordinate(x1, x2, s) - t;
      if (Math.abs(dx) < 1e-7) return coordinate(y1, y2, s);
      const d = slope(x1, x2, s);
      if (Math.abs(d) < 1e-6) break;
      s -= dx / d;
    }
    let lo = 0;
    let hi = 1;
    s = t;
    while (hi - lo > 1e-7) {
      if (coordinate(x1, x2, s) < t) lo = s;
      else hi = s;
      s = (lo + hi) / 2;
    }
    return coordinate(y1, y2, s);
  };
}

export const wheelEasing = cubicBezier(0.23, 1, 0.32, 1);

/** The track's shift at a time into the draw: from -1632 px to 0 over the animation. */
export function shiftAt(elapsedMs: number): number {
  const progress = Math.min(1, Math.max(0, elapsedMs / ANIMATION_MS));
  const remaining = 1 - wheelEasing(progress);
  return remaining === 0 ? 0 : START_SHIFT * remaining;
}
