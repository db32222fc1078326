// Strokes for the recogniser's tests and measurements: shapes traced the way a hand draws them,
// with a seeded wobble, so every run sees the same points.
import type { Vec } from "./geometry";

/** A small seeded generator (mulberry32). */
export function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export type TraceOptions = { closed?: boolean; spacing?: number; wobble?: number; seed?: number; overshoot?: number };

/** Points along the polyline through `vertices`, `spacing` apart, each moved by up to `wobble`. */
export function trace(vertices: readonly Vec[], options: TraceOptions = {}): Vec[] {
  const { closed = true, spacing = 3, wobble = 0.8, seed = 1, overshoot = 0 } = options;
  const next = random(seed);
  const corners = closed ? [...vertices, vertices[0]] : [...vertices];
  const out: Vec[] = [];
  for (let i = 0; i + 1 < corners.length; i++) {
    const a = corners[i];
    const b = corners[i + 1];
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    const steps = Math.max(1, Math.round(length / spacing));
    for (let s = 0; s < steps; s++) {
      const t = s / steps;
      out.push({ x: a.x + (b.x - a.x) * t + (next() - 0.5) * 2 * wobble, y: a.y + (b.y - a.y) * t + (next() - 0.5) * 2 * wobble });
    }
  }
  const end = corners[corners.length - 1];
  out.push({ x: end.x, y: end.y });
  if (overshoot > 0 && out.length > 2) {
    // A hand closing a shape runs a little past its start.
    const a = corners[0];
    const b = corners[1];
    const d = Math.hypot(b.x - a.x, b.y - a.y);
    out.push({ x: a.x + ((b.x - a.x) / d) * overshoot, y: a.y + ((b.y - a.y) / d) * overshoot });
  }
  return out;
}

/** An ellipse traced once around from angle `start`, turned by `rotation`. */
export function ellipse(cx: number, cy: number, rx: number, ry: number, options: { rotation?: number; wobble?: number; seed?: number; points?: number; start?: number } = {}): Vec[] {
  const { rotation = 0, wobble = 0.8, seed = 1, points = 90, start = 0 } = options;
  const next = random(seed);
  const c = Math.cos(rotation);
  const s = Math.sin(rotation);
  return Array.from({ length: points + 1 }, (_, i) => {
    const t = start + (2 * Math.PI * i) / points;
    const x = rx * Math.cos(t) + (next() - 0.5) * 2 * wobble;
    const y = ry * Math.sin(t) + (next() - 0.5) * 2 * wobble;
    return { x: cx + x * c - y * s, y: cy + x * s + y * c };
  });
}

/** The vertices of a regular n-gon. */
export function regular(n: number, cx: number, cy: number, r: number, start = -Math.PI / 2): Vec[] {
  return Array.from({ length: n }, (_, i) => ({ x: cx + r * Math.cos(start + (2 * Math.PI * i) / n), y: cy + r * Math.sin(start + (2 * Math.PI * i) / n) }));
}

/** A five-pointed star drawn in one stroke: every second point of a regular pentagon. */
export function pentagram(cx: number, cy: number, r: number): Vec[] {
  const p = regular(5, cx, cy, r);
  return [p[0], p[2], p[4], p[1], p[3]];
}

export const turned = (points: readonly Vec[], angle: number, about: Vec): Vec[] =>
  points.map((p) => {
    const dx = p.x - about.x;
    const dy = p.y - about.y;
    return { x: about.x + dx * Math.cos(angle) - dy * Math.sin(angle), y: about.y + dx * Math.sin(angle) + dy * Math.cos(angle) };
  });

/** Cursive-like handwriting: loops moving right, as in a written word. */
export function handwriting(seed = 3): Vec[] {
  const next = random(seed);
  const out: Vec[] = [];
  for (let i = 0; i <= 400; i++) {
    const t = i / 20;
    out.push({ x: t * 9 + 6 * Math.cos(t * 2.1) + next(), y: 20 + 14 * Math.sin(t * 2.1) + 4 * Math.sin(t * 0.7) + next() });
  }
  return out;
}

