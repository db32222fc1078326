import { describe, expect, it } from "vitest";
import { ImageWheel, ZoomWheel, wheelPixels } from "./wheel";

describe("wheel distance", () => {
  it.each([
    { mode: 0, delta: 53, want: 53 },
    { mode: 1, delta: 3, want: 48 },
    { mode: 2, delta: -1, want: -900 },
    { mode: 0, delta: NaN, want: 0 },
  ])("mode $mode, delta $delta is $want px", ({ mode, delta, want }) => {
    expect(wheelPixels(delta, mode, 900)).toBe(want);
  });
});

describe("zoom wheel steps", () => {
  it.each([
    { name: "under the threshold: nothing", events: [39], want: [null] },
    { name: "the threshold reached by adding", events: [20, 20], want: [null, -1] },
    { name: "a small sum is still one step", events: [-40], want: [1] },
    { name: "one step per 100 px", events: [250], want: [-2] },
    { name: "up zooms in by as many", events: [-399], want: [3] },
    { name: "the sum restarts after acting", events: [120, 30, 10], want: [-1, null, -1] },
    { name: "directions cancel out", events: [30, -30, 30], want: [null, null, null] },
  ])("$name", ({ events, want }) => {
    const wheel = new ZoomWheel();
    expect(events.map((px) => wheel.add(px))).toEqual(want);
  });
});

describe("image wheel steps", () => {
  it("steps once per 40 px, larger for the wheel up, and starts again", () => {
    const wheel = new ImageWheel();
    expect([-20, -20, 10, 30, -300].map((px) => wheel.add(px))).toEqual([null, true, null, false, true]);
  });
});
