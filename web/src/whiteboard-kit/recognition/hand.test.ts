// Hand-like strokes: each outline drawn at three sizes, both ways round, from a corner and from
// mid-side, closed exactly, left open by a gap of 2–6 % of the outline or run past the start.
import { describe, expect, it } from "vitest";
import { hand, pentagram, regular, trace, type HandOptions } from "./corpus";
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

/** The polygon with each corner replaced by an arc that cuts `share` (or that corner's share) of either side off it. */
function rounded(vertices: readonly Vec[], share: number | readonly number[]): Vec[] {
  const n = vertices.length;
  return vertices.flatMap((v, i) => {
    const cut = typeof share === "number" ? share : share[i]!;
    const a = vertices[(i + n - 1) % n]!;
    const b = vertices[(i + 1) % n]!;
    const p = { x: v.x + (a.x - v.x) * cut, y: v.y + (a.y - v.y) * cut };
    const q = { x: v.x + (b.x - v.x) * cut, y: v.y + (b.y - v.y) * cut };
    // A quadratic curve through the corner's two cut points, pulled towards the corner.
    return Array.from({ length: 9 }, (_, k) => {
      const t = k / 8;
      return { x: (1 - t) ** 2 * p.x + 2 * t * (1 - t) * v.x + t * t * q.x, y: (1 - t) ** 2 * p.y + 2 * t * (1 - t) * v.y + t * t * q.y };
    });
  });
}

const box = (w: number, h: number) => [{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }];
// A pentagram whose first side the hand bends half way: a sixth corner of about 160°.
const bentStar = (() => {
  const p = pentagram(150, 150, 100);
  const [a, b] = [p[0]!, p[1]!];
  const mid = { x: (a.x + b.x) / 2 + 0.08 * (b.y - a.y), y: (a.y + b.y) / 2 - 0.08 * (b.x - a.x) };
  return [a, mid, ...p.slice(1)];
})();
// A circle drawn on past its start by `more` of a turn, drifting outwards as it goes.
const circleRunOn = (more: number) =>
  Array.from({ length: Math.round(120 * (1 + more)) + 1 }, (_, i) => {
    const t = (i / 120) * 2 * Math.PI;
    const r = 75 * (1 + 0.04 * (t / (2 * Math.PI)));
    return { x: 150 + r * Math.cos(t), y: 150 + r * Math.sin(t) };
  });
// A figure eight, both loops the same size.
const figureEight = Array.from({ length: 161 }, (_, i) => {
  const t = (i / 160) * 2 * Math.PI;
  return { x: 150 + 120 * Math.sin(t), y: 150 + 60 * Math.sin(2 * t) };
});

// A side from a to b bowed out (to the left of a→b on the screen) by `bulge` of its length.
const bowed = (a: Vec, b: Vec, bulge: number): Vec[] =>
  Array.from({ length: 8 }, (_, k) => {
    const t = k / 8;
    const h = 4 * bulge * t * (1 - t);
    return { x: a.x + (b.x - a.x) * t + (b.y - a.y) * h, y: a.y + (b.y - a.y) * t - (b.x - a.x) * h };
  });
// A triangle whose right side the hand bowed out by 7 % of its length, the corner at its foot
// rounded over 15 %: the coarser reading of its hull keeps a vertex on the bow that barely turns.
const bowedTriangle = (() => {
  const outline = rounded([{ x: 100, y: 0 }, { x: 190, y: 200 }, { x: 10, y: 200 }], [0.05, 0.15, 0.05]);
  return [...outline.slice(0, 8), ...bowed(outline[8]!, outline[9]!, 0.07), ...outline.slice(9)];
})();
// An isosceles triangle with an apex of `degrees` at the top, 200 wide.
const isosceles = (degrees: number) => {
  const h = 100 / Math.tan((degrees * Math.PI) / 360);
  return [{ x: 100, y: 0 }, { x: 200, y: h }, { x: 0, y: h }];
};
// A pentagram whose pen ends `stop` of the way along its last side (past the start beyond 1) and
// hooks off it by `turn` degrees over a tenth of a side as it lifts.
const hookedStar = (stop: number, turn: number) => {
  const tips = pentagram(150, 150, 100);
  const [a, b] = [tips[4]!, tips[0]!];
  const end = { x: a.x + (b.x - a.x) * stop, y: a.y + (b.y - a.y) * stop };
  const heading = Math.atan2(b.y - a.y, b.x - a.x) + (turn * Math.PI) / 180;
  const reach = 0.1 * Math.hypot(b.x - a.x, b.y - a.y);
  return [...tips, end, { x: end.x + reach * Math.cos(heading), y: end.y + reach * Math.sin(heading) }];
};

