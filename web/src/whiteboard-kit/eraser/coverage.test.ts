import { describe, expect, it } from "vitest";
import { COVERAGE_MAX_SEGMENTS, coversRect } from "./coverage";
import type { Vec } from "./mask";

const rect = { x: 0, y: 0, w: 100, h: 60 };
const box = (x: number, y: number, w: number, h: number): Vec[] => [{ x, y }, { x: x + w, y }, { x: x + w, y: y + h }, { x, y: y + h }];

describe("coverage of a shape by erased pieces", () => {
  it.each<[string, Vec[][], boolean]>([
    ["one piece holding all four corners", [box(-5, -5, 120, 80)], true],
    ["two pieces side by side", [box(-1, -1, 51, 62), box(49, -1, 52, 62)], true],
    ["two pieces with a gap between them", [box(-1, -1, 49, 62), box(51, -1, 50, 62)], false],
    ["a diagonal band leaving two corners", [[{ x: -10, y: -10 }, { x: 20, y: -10 }, { x: 110, y: 70 }, { x: 80, y: 70 }]], false],
    ["strips drawn in either direction", [box(-1, -1, 102, 21).reverse(), box(-1, 19, 102, 22), box(-1, 40, 102, 21).reverse()], true],
  ])("%s", (_, pieces, covered) => {
    expect(coversRect(rect, pieces)).toBe(covered);
  });

  it("decides with up to 64 pieces and gives up past them rather than spending unbounded time", () => {
    const strips = (n: number) => Array.from({ length: n }, (_, i) => box(-1, (i * 60) / n - 0.5, 102, 60 / n + 1));
    expect(coversRect(rect, strips(COVERAGE_MAX_SEGMENTS))).toBe(true);
    expect(coversRect(rect, strips(COVERAGE_MAX_SEGMENTS + 1))).toBe(false);
  });
});
