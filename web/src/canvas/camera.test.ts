import { describe, expect, it } from "vitest";
import { INVALID_SCREENZOOM_VIEW, zoomCamera } from "./camera";

const view = { scale: 2, sourceX: 480, sourceY: 270, canvasX: 0, canvasY: 0, monitorX: 0, monitorY: 0, pixelRatio: 1 };

describe("the zoom camera", () => {
  it.each([
    // At scale 1 nothing moves but the source offset.
    { name: "scale 1 at the origin", base: { x: 0, y: 0, z: 1 }, v: { ...view, scale: 1, sourceX: 0, sourceY: 0 }, want: { x: 0, y: 0, z: 1 } },
    // The magnified region's corner comes to the window's corner: −2 × 480 / 2 page units.
    { name: "scale 2 on the canvas's own monitor", base: { x: 0, y: 0, z: 1 }, v: view, want: { x: -480, y: -270, z: 2 } },
    // A canvas 100 px right of and 50 px below the monitor's corner: (1 × 100 − 2 × 480) / 2 = −430.
    { name: "canvas offset from the monitor", base: { x: 0, y: 0, z: 1 }, v: { ...view, canvasX: 1920 + 100, monitorX: 1920, canvasY: 50, monitorY: 0 }, want: { x: -430, y: -245, z: 2 } },
    // Physical pixels become page pixels through the ratio, and the remembered camera adds on.
    { name: "pixel ratio 1.5 and a remembered camera", base: { x: 10, y: -5, z: 1 }, v: { ...view, scale: 3, sourceX: 600, sourceY: 300, pixelRatio: 1.5 }, want: { x: 10 - 1800 / 4.5, y: -5 - 900 / 4.5, z: 3 } },
    { name: "a remembered zoom multiplies", base: { x: 0, y: 0, z: 2 }, v: view, want: { x: -960 / 4, y: -540 / 4, z: 4 } },
  ])("$name", ({ base, v, want }) => {
    const got = zoomCamera(base, v);
    expect(got.z).toBeCloseTo(want.z, 9);
    expect(got.x).toBeCloseTo(want.x, 9);
    expect(got.y).toBeCloseTo(want.y, 9);
  });

  it.each([
    { name: "scale below 1", v: { ...view, scale: 0.5 } },
    { name: "a missing value", v: { ...view, sourceX: null } },
    { name: "an infinite value", v: { ...view, canvasY: Infinity } },
    { name: "NaN", v: { ...view, monitorX: NaN } },
    { name: "pixel ratio 0", v: { ...view, pixelRatio: 0 } },
    { name: "a negative pixel ratio", v: { ...view, pixelRatio: -1 } },
  ])("refuses $name", ({ v }) => {
    expect(() => zoomCamera({ x: 0, y: 0, z: 1 }, v)).toThrow(INVALID_SCREENZOOM_VIEW);
  });

  it("refuses a remembered camera without zoom", () => {
    expect(() => zoomCamera({ x: 0, y: 0, z: 0 }, view)).toThrow(INVALID_SCREENZOOM_VIEW);
    expect(() => zoomCamera({ x: NaN, y: 0, z: 1 }, view)).toThrow(INVALID_SCREENZOOM_VIEW);
  });
});