describe("shapes as people draw them", () => {
  it.each([
    ["a star with one side bent half way", "star", trace(bentStar, { seed: 21 })],
    ["a star whose tips are rounded over a seventh of each side", "star", trace(rounded(pentagram(150, 150, 120), 0.14), { seed: 35 })],
    ["a rectangle with corners rounded over 12 % of each side", "rectangle", trace(rounded(box(240, 150), 0.12), { seed: 22 })],
    ["a square with corners rounded over 15 % of each side", "rectangle", trace(rounded(box(150, 150), 0.15), { seed: 23 })],
    ["a rectangle with corners rounded over a fifth of each side", "rectangle", trace(rounded(box(240, 150), 0.2), { seed: 24 })],
    ["a square with corners rounded over a quarter of each side", "rectangle", trace(rounded(box(150, 150), 0.25), { seed: 40 })],
    ["a rectangle with corners rounded over a quarter of each side", "rectangle", trace(rounded(box(240, 150), 0.25), { seed: 40 })],
    ["a right trapezoid with corners rounded over a fifth of each side", "right-trapezoid", trace(rounded([{ x: 0, y: 0 }, { x: 120, y: 0 }, { x: 200, y: 150 }, { x: 0, y: 150 }], 0.2), { seed: 40 })],
    ["a square with one corner rounded over 40 % of its sides", "rectangle", trace(rounded(box(150, 150), [0.4, 0.06, 0.06, 0.06]), { seed: 45 })],
    ["a rectangle with two corners rounded over 30 % of their sides", "rectangle", trace(rounded(box(240, 150), [0.3, 0.3, 0.06, 0.06]), { seed: 45 })],
    ["a diamond with tips rounded over a quarter of each side", "diamond", trace(rounded([{ x: 60, y: 0 }, { x: 120, y: 100 }, { x: 60, y: 200 }, { x: 0, y: 100 }], 0.25), { seed: 40 })],
    ["a rectangle with corners rounded over 30 % of each side", "rectangle", trace(rounded(box(240, 150), 0.3), { seed: 40 })],
    ["a diamond with round tips", "diamond", trace(rounded([{ x: 60, y: 0 }, { x: 120, y: 100 }, { x: 60, y: 200 }, { x: 0, y: 100 }], 0.2), { seed: 25 })],
    ["a circle drawn on a fifth of a turn past its start", "circle", trace(circleRunOn(0.2), { closed: false, seed: 26 })],
    ["a circle drawn on 45 % of a turn past its start", "circle", trace(circleRunOn(0.45), { closed: false, seed: 27 })],
    ["a triangle whose apex is cut flat over a tenth of its base", "triangle", trace([{ x: 0, y: 200 }, { x: 110, y: 10 }, { x: 130, y: 10 }, { x: 240, y: 200 }], { seed: 28 })],
    ["a triangle with one base corner rounded over 30 % of its sides", "triangle", trace(rounded([{ x: 100, y: 0 }, { x: 190, y: 200 }, { x: 10, y: 200 }], [0.05, 0.3, 0.05]), { seed: 42 })],
    ["a trapezoid whose top is half its base", "trapezoid", trace([{ x: 60, y: 0 }, { x: 180, y: 0 }, { x: 240, y: 120 }, { x: 0, y: 120 }], { seed: 29 })],
    ["a figure eight", "ink", trace(figureEight, { closed: false, seed: 30 })],
    ["an octagon with corners rounded over a fifth of each side", "octagon", trace(rounded(regular(8, 150, 150, 120, Math.PI / 8), 0.2), { seed: 31 })],
    ["a hexagon with corners rounded over a fifth of each side", "hexagon", trace(rounded(regular(6, 150, 150, 120), 0.2), { seed: 32 })],
    ["a pentagon with corners rounded over a fifth of each side", "pentagon", trace(rounded(regular(5, 150, 150, 120), 0.2), { seed: 33 })],
    ["a pentagon with one corner rounded over 30 % of its sides", "pentagon", trace(rounded(regular(5, 150, 150, 120), [0.3, 0.06, 0.06, 0.06, 0.06]), { seed: 41 })],
    ["a triangle with one side bowed out", "triangle", trace(bowedTriangle, { seed: 1 })],
    ["a triangle with one side bowed out, traced again", "triangle", trace(bowedTriangle, { seed: 2 })],
    ["a triangle whose apex of 70° is rounded over a quarter of its sides", "triangle", trace(rounded(isosceles(70), [0.25, 0.05, 0.05]), { seed: 1 })],
    ["a triangle whose apex of 70° is rounded over a quarter of its sides, traced again", "triangle", trace(rounded(isosceles(70), [0.25, 0.05, 0.05]), { seed: 2 })],
    ["a star stopped a fifth of a side short of its start, the pen hooking back as it lifts", "star", trace(hookedStar(0.8, -80), { closed: false, seed: 1 })],
    ["a star run on past its start, the pen hooking back as it lifts", "star", trace(hookedStar(1.1, -80), { closed: false, seed: 1 })],
    ["a star run on past its start, the pen hooking round as it lifts", "star", trace(hookedStar(1.1, 45), { closed: false, seed: 2 })],
  ])("%s becomes %s", (_, want, points) => {
    const r = recognizeStroke(points);
    expect(r === null ? "ink" : r.kind === "geo" && r.geo === "ellipse" && r.w === r.h ? "circle" : kindOf(points)).toBe(want);
  });
});
