import { describe, expect, it } from "vitest";
import { FrameHistogram } from "./frame-histogram";

const filled = (frames: number[]) => {
  const h = new FrameHistogram();
  frames.forEach((ms) => h.add(ms));
  return h;
};

describe("the frame histogram", () => {
  it.each([
    { name: "no frames", frames: [], p95: null, capped: false },
    { name: "all in one bucket", frames: Array(20).fill(16.7), p95: 16, capped: false },
    // 19 of 20 frames is exactly 95 %: the slow one stays out.
    { name: "95 % reached before the slow frame", frames: [...Array(19).fill(8), 90], p95: 8, capped: false },
    { name: "one frame short of 95 %", frames: [...Array(18).fill(8), 90, 90], p95: 90, capped: false },
    { name: "frames of 250 ms and more share the last bucket", frames: [300, 1000], p95: 250, capped: true },
    { name: "249.9 ms is not capped", frames: [249.9], p95: 249, capped: false },
  ])("$name", ({ frames, p95, capped }) => {
    expect(filled(frames).p95()).toEqual({ p95Ms: p95, p95Capped: capped });
  });

  it("counts slow frames from 32 ms, keeps the longest, and forgets all on reset", () => {
    const h = filled([31.9, 32, 40, 12]);
    expect([h.frames, h.slowFrames, h.maxFrameMs]).toEqual([4, 2, 40]);
    h.reset();
    expect([h.frames, h.slowFrames, h.maxFrameMs, h.p95().p95Ms]).toEqual([0, 0, 0, null]);
  });

  it("ignores times it cannot count", () => {
    expect(filled([NaN, -1, Infinity]).frames).toBe(0);
  });
});
