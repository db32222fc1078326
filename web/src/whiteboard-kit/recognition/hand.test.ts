// Hand-like strokes: each outline drawn at three sizes, both ways round, from a corner and from
// mid-side, closed exactly, left open by a gap of 2–6 % of the outline or run past the start.
import { describe, expect, it } from "vitest";
import { hand, pentagram, regular, type HandOptions } from "./corpus";
import type { Vec } from "./geometry";
import { recognizeStroke } from "./recognize";

const outlines: Array<[string, (size: number) => Vec[]]> = [
  ["star", (s) => pentagram(s, s, s / 2)],
  ["pentagon", (s) => regular(5, s, s, s / 2)],
  ["hexagon", (s) => regular(6, s, s, s / 2)],
  ["octagon", (s) => regular(8, s, s, s / 2, Math.PI / 8)],
  ["rectangle", (s) => [{ x: 0, y: 0 }, { x: s, y: 0 }, { x: s, y: 0.7 * s }, { x: 0, y: 0.7 * s }]],
  ["ellipse", (s) => regular(72, s, s, s / 2)],
];
const sizes = [40, 120, 400];
const ways: Array<[string, HandOptions]> = [
  ["closed at a corner", {}],
  ["closed mid-side, the other way round", { startAt: 0.07, reverse: true }],
  ["2 % short", { gap: 0.02 }],
  ["4 % short, from mid-side", { gap: 0.04, startAt: 0.07 }],
  ["6 % short, the other way round", { gap: 0.06, reverse: true }],
  ["6 % short, from mid-side the other way round", { gap: 0.06, startAt: 0.07, reverse: true }],
  ["3 % past its start", { gap: -0.03 }],
  ["3 % past its start, from mid-side the other way round", { gap: -0.03, startAt: 0.07, reverse: true }],
];

const kindOf = (points: Vec[]) => {
  const r = recognizeStroke(points);
  return r === null ? "ink" : r.kind === "polygon" ? r.polygon : r.kind === "geo" ? r.geo : r.kind;
};

const cases = outlines.flatMap(([shape, outline], o) =>
  sizes.flatMap((size) => ways.map(([way, options], w) => [`a ${shape} of ${size} drawn ${way}`, hand(outline(size), { ...options, seed: 1 + o * 97 + size + w * 13 }), shape] as const)),
);

describe("hand-drawn outlines", () => {
  it.each(cases)("%s", (_, points, want) => expect(kindOf(points)).toBe(want));

  it.each([
    ["a circle left a third open", hand(regular(72, 120, 120, 60), { gap: 0.33, seed: 5 })],
    ["a star left a quarter open", hand(pentagram(120, 120, 60), { gap: 0.25, seed: 6 })],
  ])("%s stays ink", (_, points) => expect(kindOf(points)).toBe("ink"));

  it("keeps a star's five points where the hand put them", () => {
    const r = recognizeStroke(hand(pentagram(200, 200, 200), { gap: 0.05, startAt: 0.07, seed: 9 }));
    expect(r).toMatchObject({ kind: "polygon", polygon: "star" });
    const tips = (r as Extract<typeof r, { kind: "polygon" }>).vertices.filter((_, i) => i % 2 === 0);
    for (const drawn of regular(5, 200, 200, 200)) expect(Math.min(...tips.map((t) => Math.hypot(t.x - drawn.x, t.y - drawn.y)))).toBeLessThan(20);
  });
});
