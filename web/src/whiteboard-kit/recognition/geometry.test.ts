import { describe, expect, it } from "vitest";
import { random } from "./corpus";
import { hypot } from "./geometry";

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
