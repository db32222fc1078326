// Strokes as a mouse or pen puts them down, for the recogniser's table of hand-drawn shapes: the
// pen slows into corners and speeds along sides, the line wanders in a slow tremor, corners are
// cut round, points land on whole units (as a mouse at 100 % does), and the end stops short of
// the start or runs past it. Every stroke comes from a seed, so every run sees the same points.
import { random } from "./corpus";
import type { Vec } from "./geometry";

export type SketchOptions = {
  seed: number;
  /** Where on the outline the pen goes down, as a fraction of its length. */
  startAt?: number;
  /** Drawn the other way round. */
  reverse?: boolean;
  /** The part of the outline left undrawn, as a fraction of its length; negative runs past the start. */
  gap?: number;
  /** The tremor's size as a fraction of the shape's size. */
  tremor?: number;
  /** Whole-unit points, as a mouse gives them. */
  quantise?: boolean;
};

/** A slow random wander: each step keeps most of the last offset and adds a little jitter. */
function wander(next: () => number, smooth = 0.92) {
  let v = 0;
  return () => (v = smooth * v + (1 - smooth) * (next() - 0.5) * 2 * 3.5);
}

const len = (a: Vec, b: Vec) => Math.hypot(b.x - a.x, b.y - a.y);

/**
 * A closed outline (the corners in order, or many points for a curve) drawn in one stroke.
 * `curve` marks an outline whose points are samples of a curve: no slowing into its "corners".
 */
export function sketch(outline: readonly Vec[], options: SketchOptions, curve = false): Vec[] {
  const { seed, startAt = 0, reverse = false, gap = 0, tremor = 0.012, quantise = true } = options;
  const next = random(seed);
  const corners = reverse ? [...outline].reverse() : [...outline];
  const n = corners.length;
  const ring = [...corners, corners[0]];
  const sides = ring.slice(1).map((b, i) => len(ring[i], b));
  const total = sides.reduce((a, b) => a + b, 0);
  const xs = corners.map((v) => v.x);
  const ys = corners.map((v) => v.y);
  const size = Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys));
  // Position and distance to the nearest corner at arc length s.
  const at = (s: number): { p: Vec; corner: number } => {
    let d = ((s % total) + total) % total;
    for (let i = 0; i < n; i++) {
      if (d <= sides[i] || i === n - 1) {
        const t = Math.min(1, d / sides[i]);
        return { p: { x: ring[i].x + (ring[i + 1].x - ring[i].x) * t, y: ring[i].y + (ring[i + 1].y - ring[i].y) * t }, corner: Math.min(d, sides[i] - d) };
      }
      d -= sides[i];
    }
    return { p: ring[0], corner: 0 };
  };
  const round = (0.02 + 0.02 * next()) * size;
  const wx = wander(next);
  const wy = wander(next);
  const amount = tremor * size;
  const fast = size / 25;
  const slow = Math.max(0.6, size / 200);
  const out: Vec[] = [];
  const end = total * (1 - gap);
  for (let s = 0; s <= end; ) {
    const pos = startAt * total + s;
    const here = at(pos);
    // Corners cut round: the mean of the outline a little before and after.
    const a = at(pos - round).p;
    const b = at(pos + round).p;
    const p = curve ? here.p : { x: (a.x + b.x + 2 * here.p.x) / 4, y: (a.y + b.y + 2 * here.p.y) / 4 };
    let x = p.x + amount * wx() + (next() - 0.5) * 0.8;
    let y = p.y + amount * wy() + (next() - 0.5) * 0.8;
    if (quantise) [x, y] = [Math.round(x), Math.round(y)];
    if (out.length === 0 || out[out.length - 1]!.x !== x || out[out.length - 1]!.y !== y) out.push({ x, y });
    // Slow into corners, fast along the sides.
    const speed = curve ? fast * 0.6 : slow + (fast - slow) * Math.min(1, here.corner / (0.15 * size));
    s += speed * (0.6 + 0.8 * next());
  }
  return out;
}

/** A line from a to b, slightly bowed, with a hook at neither end. */
export function sketchLine(a: Vec, b: Vec, seed: number): Vec[] {
  const next = random(seed);
  const length = len(a, b);
  const bow = (next() - 0.5) * 0.04 * length;
  const normal = { x: -(b.y - a.y) / length, y: (b.x - a.x) / length };
  const out: Vec[] = [];
  for (let s = 0; s <= length; s += Math.max(1, length / 40) * (0.6 + 0.8 * next())) {
    const t = s / length;
    const off = bow * 4 * t * (1 - t) + (next() - 0.5) * 0.8;
    out.push({ x: Math.round(a.x + (b.x - a.x) * t + normal.x * off), y: Math.round(a.y + (b.y - a.y) * t + normal.y * off) });
  }
  out.push({ x: Math.round(b.x), y: Math.round(b.y) });
  return out;
}

/**
 * A round outline as a hand draws it: not quite round (a slight egg and a slight squash of
 * random phase) and sampled densely, `rx` by `ry`, turned by `rotation`.
 */
export function roundOutline(cx: number, cy: number, rx: number, ry: number, seed: number, rotation = 0): Vec[] {
  const next = random(seed);
  const egg = 0.03 * next();
  const squash = 0.03 * next();
  const [p1, p2] = [next() * 2 * Math.PI, next() * 2 * Math.PI];
  const c = Math.cos(rotation);
  const s = Math.sin(rotation);
  return Array.from({ length: 120 }, (_, i) => {
    const t = (2 * Math.PI * i) / 120;
    const k = 1 + egg * Math.cos(t + p1) + squash * Math.cos(2 * t + p2);
    const x = rx * k * Math.cos(t);
    const y = ry * k * Math.sin(t);
    return { x: cx + x * c - y * s, y: cy + x * s + y * c };
  });
}

/** A box of four separate strokes, one per side, each a little short of or past its corners. */
export function sketchBox(w: number, h: number, seed: number, reverse = false): Vec[][] {
  const next = random(seed);
  const corners = [{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }];
  const order = reverse ? [...corners].reverse() : corners;
  const size = Math.max(w, h);
  return order.map((a, i) => {
    const b = order[(i + 1) % 4]!;
    const d = len(a, b);
    const u = { x: (b.x - a.x) / d, y: (b.y - a.y) / d };
    // Each end 4 % of the size short of its corner up to 4 % past it.
    const e0 = (next() - 0.5) * 0.08 * size;
    const e1 = (next() - 0.5) * 0.08 * size;
    return sketchLine({ x: a.x - u.x * e0, y: a.y - u.y * e0 }, { x: b.x + u.x * e1, y: b.y + u.y * e1 }, seed * 7 + i);
  });
}
