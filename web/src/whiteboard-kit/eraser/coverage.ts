// Whether erased pieces (convex polygons) leave anything of a rectangle: the test that decides
// between masking a shape and deleting it.
import type { Vec } from "./mask";

export const COVERAGE_MAX_SEGMENTS = 64;
export const COVERAGE_MAX_PIECES = 128;
const EPSILON = 1e-6;

export type Rect = { x: number; y: number; w: number; h: number };

const cross = (o: Vec, a: Vec, b: Vec) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);

function area(polygon: readonly Vec[]): number {
  let total = 0;
  for (let i = 0; i < polygon.length; i++) {
    const a = polygon[i];
    const b = polygon[(i + 1) % polygon.length];
    total += a.x * b.y - a.y * b.x;
  }
  return total / 2;
}

/** The polygon turned counter-clockwise (in y-up terms), so its inside lies left of each edge. */
function counterClockwise(polygon: readonly Vec[]): Vec[] {
  return area(polygon) < 0 ? [...polygon].reverse() : [...polygon];
}

/** The part of `polygon` on the left of a→b (keep > 0) or on its right (keep < 0). */
function clip(polygon: readonly Vec[], a: Vec, b: Vec, keep: 1 | -1): Vec[] {
  const out: Vec[] = [];
  for (let i = 0; i < polygon.length; i++) {
    const p = polygon[i];
    const q = polygon[(i + 1) % polygon.length];
    const sp = keep * cross(a, b, p);
    const sq = keep * cross(a, b, q);
    if (sp >= 0) out.push(p);
    if ((sp >= 0) !== (sq >= 0)) {
      const t = sp / (sp - sq);
      out.push({ x: p.x + (q.x - p.x) * t, y: p.y + (q.y - p.y) * t });
    }
  }
  return out.length >= 3 ? out : [];
}

function inside(point: Vec, convex: readonly Vec[]): boolean {
  for (let i = 0; i < convex.length; i++) if (cross(convex[i], convex[(i + 1) % convex.length], point) < -EPSILON) return false;
  return true;
}

/** `piece` without the convex `hole`: up to one convex piece per edge of the hole. */
function subtract(piece: readonly Vec[], hole: readonly Vec[]): Vec[][] {
  const pieces: Vec[][] = [];
  let rest: Vec[] = [...piece];
  for (let i = 0; i < hole.length && rest.length; i++) {
    const a = hole[i];
    const b = hole[(i + 1) % hole.length];
    const outside = clip(rest, a, b, -1);
    if (outside.length && Math.abs(area(outside)) > EPSILON) pieces.push(outside);
    rest = clip(rest, a, b, 1);
  }
  return pieces;
}

/** True when the convex pieces together cover the whole rectangle. */
export function coversRect(rect: Rect, polygons: readonly (readonly Vec[])[]): boolean {
  const corners = [
    { x: rect.x, y: rect.y },
    { x: rect.x + rect.w, y: rect.y },
    { x: rect.x + rect.w, y: rect.y + rect.h },
    { x: rect.x, y: rect.y + rect.h },
  ];
  const convex = polygons.filter((p) => p.length >= 3).map(counterClockwise);
  if (convex.some((p) => corners.every((c) => inside(c, p)))) return true;
  if (convex.length > COVERAGE_MAX_SEGMENTS) return false;
  let pieces: Vec[][] = [counterClockwise(corners)];
  for (const hole of convex) {
    const next: Vec[][] = [];
    for (const piece of pieces) next.push(...subtract(piece, hole));
    if (next.length > COVERAGE_MAX_PIECES) return false;
    pieces = next;
    if (pieces.length === 0) return true;
  }
  return pieces.every((p) => Math.abs(area(p)) <= EPSILON);
}
