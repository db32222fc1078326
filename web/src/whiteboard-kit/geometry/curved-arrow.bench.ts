import { bench, describe } from "vitest";
import { smoothPath, type Point } from "./curved-arrow";

// A 4096-point stroke: a wobbly spiral with 3-unit steps, as fast drawing leaves it.
const stroke: Point[] = Array.from({ length: 4096 }, (_, i) => {
  const t = i / 60;
  const r = 40 + i * 0.08;
  return { x: r * Math.cos(t) + Math.sin(i * 0.7), y: r * Math.sin(t) + Math.cos(i * 0.9) };
});

describe("curved arrow body", () => {
  bench("resample, smooth twice and resample a 4096-point stroke", () => {
    smoothPath(stroke, 1);
  });
});
