import { describe, expect, it } from "vitest";
import { ellipse, handwriting, pentagram, regular, spiral, trace, turned, zigzag } from "./corpus";
import { dist, type Vec } from "./geometry";
import { recognizeStroke, recognizeStrokes, type Recognized } from "./recognize";

type Geo = Extract<Recognized, { kind: "geo" }>;

type Expect =
  | null
  | { line: [Vec, Vec] }
  | { polygon: string; count: number; check?: (vertices: Vec[]) => void }
  | { geo: string; check?: (r: Extract<Recognized, { kind: "geo" }>) => void };

const near = (a: number, b: number, tolerance: number) => expect(Math.abs(a - b), `${a} vs ${b}`).toBeLessThanOrEqual(tolerance);
const degrees = (radians: number) => (radians * 180) / Math.PI;

const square = [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 96 }, { x: 0, y: 96 }];
const rightTriangle = turned([{ x: 0, y: 0 }, { x: 120, y: 0 }, { x: 0, y: 80 }], (8 * Math.PI) / 180, { x: 0, y: 0 });

const cases: Array<[string, Vec[], Expect]> = [
  ["a straight stroke of 30 × 1", trace([{ x: 0, y: 0 }, { x: 30, y: 1 }], { closed: false, spacing: 1, wobble: 0.05 }), { line: [{ x: 0, y: 0 }, { x: 30, y: 1 }] }],
  ["a closed stroke with a diagonal under 18", ellipse(0, 0, 6, 6, { wobble: 0.2 }), null],
  [
    "a near square",
    trace(square, { overshoot: 4 }),
    {
      geo: "rectangle",
      check: (r: Geo) => {
        near(Math.abs(Math.sin(r.rotation)), 0, 0.05);
        near(Math.max(r.w, r.h), 100, 4);
        near(Math.min(r.w, r.h), 96, 4);
      },
    },
  ],
  [
    "a tilted square with slanted sides",
    trace([{ x: 80, y: 0 }, { x: 160, y: 50 }, { x: 80, y: 100 }, { x: 0, y: 50 }]),
    { geo: "diamond", check: (r: Geo) => near(Math.max(r.w, r.h), 160, 5) },
  ],
  [
    "a pentagram in one stroke",
    trace(pentagram(100, 100, 80), { spacing: 3, wobble: 0.6 }),
    {
      polygon: "star",
      count: 10,
      check: (v: Vec[]) => {
        const c = { x: v.reduce((a, p) => a + p.x, 0) / 10, y: v.reduce((a, p) => a + p.y, 0) / 10 };
        near(dist(v[1], c) / dist(v[0], c), 0.42, 0.001);
        near(dist(v[0], c), 80, 6);
      },
    },
  ],
  ["a regular pentagon", trace(regular(5, 100, 100, 70)), { polygon: "pentagon", count: 5, check: (v: Vec[]) => v.forEach((p) => near(dist(p, { x: 100, y: 100 }), 70, 5)) }],
  ["a regular hexagon", trace(regular(6, 100, 100, 70)), { polygon: "hexagon", count: 6 }],
  ["a regular octagon", trace(regular(8, 100, 100, 80, Math.PI / 8), { wobble: 0.4 }), { polygon: "octagon", count: 8 }],
  ["a circle", ellipse(100, 100, 60, 58), { geo: "ellipse", check: (r: Geo) => (expect(r.w).toBe(r.h), expect(r.rotation).toBe(0), near(r.w, 118, 6)) }],
  ["an ellipse just under the circle ratio", ellipse(100, 100, 60, 51), { geo: "ellipse", check: (r: Geo) => expect(r.w).toBe(r.h) }],
  ["an ellipse just over the circle ratio", ellipse(100, 100, 66, 51), { geo: "ellipse", check: (r: Geo) => (near(r.w, 132, 5), near(r.h, 102, 5)) }],
  [
    "a turned ellipse",
    ellipse(100, 100, 90, 40, { rotation: Math.PI / 6 }),
    { geo: "ellipse", check: (r: Geo) => (near(Math.abs(Math.cos(r.rotation - Math.PI / 6)), 1, 0.01), near(r.w, 180, 6), near(r.h, 80, 6)) },
  ],
  [
    "a right triangle 8° off the axes",
    trace(rightTriangle),
    {
      polygon: "right-triangle",
      count: 3,
      check: ([corner, a, b]: Vec[]) => {
        // The first leg snapped onto an axis, the second square to it, the legs' lengths kept.
        const legA = { x: a.x - corner.x, y: a.y - corner.y };
        near(Math.abs(Math.sin(2 * Math.atan2(legA.y, legA.x))), 0, 1e-9);
        near((legA.x * (b.x - corner.x) + legA.y * (b.y - corner.y)) / (dist(a, corner) * dist(b, corner)), 0, 1e-9);
        near(Math.max(dist(a, corner), dist(b, corner)), 120, 6);
      },
    },
  ],
  ["an isosceles triangle", trace([{ x: 0, y: 100 }, { x: 60, y: 0 }, { x: 120, y: 100 }]), { geo: "triangle", check: (r: Geo) => (near(r.w, 120, 5), near(r.h, 100, 5), near(degrees(r.rotation) % 360, 0, 3)) }],
  ["a triangle standing on its head", trace([{ x: 0, y: 0 }, { x: 120, y: 0 }, { x: 60, y: 100 }]), { geo: "triangle", check: (r: Geo) => near(Math.abs(degrees(r.rotation)), 180, 3) }],
  ["a right trapezoid", trace([{ x: 0, y: 0 }, { x: 80, y: 0 }, { x: 140, y: 90 }, { x: 0, y: 90 }]), { polygon: "right-trapezoid", count: 4 }],
  ["an isosceles trapezoid", trace([{ x: 40, y: 0 }, { x: 120, y: 0 }, { x: 160, y: 90 }, { x: 0, y: 90 }]), { geo: "trapezoid", check: (r: Geo) => (near(r.w, 160, 5), near(r.h, 90, 5)) }],
  ["handwriting", handwriting(), null],
  ["a zigzag scribble", zigzag(160, 40, 8), null],
  ["a spiral", spiral(), null],
  ["an open arc", ellipse(100, 100, 60, 60).slice(0, 50), null],
];

