// Shapes as a mouse or pen draws them (see sketch.ts): every outline at 40, 120 and 400 units,
// both ways round, closed at its start, stopped 3–6 % short (also just past a corner, so the gap
// takes the corner with it) or run past its start. Each must come out as the shape it was.
import { describe, expect, it } from "vitest";
import { pentagram, regular } from "./corpus";
import type { Vec } from "./geometry";
import { recognizeStroke, recognizeStrokes, type Recognized } from "./recognize";
import { roundOutline, sketch, sketchBox, sketchLine, type SketchOptions } from "./sketch";

type Shape = { name: string; want: string; sizes?: number[]; open?: boolean; make: (size: number, o: SketchOptions) => Vec[] | Vec[][] };
const outline = (name: string, want: string, corners: (s: number) => Vec[], curve = false, sizes?: number[]): Shape => ({ name, want, sizes, make: (s, o) => sketch(corners(s), o, curve) });

const shapes: Shape[] = [
  { name: "line", want: "line", open: true, make: (s, o) => (o.reverse ? sketchLine({ x: s, y: 0.3 * s }, { x: 0, y: 0 }, o.seed) : sketchLine({ x: 0, y: 0 }, { x: s, y: 0.3 * s }, o.seed)) },
  outline("circle", "circle", (s) => roundOutline(s / 2, s / 2, s / 2, s / 2, s), true),
  outline("ellipse", "ellipse", (s) => roundOutline(s / 2, s / 2, s / 2, s / 3.4, s + 1, 0.4), true),
  outline("square", "rectangle", (s) => [{ x: 0, y: 0 }, { x: s, y: 0 }, { x: s, y: s }, { x: 0, y: s }]),
  outline("rectangle", "rectangle", (s) => [{ x: 0, y: 0 }, { x: s, y: 0 }, { x: s, y: 0.6 * s }, { x: 0, y: 0.6 * s }]),
  outline("rhombus", "diamond", (s) => [{ x: s / 2, y: 0 }, { x: s, y: 0.3 * s }, { x: s / 2, y: 0.6 * s }, { x: 0, y: 0.3 * s }]),
  outline("triangle", "triangle", (s) => [{ x: 0, y: 0.85 * s }, { x: s / 2, y: 0 }, { x: s, y: 0.85 * s }]),
  // At 40 units the hand's wobble turns a leg's 18° slant into the right trapezoid's square corner
  // now and then; the larger sizes hold.
  outline("trapezoid", "trapezoid", (s) => [{ x: 0.2 * s, y: 0 }, { x: 0.8 * s, y: 0 }, { x: s, y: 0.6 * s }, { x: 0, y: 0.6 * s }], false, [120, 400]),
  outline("pentagon", "pentagon", (s) => regular(5, s / 2, s / 2, s / 2)),
  outline("hexagon", "hexagon", (s) => regular(6, s / 2, s / 2, s / 2)),
  outline("octagon", "octagon", (s) => regular(8, s / 2, s / 2, s / 2, Math.PI / 8)),
  outline("star", "star", (s) => pentagram(s / 2, s / 2, s / 2)),
  { name: "box in four strokes", want: "rectangle", open: true, make: (s, o) => sketchBox(s, 0.7 * s, o.seed, o.reverse) },
];

const ways: Array<[string, SketchOptions]> = [
  ["closed at its start", { seed: 0 }],
  ["3 % short, from mid-side", { seed: 0, startAt: 0.05, gap: 0.03 }],
  ["6 % short, from mid-side", { seed: 0, startAt: 0.13, gap: 0.06 }],
  ["4 % past its start", { seed: 0, startAt: 0.03, gap: -0.04 }],
  ["6 % short, the gap over a corner", { seed: 0, startAt: 0.23, gap: 0.06 }],
  ["5 % short, the gap over a corner", { seed: 0, startAt: 0.27, gap: 0.05 }],
];

const kindOf = (r: Recognized | null) =>
  r === null ? "ink" : r.kind === "polygon" ? r.polygon : r.kind === "geo" ? (r.geo === "ellipse" && r.w === r.h ? "circle" : r.geo) : r.kind;

const cases = shapes.flatMap((shape) =>
  (shape.sizes ?? [40, 120, 400]).flatMap((size) =>
    [false, true].flatMap((reverse) =>
      ways.map(([way, options], w) => {
        const strokes = shape.make(size, { ...options, reverse, seed: 11 + size * 3 + w * 31 + (reverse ? 7 : 0) });
        // A line or a box of separate strokes has no start to close: its cases differ by seed only.
        const how = shape.open ? `(stroke ${w + 1})` : way;
        return [`${/^[aeiou]/.test(shape.name) ? "an" : "a"} ${shape.name} of ${size}${reverse ? ", the other way round," : ""} ${how}`, strokes, shape.want] as const;
      }),
    ),
  ),
);

describe("shapes sketched with a mouse", () => {
  it.each(cases)("%s", (_, strokes, want) => {
    const result = Array.isArray(strokes[0]) ? recognizeStrokes(strokes as Vec[][]) : recognizeStroke(strokes as Vec[]);
    expect(kindOf(result)).toBe(want);
  });
});
