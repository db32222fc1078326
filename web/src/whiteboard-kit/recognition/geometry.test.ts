import { describe, expect, it } from "vitest";
import { ellipse, hand, pentagram, random, regular } from "./corpus";
import { convexHull, distanceToSegment, hypot, nearestSides, pathSplits, percentile, simplifyClosed, simplifyPath, type Vec } from "./geometry";

describe("hypot", () => {
  // The recogniser's thresholds were tuned on Math.hypot's distances: a result one bit off could
  // tip a stroke at a margin into another shape.
  it("gives Math.hypot's result to the last bit, at every scale", () => {
    const next = random(42);
    const scales = [1e-300, 1e-8, 1e-3, 0.75, 1, 3, 640, 4096, 1e6, 1e150, 1e300];
    let mismatches = 0;
    for (let i = 0; i < 200_000; i++) {
      const sx = scales[Math.floor(next() * scales.length)]!;
      const sy = next() < 0.5 ? sx : scales[Math.floor(next() * scales.length)]!;
      let x = (next() - 0.5) * sx;
      let y = (next() - 0.5) * sy;
      // Whole and quarter units, as a mouse gives them.
      if (i % 4 === 0) [x, y] = [Math.round(x * 4) / 4, Math.round(y * 4) / 4];
      if (!Object.is(hypot(x, y), Math.hypot(x, y))) mismatches++;
    }
    expect(mismatches).toBe(0);
  });

  it.each([
    [0, 0],
    [-0, 0],
    [3, -4],
    [5e-324, 5e-324],
    [Number.MAX_VALUE, Number.MAX_VALUE],
    [NaN, 1],
    [Infinity, NaN],
    [NaN, -Infinity],
  ])("hypot(%d, %d) is Math.hypot's", (x, y) => expect(Object.is(hypot(x, y), Math.hypot(x, y))).toBe(true));
});

// Points that lie alike far from a chord or alike near two sides, where the first must win, and
// the same at scales where squared lengths would underflow or overflow.
const square = [{ x: 0, y: 0 }, { x: 8, y: 0 }, { x: 8, y: 8 }, { x: 0, y: 8 }];
const grid = Array.from({ length: 17 * 17 }, (_, i) => ({ x: (i % 17) - 4, y: Math.floor(i / 17) - 4 }));
const scaled = (points: readonly Vec[], k: number) => points.map((p) => ({ x: p.x * k, y: p.y * k }));
const arch = [...regular(12, 0, 0, 10, 0), { x: 10, y: 0 }];
// Near 1e-162 the squares of lengths fall among the subnormal numbers and lose their precision.
const tinyClouds = (scale: number) =>
  Array.from({ length: 30 }, (_, seed) => {
    const next = random(seed + 1);
    return Array.from({ length: 60 }, () => ({ x: (Math.round(next() * 20) + next() * 1e-3) * scale, y: Math.round(next() * 20) * scale }));
  });

describe("simplifyPath", () => {
  // Douglas-Peucker as first written: each span split at its farthest point, the first on a tie.
  const plain = (points: readonly Vec[], tolerance: number): Vec[] => {
    if (points.length < 3) return [...points];
    const keep = points.map((_, i) => i === 0 || i === points.length - 1);
    const stack: Array<[number, number]> = [[0, points.length - 1]];
    while (stack.length) {
      const [from, to] = stack.pop()!;
      let index = -1;
      let far = tolerance;
      for (let i = from + 1; i < to; i++) {
        const d = distanceToSegment(points[i]!, points[from]!, points[to]!);
        if (d > far) [far, index] = [d, i];
      }
      if (index >= 0) {
        keep[index] = true;
        stack.push([from, index], [index, to]);
      }
    }
    return points.filter((_, i) => keep[i]);
  };

  it.each([
    ["a symmetric arch, its points in pairs alike far from each chord", arch],
    ["the arch at 1e-120 of its size", scaled(arch, 1e-120)],
    ["the arch at 1e120 times its size", scaled(arch, 1e120)],
    ["a grid walked row by row", grid],
    ["a hand-drawn star", hand(pentagram(200, 200, 200), { gap: 0.05, seed: 9 })],
    ["a wobbly ellipse", ellipse(500, 500, 400, 300, { points: 600 })],
  ])("keeps what plain Douglas-Peucker keeps for %s", (_, points) => {
    const size = Math.max(...points.map((p) => Math.abs(p.x) + Math.abs(p.y)));
    for (const share of [0, 0.001, 0.01, 0.05, 0.2, 2]) expect(simplifyPath(points, share * size)).toEqual(plain(points, share * size));
  });

  it.each([1e-161, 1e-162, 1e-163])("keeps what plain Douglas-Peucker keeps for clouds at %d of unit size", (scale) => {
    for (const points of tinyClouds(scale)) for (const tolerance of [0, 0.5 * scale, 2 * scale]) expect(simplifyPath(points, tolerance)).toEqual(plain(points, tolerance));
  });
});