describe("single-stroke recognition over the corpus", { timeout: 30_000 }, () => {
  it.each(cases)("%s", (_, points, expected) => {
    const result = recognizeStroke(points);
    if (expected === null) return expect(result).toBeNull();
    expect(result).not.toBeNull();
    if ("line" in expected) {
      expect(result!.kind).toBe("line");
      const line = result as Extract<Recognized, { kind: "line" }>;
      near(dist(line.start, expected.line[0]), 0, 0.5);
      near(dist(line.end, expected.line[1]), 0, 0.5);
    } else if ("polygon" in expected) {
      expect(result).toMatchObject({ kind: "polygon", polygon: expected.polygon });
      const vertices = (result as Extract<Recognized, { kind: "polygon" }>).vertices;
      expect(vertices).toHaveLength(expected.count);
      expected.check?.(vertices);
    } else {
      expect(result).toMatchObject({ kind: "geo", geo: expected.geo });
      expected.check?.(result as Extract<Recognized, { kind: "geo" }>);
    }
  });
});

describe("several strokes drawn together", () => {
  const sides = (gap: number) => [
    trace([{ x: gap, y: 0 }, { x: 120 - gap, y: 0 }], { closed: false, seed: 11 }),
    trace([{ x: 120, y: 100 - gap }, { x: 120, y: gap }], { closed: false, seed: 12 }),
    trace([{ x: 0, y: 100 }, { x: 120 - gap, y: 100 }], { closed: false, seed: 13 }),
    trace([{ x: 0, y: gap }, { x: 0, y: 100 - gap }], { closed: false, seed: 14 }),
  ];

  it("joins four sides of a box with small gaps into one rectangle, whatever their order and direction", () => {
    const result = recognizeStrokes(sides(6));
    expect(result).toMatchObject({ kind: "geo", geo: "rectangle" });
    const box = result as Extract<Recognized, { kind: "geo" }>;
    near(Math.max(box.w, box.h), 120, 6);
    near(Math.min(box.w, box.h), 100, 6);
  });

  it("leaves the strokes as ink when one gap is above the limit", () => {
    // Diagonal 156: a gap limit of max(18, 0.14 × 156) ≈ 21.9; 12 at both ends makes gaps of 24.
    expect(recognizeStrokes(sides(12))).toBeNull();
  });

  it("never turns strokes into a line", () => {
    expect(recognizeStrokes([trace([{ x: 0, y: 0 }, { x: 100, y: 0 }], { closed: false }), trace([{ x: 104, y: 0 }, { x: 200, y: 0 }], { closed: false })])).toBeNull();
  });
});
