import { describe, expect, it } from "vitest";
import { dragBox, isBelowMinimum, type DragKind } from "./drag";
import { flipGeo, flipSolid } from "./flip";
import { placeActionsBar } from "./placement";
import { drawSolid, solidDashArray } from "./solids";

describe("drag geometry", () => {
  const o = { x: 100, y: 100 };
  it.each<[DragKind, { x: number; y: number }, { x: number; y: number; w: number; h: number }, boolean]>([
    ["center-circle", { x: 103, y: 104 }, { x: 95, y: 95, w: 10, h: 10 }, false],
    ["center-square", { x: 103, y: 103 }, { x: 97, y: 97, w: 6, h: 6 }, true],
    ["center-square", { x: 95, y: 102 }, { x: 95, y: 95, w: 10, h: 10 }, false],
    ["center-ellipse", { x: 110, y: 96 }, { x: 90, y: 96, w: 20, h: 8 }, false],
    ["center-ellipse", { x: 110, y: 97 }, { x: 90, y: 97, w: 20, h: 6 }, true],
    ["box", { x: 60, y: 130 }, { x: 60, y: 100, w: 40, h: 30 }, false],
    ["box", { x: 103, y: 150 }, { x: 100, y: 100, w: 3, h: 50 }, true],
    // Up and to the left: the square ends at the press point.
    ["sphere", { x: 70, y: 90 }, { x: 70, y: 70, w: 30, h: 30 }, false],
    ["sphere", { x: 120, y: 105 }, { x: 100, y: 100, w: 20, h: 20 }, false],
  ])("%s to %j spans %j (undone: %s)", (kind, to, box, undone) => {
    const out = dragBox(kind, o, to);
    expect(out.box).toEqual(box);
    expect(isBelowMinimum(out.extent)).toBe(undone);
  });
});

describe("solids", () => {
  it("a cuboid's depth is the smaller of 27 % of its width and 24 % of its height", () => {
    const wide = drawSolid("cuboid", 200, 100, 2);
    expect(wide.strokes[0]!.d).toBe("M0 24 L176 24 L176 100 L0 100 L0 24");
    const tall = drawSolid("cuboid", 100, 400, 2);
    expect(tall.strokes[0]!.d).toBe("M0 27 L73 27 L73 400 L0 400 L0 27");
    expect(tall.strokes.map((s) => s.role)).toEqual(["visible", "visible", "visible", "hidden", "hidden"]);
  });

  it("a sphere fits the smaller side, with its dot at the centre and radius guides up and right", () => {
    const s = drawSolid("sphere", 100, 60, 2);
    expect(s.dot).toEqual({ cx: 50, cy: 30, r: 1.6 });
    expect(s.strokes.filter((x) => x.role === "guide").map((x) => x.d)).toEqual(["M50 30 L50 0", "M50 30 L80 30"]);
    // The front half of the equator passes below the centre, the back half above.
    expect(s.strokes[1]!.d).toBe("M20 30 A30 9 0 0 0 80 30");
    expect(s.strokes[2]).toEqual({ role: "hidden", d: "M20 30 A30 9 0 0 1 80 30" });
  });

  it.each([
    ["cylinder", 100, 200, 30, { cx: 50, cy: 185 }],
    ["cone", 100, 200, 27, { cx: 50, cy: 186.5 }],
  ] as const)("a %s's ellipse is its width's share when the height allows", (kind, w, h, e, dot) => {
    const s = drawSolid(kind, w, h, 1);
    expect(s.dot).toMatchObject(dot);
    expect(s.dot!.cy).toBeCloseTo(h - e / 2, 9);
    expect(s.strokes.filter((x) => x.role === "hidden")).toHaveLength(1);
    expect(s.strokes.filter((x) => x.role === "guide")).toHaveLength(2);
  });

  it("flips mirror the drawing about the box, and a mirrored arc turns the other way", () => {
    const plain = drawSolid("cone", 100, 100, 1);
    const flipped = drawSolid("cone", 100, 100, 1, false, true);
    expect(plain.strokes[0]!.d).toBe("M0 86.5 L50 0 L100 86.5");
    expect(flipped.strokes[0]!.d).toBe("M0 13.5 L50 100 L100 13.5");
    expect(flipped.strokes[1]!.d).toBe("M0 13.5 A50 13.5 0 0 1 100 13.5");
    const both = drawSolid("cuboid", 200, 100, 1, true, true);
    expect(both.strokes[0]!.d).toBe("M200 76 L24 76 L24 0 L200 0 L200 76");
  });

  it("keeps sizes of at least 1", () => {
    expect(drawSolid("sphere", 0, -5, 1).dot).toEqual({ cx: 0.5, cy: 0.5, r: 0.8 });
  });

  it.each([
    ["hidden", "solid", "6.4 4.4"],
    ["guide", "solid", "3.2 2.4"],
    ["visible", "dotted", "0.2 4.4"],
    ["visible", "dashed", "8 6"],
    ["visible", "draw", null],
    ["visible", "solid", null],
  ] as const)("%s lines with dash %s are %s", (role, dash, expected) => {
    expect(solidDashArray(role, dash, 2)).toBe(expected);
  });
});

