import { describe, expect, it } from "vitest";
import { addSample, arrowHead, headLength, isLongEnough, pathLength, resample, smoothOnce, smoothPath, type Point } from "./curved-arrow";

const line = (length: number, n: number): Point[] => Array.from({ length: n }, (_, i) => ({ x: (length * i) / (n - 1), y: 0 }));
const arc = (radius: number, n: number, turn = Math.PI): Point[] =>
  Array.from({ length: n }, (_, i) => ({ x: radius * Math.cos((turn * i) / (n - 1)), y: radius * Math.sin((turn * i) / (n - 1)) }));

describe("resampling", () => {
  it.each([
    // length, spacing, cap, expected count
    [300, 3, 4096, 101],
    [299, 3, 4096, 101],
    [30_000, 3, 4096, 4096],
    [300, 8, 1024, 39],
    [100_000, 8, 1024, 1024],
    [1, 3, 4096, 2],
  ])("a %s long line at spacing %s (cap %s) gives %s points", (length, spacing, cap, count) => {
    const out = resample(line(length, 7), spacing, cap);
    expect(out).toHaveLength(count);
    expect(out[0]).toEqual({ x: 0, y: 0 });
    expect(out[out.length - 1]).toEqual({ x: length, y: 0 });
    const gaps = out.slice(1).map((p, i) => p.x - out[i]!.x);
    for (const g of gaps) expect(g).toBeCloseTo(length / (count - 1), 6);
  });

  it("keeps both ends of a bent path and its length", () => {
    const path = arc(100, 50);
    const out = resample(path, 3, 4096);
    expect(out[0]).toEqual(path[0]);
    expect(out[out.length - 1]).toEqual(path[path.length - 1]);
    expect(pathLength(out)).toBeCloseTo(pathLength(path), 0);
  });
});

describe("smoothing", () => {
  it("keeps the end points and leaves a straight line straight", () => {
    const path = line(90, 31);
    const out = smoothOnce(path);
    expect(out[0]).toEqual(path[0]);
    expect(out[30]).toEqual(path[30]);
    // Mirroring through the ends keeps evenly spaced points in place, even next to the ends.
    out.forEach((p, i) => {
      expect(p.x).toBeCloseTo(path[i]!.x, 9);
      expect(p.y).toBeCloseTo(0, 9);
    });
  });

  it("takes a spike down to the kernel's centre weight and spreads it binomially", () => {
    const path = line(40, 21).map((p, i) => (i === 10 ? { ...p, y: 256 } : p));
    const out = smoothOnce(path);
    expect(out.slice(6, 15).map((p) => p.y)).toEqual([1, 8, 28, 56, 70, 56, 28, 8, 1]);
  });

  it("shrinks the window for a path shorter than the kernel", () => {
    const out = smoothOnce([
      { x: 0, y: 0 },
      { x: 1, y: 3 },
      { x: 2, y: 0 },
    ]);
    expect(out[0]).toEqual({ x: 0, y: 0 });
    expect(out[2]).toEqual({ x: 2, y: 0 });
    expect(out[1]!.x).toBeCloseTo(1, 9);
    expect(Number.isFinite(out[1]!.y)).toBe(true);
  });

  it("the body path starts at the press point, ends at the pointer and respects the output cap", () => {
    const samples = arc(200, 400, 3 * Math.PI);
    const body = smoothPath(samples, 1);
    expect(body[0]).toEqual(samples[0]);
    expect(body[body.length - 1]).toEqual(samples[samples.length - 1]);
    expect(body.length).toBeLessThanOrEqual(1024);
    const huge = smoothPath(line(50_000, 3), 1);
    expect(huge).toHaveLength(1024);
  });
});

describe("samples", () => {
  it("are taken 2 screen pixels apart, and almost anything at the release", () => {
    const samples: Point[] = [{ x: 0, y: 0 }];
    expect(addSample(samples, { x: 1.5, y: 0 }, 1)).toBe(false);
    expect(addSample(samples, { x: 1.5, y: 0 }, 2)).toBe(true);
    expect(addSample(samples, { x: 1.6, y: 0 }, 2)).toBe(false);
    expect(addSample(samples, { x: 1.6, y: 0 }, 2, true)).toBe(true);
    expect(samples).toHaveLength(3);
  });

  it.each([
    [5.9, 1, false],
    [6, 1, true],
    [2.9, 2, false],
    [3, 2, true],
  ])("a path of %s at zoom %s is kept: %s", (length, zoom, kept) => {
    expect(isLongEnough(line(length, 4), zoom)).toBe(kept);
  });
});

describe("head", () => {
  it.each([
    // stroke width, path length, head length
    [2, 1000, 12],
    [3.5, 1000, 14],
    [10, 1000, 40],
    [10, 20, 9],
  ])("stroke %s on a path of %s has a head %s long", (sw, length, expected) => {
    expect(headLength(sw, length)).toBeCloseTo(expected, 9);
    const head = arrowHead(line(length, 11), sw)!;
    expect(head[1]).toEqual({ x: length, y: 0 });
    for (const barb of [head[0], head[2]]) {
      expect(Math.hypot(barb.x - length, barb.y)).toBeCloseTo(expected, 6);
      expect(Math.abs(Math.atan2(barb.y, length - barb.x))).toBeCloseTo(Math.PI / 6, 6);
    }
  });

  it("points along the path's end even when the last point repeats", () => {
    const path = [...line(100, 11), { x: 100, y: 0 }];
    const head = arrowHead(path, 2)!;
    expect(head[0].x).toBeLessThan(100);
    expect(head[0].y).toBeCloseTo(-head[2].y, 9);
  });

  it("on a bend, leans towards the curve's tangent more than the last chord does", () => {
    const path = arc(100, 40, Math.PI / 2);
    const [b1, tip, b2] = arrowHead(path, 2)!;
    const axis = Math.atan2((b1.y + b2.y) / 2 - tip.y, (b1.x + b2.x) / 2 - tip.x);
    const chord = Math.atan2(path[38]!.y - tip.y, path[38]!.x - tip.x);
    // The tangent at the end of a quarter circle from (100,0) to (0,100) points back along +x.
    expect(Math.abs(axis)).toBeLessThan(Math.abs(chord));
  });

  it("is missing for a path that never moved", () => {
    expect(arrowHead([{ x: 1, y: 1 }, { x: 1, y: 1 }], 2)).toBeNull();
  });
});
