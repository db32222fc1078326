/** Free-hand curved arrows: the sampled path, its smoothing and the head, in page units. */

export type Point = { x: number; y: number };

export const BODY_SPACING = 3;
export const BODY_POINT_CAP = 4096;
export const OUTPUT_SPACING = 8;
export const OUTPUT_POINT_CAP = 1024;
export const SAMPLE_DISTANCE = 2;
export const FINAL_SAMPLE_DISTANCE = 0.001;
export const MIN_PATH_LENGTH = 6;
const KERNEL = [1, 8, 28, 56, 70, 56, 28, 8, 1] as const;

/** Adds a sample unless it is too close to the last one; every distance is in screen pixels over the zoom. */
export function addSample(samples: Point[], point: Point, zoom: number, final = false): boolean {
  const last = samples[samples.length - 1];
  const min = final ? FINAL_SAMPLE_DISTANCE : SAMPLE_DISTANCE / zoom;
  if (last && Math.hypot(point.x - last.x, point.y - last.y) < min) return false;
  samples.push({ x: point.x, y: point.y });
  return true;
}

export function pathLength(points: readonly Point[]): number {
  let length = 0;
  for (let i = 1; i < points.length; i++) length += Math.hypot(points[i]!.x - points[i - 1]!.x, points[i]!.y - points[i - 1]!.y);
  return length;
}

/**
 * Points at equal arc length along the path, both ends kept; the spacing is at most `spacing`
 * unless that would take more than `cap` points, then the cap decides.
 */
export function resample(points: readonly Point[], spacing: number, cap: number): Point[] {
  if (points.length < 2) return points.map((p) => ({ ...p }));
  const total = pathLength(points);
  if (!(total > 0)) return [{ ...points[0]! }, { ...points[points.length - 1]! }];
  const count = Math.min(cap, Math.max(2, Math.ceil(total / spacing) + 1));
  const step = total / (count - 1);
  const out: Point[] = [{ ...points[0]! }];
  let segment = 1;
  let segmentStart = 0;
  let segmentLength = Math.hypot(points[1]!.x - points[0]!.x, points[1]!.y - points[0]!.y);
  for (let i = 1; i < count - 1; i++) {
    const at = i * step;
    while (segmentStart + segmentLength < at && segment < points.length - 1) {
      segmentStart += segmentLength;
      segment++;
      segmentLength = Math.hypot(points[segment]!.x - points[segment - 1]!.x, points[segment]!.y - points[segment - 1]!.y);
    }
    const a = points[segment - 1]!;
    const b = points[segment]!;
    const t = segmentLength > 0 ? (at - segmentStart) / segmentLength : 0;
    out.push({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
  }
  out.push({ ...points[points.length - 1]! });
  return out;
}

/**
 * One pass of the 9-tap binomial kernel. Beyond an end the path is mirrored through the end
 * point, so the ends keep their direction; a path too short for the whole window uses what it has.
 * The end points stay where they are.
 */
export function smoothOnce(points: readonly Point[]): Point[] {
  const n = points.length;
  if (n < 3) return points.map((p) => ({ ...p }));
  const first = points[0]!;
  const last = points[n - 1]!;
  const out: Point[] = new Array(n);
  out[0] = { ...first };
  out[n - 1] = { ...last };
  for (let i = 1; i < n - 1; i++) {
    let x = 0;
    let y = 0;
    let weight = 0;
    for (let k = -4; k <= 4; k++) {
      const j = i + k;
      let px: number;
      let py: number;
      if (j < 0) {
        if (-j > n - 1) continue;
        px = 2 * first.x - points[-j]!.x;
        py = 2 * first.y - points[-j]!.y;
      } else if (j > n - 1) {
        const m = 2 * (n - 1) - j;
        if (m < 0) continue;
        px = 2 * last.x - points[m]!.x;
        py = 2 * last.y - points[m]!.y;
      } else {
        px = points[j]!.x;
        py = points[j]!.y;
      }
      const w = KERNEL[k + 4]!;
      x += px * w;
      y += py * w;
      weight += w;
    }
    out[i] = { x: x / weight, y: y / weight };
  }
  return out;
}

/** The drawn body: resampled fine, smoothed twice, resampled coarse. */
export function smoothPath(samples: readonly Point[], zoom: number): Point[] {
  const fine = resample(samples, BODY_SPACING / zoom, BODY_POINT_CAP);
  const smoothed = smoothOnce(smoothOnce(fine));
  return resample(smoothed, OUTPUT_SPACING / zoom, OUTPUT_POINT_CAP);
}

export function headLength(strokeWidth: number, length: number): number {
  return Math.min(Math.max(12, 4 * strokeWidth), 0.45 * length);
}

/**
 * The head: barb, tip, barb. The direction comes from the last distinct point, corrected by the
 * point before it, so a head on a bend points along the curve rather than along its last chord.
 */
export function arrowHead(path: readonly Point[], strokeWidth: number): [Point, Point, Point] | null {
  const n = path.length;
  if (n < 2) return null;
  const tip = path[n - 1]!;
  let i = n - 2;
  while (i >= 0 && path[i]!.x === tip.x && path[i]!.y === tip.y) i--;
  if (i < 0) return null;
  const near = { x: path[i]!.x - tip.x, y: path[i]!.y - tip.y };
  let back = near;
  if (i > 0) {
    const far = { x: path[i - 1]!.x - tip.x, y: path[i - 1]!.y - tip.y };
    back = { x: near.x - (1.25 / 6) * far.x, y: near.y - (1.25 / 6) * far.y };
  }
  let d = Math.hypot(back.x, back.y);
  if (!(d > 0)) {
    back = near;
    d = Math.hypot(near.x, near.y);
  }
  const length = headLength(strokeWidth, pathLength(path));
  const ux = back.x / d;
  const uy = back.y / d;
  const barb = (angle: number): Point => {
    const c = Math.cos(angle);
    const s = Math.sin(angle);
    return { x: tip.x + (ux * c - uy * s) * length, y: tip.y + (ux * s + uy * c) * length };
  };
  return [barb(Math.PI / 6), { ...tip }, barb(-Math.PI / 6)];
}

/** Whether a finished path is long enough to keep. */
export function isLongEnough(samples: readonly Point[], zoom: number): boolean {
  return pathLength(samples) >= MIN_PATH_LENGTH / zoom;
}