describe("nearestSides", () => {
  const plain = (points: readonly Vec[], vertices: readonly Vec[]) =>
    points.map((p) => {
      let best = Infinity;
      let side = 0;
      vertices.forEach((a, i) => {
        const d = distanceToSegment(p, a, vertices[(i + 1) % vertices.length]!);
        if (d < best) [best, side] = [d, i];
      });
      return [best, side];
    });

  it.each([
    ["a grid over a square, on its corners, sides and diagonals", grid, square],
    ["the grid and square at 1e-120 of their size", scaled(grid, 1e-120), scaled(square, 1e-120)],
    ["the grid and square at 1e120 times their size", scaled(grid, 1e120), scaled(square, 1e120)],
    ["a hand-drawn hexagon against its regular hexagon", hand(regular(6, 100, 100, 80), { seed: 4 }), regular(6, 100, 100, 80)],
    ["a grid against a polygon with a repeated corner", grid, [square[0]!, square[1]!, square[1]!, square[2]!, square[3]!]],
  ])("finds each point's distance and first nearest side for %s", (_, points, vertices) => {
    const { distance, side } = nearestSides(points, vertices);
    expect(points.map((_, j) => [distance[j], side[j]])).toEqual(plain(points, vertices));
  });

  it.each([1e-161, 1e-162, 1e-163])("finds each point's distance and first nearest side for clouds at %d of unit size", (scale) => {
    const polygon = [{ x: 2, y: 3 }, { x: 15, y: 1 }, { x: 18, y: 17 }, { x: 4, y: 12 }].map((p) => ({ x: p.x * scale, y: p.y * scale }));
    for (const points of tinyClouds(scale)) {
      const { distance, side } = nearestSides(points, polygon);
      expect(points.map((_, j) => [distance[j], side[j]])).toEqual(plain(points, polygon));
    }
  });
});

describe("simplifying a path for several tolerances at once", () => {
  // The stars' corners are looked for at three tolerances over the same ring.
  it.each([
    ["a hand-drawn star", hand(pentagram(200, 200, 200), { gap: 0.05, seed: 9 })],
    ["a wobbly ellipse", ellipse(500, 500, 400, 300, { points: 600 })],
    ["a hand-drawn hexagon", hand(regular(6, 100, 100, 80), { seed: 4 })],
    // The first split is 10 from the chord; the point before it is 8 from the chord but 15.7 from
    // the span up to that split: no tolerance between 10 and 15.7 may keep it.
    ["a zigzag whose inner point lies further from its span than the first split", [{ x: 0, y: 0 }, { x: 40, y: -8 }, { x: 50, y: 10 }, { x: 100, y: 0 }]],
  ])("gives for %s what simplifying at each tolerance alone gives", (_, points) => {
    const splits = pathSplits(points, 2);
    for (const tolerance of [2, 3, 5, 8, 12, 13, 40, 1e6]) expect(splits(tolerance)).toEqual(simplifyPath(points, tolerance));
  });
});

describe("percentile", () => {
  const pick = (values: readonly number[], q: number) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  };
  const shares = Array.from({ length: 33 }, (_, i) => i / 32);
  const noise = Array.from({ length: 60 }, (_, i) => {
    const next = random(i + 1);
    return Array.from({ length: 1 + Math.floor(next() * 400) }, () => Math.round(next() * 40) / 4);
  });

  it.each([
    ["ties", [3, 1, 3, 3, 2, 3, 1, 0, 3]],
    ["all alike", [7, 7, 7, 7]],
    ["one value", [4]],
    ["sorted", Array.from({ length: 50 }, (_, i) => i / 7)],
    ["backwards", Array.from({ length: 51 }, (_, i) => 100 - i)],
  ])("picks the sorted values' element with %s", (_, values) => {
    for (const q of shares) expect(percentile(values, q)).toBe(pick(values, q));
  });

  it("picks the sorted values' element in 60 seeded runs of up to 400 values, many repeated", () => {
    for (const values of noise) for (const q of shares) expect(percentile(values, q)).toBe(pick(values, q));
  });
});

