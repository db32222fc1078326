import { describe, expect, it } from "vitest";
import { fitImage, nextImagePercent, scaledImageBox } from "./scale";

describe("image scaling", () => {
  const base = { w: 400, h: 200 };
  it.each([
    [392, true, 105],
    [392, false, 95],
    [400, true, 105],
    [60, false, 10],
    [40, false, 10],
    [1200, true, 300],
    [1180, true, 300],
    [1198, false, 295],
  ])("at width %s, a step %s gives %s %%", (width, up, percent) => {
    expect(nextImagePercent(width, base, up)).toBe(percent);
  });

  it.each([
    [{}],
    [{ w: 0, h: 200 }],
    [{ w: 400, h: 0 }],
    [{ w: Number.POSITIVE_INFINITY, h: 200 }],
    [{ w: Number.NaN, h: 200 }],
    [{ w: "400", h: 200 }],
    [{ w: -400, h: 200 }],
  ])("an image without a usable base size %j is not scaled", (broken) => {
    expect(nextImagePercent(392, broken, true)).toBeNull();
  });

  it("scales about the centre", () => {
    expect(scaledImageBox({ x: 0, y: 0, w: 400, h: 200 }, base, 150)).toEqual({ x: -100, y: -50, w: 600, h: 300 });
  });

  it("fits 95 % of the viewport, keeping the aspect ratio", () => {
    expect(fitImage({ w: 400, h: 200 }, { w: 1000, h: 1000 })).toEqual({ w: 950, h: 475 });
    expect(fitImage({ w: 100, h: 400 }, { w: 1000, h: 800 })).toEqual({ w: 190, h: 760 });
  });
});