/** A zigzag scribble across a width, `swings` times back and forth. */
export function zigzag(width: number, height: number, swings: number, seed = 5): Vec[] {
  const corners: Vec[] = [];
  for (let i = 0; i <= swings; i++) corners.push({ x: i % 2 === 0 ? 0 : width, y: (height * i) / swings });
  return trace(corners, { closed: false, seed, spacing: 4, wobble: 1 });
}

export function spiral(turns = 3, seed = 7): Vec[] {
  const next = random(seed);
  return Array.from({ length: 300 }, (_, i) => {
    const t = (i / 300) * turns * 2 * Math.PI;
    const r = 5 + 10 * t;
    return { x: r * Math.cos(t) + next(), y: r * Math.sin(t) + next() };
  });
}

export type HandOptions = {
  seed?: number;
  /** Where on the outline the pen goes down, as a fraction of its length. */
  startAt?: number;
  /** Drawn the other way round. */
  reverse?: boolean;
  /** The part of the outline left undrawn at the end, as a fraction of its length (negative: drawn past the start). */
  gap?: number;
};

/**
 * A closed outline as a hand draws it: the pen goes down anywhere on it, points come unevenly
 * spaced, the line drifts slowly off its course (about 1.5 % of the shape's size) with a little
 * jitter on top, corners come out slightly rounded, and the end misses the start by `gap` or
 * runs past it.
 */
export function hand(vertices: readonly Vec[], options: HandOptions = {}): Vec[] {
  const { seed = 1, startAt = 0, reverse = false, gap = 0 } = options;
  const next = random(seed);
  const corners = reverse ? [...vertices].reverse() : [...vertices];
  const ring = [...corners, corners[0]];
  const lengths = ring.slice(1).map((b, i) => Math.hypot(b.x - ring[i].x, b.y - ring[i].y));
  const total = lengths.reduce((a, b) => a + b, 0);
  const xs = corners.map((v) => v.x);
  const ys = corners.map((v) => v.y);
  const size = Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys));
  const at = (s: number): Vec => {
    let d = ((s % total) + total) % total;
    for (let i = 0; i < lengths.length; i++) {
      if (d <= lengths[i] || i === lengths.length - 1) {
        const t = Math.min(1, d / lengths[i]);
        return { x: ring[i].x + (ring[i + 1].x - ring[i].x) * t, y: ring[i].y + (ring[i + 1].y - ring[i].y) * t };
      }
      d -= lengths[i];
    }
    return ring[0];
  };
  // Slow drift: two sines of random phase per axis.
  const phase = [next(), next(), next(), next()].map((p) => p * 2 * Math.PI);
  const drift = 0.015 * size;
  const round = 0.025 * size;
  const out: Vec[] = [];
  const end = total * (1 - gap);
  const step = Math.max(0.8, size / 60);
  for (let s = 0; s <= end; s += step * (0.5 + next())) {
    const u = s / total;
    const pos = startAt * total + s;
    // Rounded corners: the mean of points a little before and after.
    const a = at(pos - round);
    const b = at(pos + round);
    const c = at(pos);
    const p = { x: (a.x + b.x + 2 * c.x) / 4, y: (a.y + b.y + 2 * c.y) / 4 };
    out.push({
      x: p.x + drift * (Math.sin(2 * Math.PI * u * 1.3 + phase[0]) + 0.5 * Math.sin(2 * Math.PI * u * 3.1 + phase[1])) / 1.5 + (next() - 0.5) * 0.6,
      y: p.y + drift * (Math.sin(2 * Math.PI * u * 1.7 + phase[2]) + 0.5 * Math.sin(2 * Math.PI * u * 2.9 + phase[3])) / 1.5 + (next() - 0.5) * 0.6,
    });
  }
  return out;
}