describe("convexHull", () => {
  // The monotone chain over the points sorted by (a.x - b.x || a.y - b.y), as first written.
  const chainHull = (points: readonly Vec[]): Vec[] => {
    const sorted = [...points].sort((a, b) => a.x - b.x || a.y - b.y);
    if (sorted.length < 3) return sorted;
    const turn = (o: Vec, a: Vec, b: Vec) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    const half = (list: Vec[]) => {
      const out: Vec[] = [];
      for (const p of list) {
        while (out.length >= 2 && turn(out[out.length - 2]!, out[out.length - 1]!, p) <= 0) out.pop();
        out.push(p);
      }
      out.pop();
      return out;
    };
    return half(sorted).concat(half([...sorted].reverse()));
  };
  const cloud = (seed: number, count: number, grid: number) => {
    const next = random(seed);
    return Array.from({ length: count }, () => ({ x: Math.round(next() * grid), y: Math.round(next() * grid) }));
  };

  it.each([
    ["no points", []],
    ["one point", [{ x: 1, y: 2 }]],
    ["two points", [{ x: 3, y: 1 }, { x: 1, y: 2 }]],
    ["one point three times", [{ x: 1, y: 1 }, { x: 1, y: 1 }, { x: 1, y: 1 }]],
    ["points on one line", Array.from({ length: 40 }, (_, i) => ({ x: (i * 7) % 40, y: 3 }))],
    ["a square with its sides' midpoints and repeated corners", [0, 1, 2, 0, 2, 1, 0].flatMap((x) => [0, 1, 2].map((y) => ({ x, y })))],
    ["a 4096-point ellipse", ellipse(500, 500, 400, 300, { points: 4095 })],
    ...[1, 2, 3].map((seed) => [`a cloud of whole units with many repeats (seed ${seed})`, cloud(seed, 3000, 30)] as [string, Vec[]]),
    ["a hand-drawn hexagon", hand(regular(6, 100, 100, 80), { seed: 4 })],
  ])("is the monotone chain's hull for %s, vertex for vertex", (_, points) => {
    expect(convexHull(points)).toEqual(chainHull(points));
  });
});

describe("simplifyClosed", () => {
  // Each round scans the vertices left in index order for the least distance, as first written.
  const scanned = (vertices: readonly Vec[], tolerance: number, keep = 3): Vec[] => {
    const n = vertices.length;
    if (n <= keep) return [...vertices];
    const prev = Array.from({ length: n }, (_, i) => (i - 1 + n) % n);
    const next = Array.from({ length: n }, (_, i) => (i + 1) % n);
    const alive = Array.from({ length: n }, () => true);
    const distance = (i: number) => distanceToSegment(vertices[i]!, vertices[prev[i]!]!, vertices[next[i]!]!);
    for (let count = n; count > keep; count--) {
      let best = -1;
      for (let i = 0; i < n; i++) if (alive[i] && (best < 0 || distance(i) < distance(best))) best = i;
      if (distance(best) > tolerance) break;
      alive[best] = false;
      next[prev[best]!] = next[best]!;
      prev[next[best]!] = prev[best]!;
    }
    return vertices.filter((_, i) => alive[i]);
  };

  it.each([
    // Every vertex alike far from its neighbours' chord: the lowest index must go first.
    ["a regular 24-gon", regular(24, 0, 0, 100)],
    ["a square with three points on each side", [0, 1, 2, 3].flatMap((i) => [0, 1, 2, 3].map((k) => ({ x: [0, k, 3, 3 - k][i]! * 10, y: [k, 3, 3 - k, 0][i]! * 10 })))],
    ["a hand-drawn hexagon's hull", convexHull(hand(regular(6, 100, 100, 80), { seed: 4 }))],
    ["a 4096-point ellipse's hull", convexHull(ellipse(500, 500, 400, 300, { points: 4095 }))],
    ["a hand-drawn star", hand(pentagram(200, 200, 200), { gap: 0.05, seed: 9 })],
  ])("keeps the vertices a scan in index order would keep, from %s", (_, vertices) => {
    for (const tolerance of [0, 0.5, 2, 8, 30, 1e9]) for (const keep of [3, 5]) expect(simplifyClosed(vertices, tolerance, keep)).toEqual(scanned(vertices, tolerance, keep));
  });
});
