// Telling a scribble (pen strokes rubbed back and forth, or round and round, over ink) from ink.
// Pure functions over page-space points; the zoom turns screen-pixel thresholds into page units.
import { bounds, diagonal, dist, pathLength, type Vec } from "./geometry";
import { recognizeStroke } from "./recognize";

export type ScribbleKind = "gesture" | "crossings" | "coverage";

export const SCRIBBLE_MIN_SCREEN_LENGTH = 72;
export const SCRIBBLE_MIN_LENGTH_OVER_DIAGONAL = 2.2;
export const RESAMPLE_SCREEN_SPACING = 6;
export const RESAMPLE_MAX_POINTS = 512;
export const END_ZONE = 0.24;
export const MIN_TRAVEL = 0.82;
export const ZIGZAG_TURN = 0.25;
export const ZIGZAG_OVERLAP = 0.2;
export const ZIGZAG_SWING_RATIO = 0.65;
export const CIRCLING_MIN_WINDING = 3.8 * Math.PI;
export const CIRCLING_MIN_SHARE = 0.85;
export const CIRCLING_SCREEN_NEAR = 5;
export const CIRCLING_NEAR_RATIO = 0.08;
export const CIRCLING_MIN_SCREEN_SIDE = 12;

/** Points `spacing` apart along the path, at most `max` of them. */
export function resample(points: readonly Vec[], spacing: number, max: number): Vec[] {
  const out: Vec[] = [points[0]];
  let carried = 0;
  for (let i = 1; i < points.length && out.length < max; i++) {
    let a = points[i - 1];
    const b = points[i];
    let segment = dist(a, b);
    while (carried + segment >= spacing && out.length < max) {
      const t = (spacing - carried) / segment;
      a = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
      out.push(a);
      segment = dist(a, b);
      carried = 0;
    }
    carried += segment;
  }
  if (out.length < max && dist(out[out.length - 1], points[points.length - 1]) > 0) out.push(points[points.length - 1]);
  return out;
}

/** The direction most segments run along, from the length-weighted doubled angles. */
function principalAngle(points: readonly Vec[]): number {
  let s = 0;
  let c = 0;
  for (let i = 1; i < points.length; i++) {
    const dx = points[i].x - points[i - 1].x;
    const dy = points[i].y - points[i - 1].y;
    const l = Math.hypot(dx, dy);
    if (l === 0) continue;
    const a = Math.atan2(dy, dx);
    s += l * Math.sin(2 * a);
    c += l * Math.cos(2 * a);
  }
  return 0.5 * Math.atan2(s, c);
}

/** Turns round the box's centre, ignoring points too near it: a stroke circling over ink. */
function circles(points: readonly Vec[], zoom: number): boolean {
  const box = bounds(points);
  const side = Math.min(box.maxX - box.minX, box.maxY - box.minY);
  if (side * zoom < CIRCLING_MIN_SCREEN_SIDE) return false;
  const centre = { x: (box.minX + box.maxX) / 2, y: (box.minY + box.maxY) / 2 };
  const near = Math.max(CIRCLING_SCREEN_NEAR / zoom, CIRCLING_NEAR_RATIO * side);
  let winding = 0;
  let turning = 0;
  let last: number | undefined;
  for (const p of points) {
    if (dist(p, centre) < near) continue;
    const angle = Math.atan2(p.y - centre.y, p.x - centre.x);
    if (last !== undefined) {
      let step = angle - last;
      if (step > Math.PI) step -= 2 * Math.PI;
      if (step < -Math.PI) step += 2 * Math.PI;
      winding += step;
      turning += Math.abs(step);
    }
    last = angle;
  }
  return Math.abs(winding) >= CIRCLING_MIN_WINDING && Math.abs(winding) >= CIRCLING_MIN_SHARE * turning;
}

/** Swings of the motion along the direction that turn back by at least a quarter of the extent. */
function hasZigzag(along: readonly number[], extent: number): boolean {
  const turn = ZIGZAG_TURN * extent;
  const turns: number[] = [along[0]];
  let direction = 0;
  let extreme = along[0];
  for (const u of along) {
    if (direction >= 0 && u > extreme) extreme = u;
    else if (direction <= 0 && u < extreme) extreme = u;
    if (direction >= 0 && extreme - u >= turn) {
      turns.push(extreme);
      direction = -1;
      extreme = u;
    } else if (direction <= 0 && u - extreme >= turn) {
      turns.push(extreme);
      direction = 1;
      extreme = u;
    }
  }
  turns.push(extreme);
  const swings = turns.slice(1).map((u, i) => [Math.min(u, turns[i]), Math.max(u, turns[i])] as const);
  for (let i = 0; i + 4 <= swings.length; i++) {
    const four = swings.slice(i, i + 4);
    const overlap = Math.min(...four.map((s) => s[1])) - Math.max(...four.map((s) => s[0]));
    const sizes = four.map((s) => s[1] - s[0]);
    if (overlap >= ZIGZAG_OVERLAP * extent && Math.min(...sizes) <= ZIGZAG_SWING_RATIO * Math.max(...sizes)) return true;
  }
  return false;
}

/**
 * What the pen's strokes of one press are as a scribble: a "gesture" (rubbed hard: erase what it
 * touches), "crossings" (a few thin strokes back and forth: erase what it crosses), "coverage"
 * (erase what it covers), or null for ink.
 */
export function classifyScribble(strokes: readonly (readonly Vec[])[], zoom: number): ScribbleKind | null {
  const points = strokes.flat();
  if (points.length < 3) return null;
  const length = strokes.reduce((total, s) => total + pathLength(s), 0);
  const D = diagonal(bounds(points));
  if (length * zoom < Math.max(SCRIBBLE_MIN_SCREEN_LENGTH, SCRIBBLE_MIN_LENGTH_OVER_DIAGONAL * D * zoom)) return null;
  if (strokes.length === 1 && recognizeStroke(strokes[0])) return null;

  const sampled = resample(points, Math.max(RESAMPLE_SCREEN_SPACING / zoom, length / 500), RESAMPLE_MAX_POINTS);
  if (circles(sampled, zoom)) return "gesture";

  const angle = principalAngle(sampled);
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const along = sampled.map((p) => p.x * cos + p.y * sin);
  const across = sampled.map((p) => -p.x * sin + p.y * cos);
  const extent = Math.max(...along) - Math.min(...along);
  const width = Math.max(...across) - Math.min(...across);
  if (extent < width || extent === 0) return null;

  let travel = 0;
  for (let i = 1; i < along.length; i++) travel += Math.abs(along[i] - along[i - 1]);
  const sampledLength = pathLength(sampled);
  const share = sampledLength > 0 ? travel / sampledLength : 0;
  if (share < MIN_TRAVEL) return null;

  const low = Math.min(...along) + END_ZONE * extent;
  const high = Math.max(...along) - END_ZONE * extent;
  let zone = 0;
  let alternations = 0;
  for (const u of along) {
    const here = u <= low ? -1 : u >= high ? 1 : 0;
    if (here !== 0 && here !== zone) {
      if (zone !== 0) alternations++;
      zone = here;
    }
  }

  if (
    alternations >= 5 ||
    (alternations === 4 && width <= 0.5 * extent && share >= 0.87) ||
    (width <= 0.55 * extent && share >= 0.9 && hasZigzag(along, extent))
  ) {
    return "gesture";
  }
  if (alternations === 3 || alternations === 4) return width <= 0.4 * extent && share >= 0.9 ? "crossings" : "coverage";
  return null;
}
