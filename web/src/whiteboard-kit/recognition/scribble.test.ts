import { describe, expect, it } from "vitest";
import { ellipse, handwriting, trace, zigzag } from "./corpus";
import type { Vec } from "./geometry";
import { classifyScribble, resample } from "./scribble";

const path = (corners: Vec[]) => trace(corners, { closed: false, spacing: 3, wobble: 0.5 });

describe("scribbles", () => {
  it.each<[string, Vec[][], number, ReturnType<typeof classifyScribble>]>([
    ["a zigzag rubbed over a word", [zigzag(160, 40, 8)], 1, "gesture"],
    ["three thin strokes back and forth", [path([{ x: 0, y: 0 }, { x: 150, y: 4 }, { x: 0, y: 8 }, { x: 150, y: 12 }])], 1, "crossings"],
    ["four wide strokes back and forth", [path([{ x: 0, y: 0 }, { x: 150, y: 25 }, { x: 0, y: 50 }, { x: 150, y: 75 }, { x: 0, y: 100 }])], 1, "coverage"],
    ["circling three times round", [[...ellipse(0, 0, 40, 30), ...ellipse(0, 0, 38, 31, { seed: 2 }), ...ellipse(0, 0, 41, 29, { seed: 3 })]], 1, "gesture"],
    ["a rough rectangle, which recognition makes a shape", [trace([{ x: 0, y: 0 }, { x: 120, y: 0 }, { x: 120, y: 80 }, { x: 0, y: 80 }], { overshoot: 4 })], 1, null],
    ["handwriting", [handwriting()], 1, null],
    ["a zigzag too short on screen at a low zoom", [zigzag(20, 6, 4)], 0.5, null],
  ])("%s", (_, strokes, zoom, kind) => {
    expect(classifyScribble(strokes, zoom)).toBe(kind);
  });

  it("resamples evenly and never past its cap", () => {
    const line = [{ x: 0, y: 0 }, { x: 100, y: 0 }];
    const even = resample(line, 10, 512);
    expect(even.map((p) => Math.round(p.x))).toEqual([0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100]);
    expect(resample([{ x: 0, y: 0 }, { x: 10_000, y: 0 }], 1, 512)).toHaveLength(512);
  });
});