describe("flips", () => {
  it.each([
    ["arrow-left", "horizontal", 0, "arrow-right", 0, false],
    ["arrow-up", "vertical", 0, "arrow-down", 0, false],
    ["arrow-up", "horizontal", 0, "arrow-up", 0, true],
    ["rhombus", "horizontal", 0, "rhombus-2", 0, false],
    ["rhombus-2", "vertical", 0, "rhombus", 0, false],
    ["triangle", "vertical", 0, "triangle", Math.PI, false],
    ["heart", "vertical", Math.PI / 2, "heart", Math.PI / 2, true],
    ["star", "horizontal", 0, "star", 0, true],
    ["rectangle", "vertical", Math.PI / 4, "rectangle", (7 * Math.PI) / 4, false],
    ["ellipse", "horizontal", 0, "ellipse", 0, true],
  ] as const)("%s flipped %s at %s becomes %s at %s (nothing visible changes: %s)", (geo, axis, r, nextGeo, nextR, same) => {
    const out = flipGeo(geo, r, axis);
    expect(out.supported).toBe(true);
    if (!out.supported) return;
    expect(out.geo).toBe(nextGeo);
    expect(out.rotation).toBeCloseTo(nextR, 9);
    expect(out.changesNothing).toBe(same);
  });

  it.each(["cloud", "check-box"])("%s cannot be flipped", (geo) => {
    expect(flipGeo(geo, 0, "horizontal")).toEqual({ supported: false });
    expect(flipGeo(geo, 0, "vertical")).toEqual({ supported: false });
  });

  it("a solid loses its rotation and toggles only the axis flipped", () => {
    expect(flipSolid({}, "horizontal")).toEqual({ flipX: true, flipY: false, rotation: 0 });
    expect(flipSolid({ flipX: true, flipY: true }, "vertical")).toEqual({ flipX: true, flipY: false, rotation: 0 });
  });
});

describe("actions bar placement", () => {
  const win = { w: 1200, h: 800 };
  it.each([
    ["below, centred", { x: 500, y: 100, w: 200, h: 100 }, win, { x: 381, y: 210, w: 438, h: 76 }],
    ["above when below does not fit", { x: 500, y: 600, w: 200, h: 150 }, win, { x: 381, y: 514, w: 438, h: 76 }],
    ["8 px from the left edge", { x: 0, y: 100, w: 50, h: 50 }, win, { x: 8, y: 160, w: 438, h: 76 }],
    ["8 px from the right edge", { x: 1180, y: 100, w: 20, h: 20 }, win, { x: 754, y: 130, w: 438, h: 76 }],
    ["narrowed in a small window", { x: 100, y: 50, w: 50, h: 50 }, { w: 300, h: 400 }, { x: 8, y: 110, w: 284, h: 76 }],
    ["kept below the top inset", { x: 500, y: 40, w: 100, h: 700 }, win, { x: 331, y: 8, w: 438, h: 76 }],
  ])("%s", (_, shape, window, expected) => {
    expect(placeActionsBar(shape, window)).toEqual(expected);
  });

  it("honours a larger top inset", () => {
    expect(placeActionsBar({ x: 500, y: 40, w: 100, h: 700 }, win, 48).y).toBe(48);
  });
});
