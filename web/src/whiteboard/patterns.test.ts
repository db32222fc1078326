// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { backgroundStyle, isPatternBackground, PICKER_BACKGROUNDS } from "./backgrounds";
import { cartesianSvg, characterGridSvg, pinyinLinesSvg, pinyinRowSvg } from "./patterns";

const parse = (svg: string) => new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;
const num = (el: Element, a: string) => Number(el.getAttribute(a));
const cells = (svg: string) => [...parse(svg).querySelectorAll('[data-part="cell"]')].map((r) => ({ x: num(r, "x"), y: num(r, "y"), w: num(r, "width"), h: num(r, "height") }));
const lines = (svg: string) =>
  [...parse(svg).querySelectorAll("line")].map((l) => ({ x1: num(l, "x1"), y1: num(l, "y1"), x2: num(l, "x2"), y2: num(l, "y2"), dash: l.getAttribute("stroke-dasharray"), colour: l.getAttribute("stroke"), width: num(l, "stroke-width") }));

describe("character grids", () => {
  // Worked by hand from the layout rules: cell = min((1240 - gap(c-1))/c, (panel height - gap(r-1))/r).
  it.each([
    { name: "8 x 4", c: 8, r: 4, cell: 144.5, gap: 12, first: { x: 150, y: 143 }, panel: { x: 150, y: 110, h: 680 } },
    { name: "5 x 2", c: 5, r: 2, cell: 233.6, gap: 18, first: { x: 210, y: 177.4 }, panel: { x: 210, y: 170, h: 500 } },
  ])("the $name grid has c x r squares of the computed size, centred in its panel", ({ c, r, cell, gap, first, panel }) => {
    const svg = characterGridSvg(c, r);
    const got = cells(svg);
    expect(got).toHaveLength(c * r);
    for (const box of got) {
      expect(box.w).toBeCloseTo(cell, 3);
      expect(box.h).toBeCloseTo(cell, 3);
    }
    expect(got[0]!.x).toBeCloseTo(first.x, 3);
    expect(got[0]!.y).toBeCloseTo(first.y, 3);
    expect(got[1]!.x - got[0]!.x).toBeCloseTo(cell + gap, 3);
    expect(got[c]!.y - got[0]!.y).toBeCloseTo(cell + gap, 3);
    const p = parse(svg).querySelector('[data-part="panel"]')!;
    expect({ x: num(p, "x"), y: num(p, "y"), w: num(p, "width"), h: num(p, "height"), rx: num(p, "rx") }).toEqual({ ...panel, w: 1240, rx: 10 });
    // Each cell: two dashed centre lines and two dashed diagonals.
    const ls = lines(svg);
    expect(ls.filter((l) => l.dash === "5 4" && l.colour === "#b2b2b2")).toHaveLength(2 * c * r);
    expect(ls.filter((l) => l.dash === "5 4" && l.colour === "#cbcbcb" && l.width === 1.5)).toHaveLength(2 * c * r);
  });

  it("draws every artwork on a 1600 x 900 stretched view with a white ground", () => {
    for (const svg of [characterGridSvg(8, 4), pinyinRowSvg(), pinyinLinesSvg(), cartesianSvg(1), cartesianSvg(2)]) {
      const root = parse(svg);
      expect(root.getAttribute("viewBox")).toBe("0 0 1600 900");
      expect(root.getAttribute("preserveAspectRatio")).toBe("none");
      const ground = root.querySelector("rect")!;
      expect([num(ground, "width"), num(ground, "height"), ground.getAttribute("fill")]).toEqual([1600, 900, "#ffffff"]);
    }
  });
});

describe("pinyin artwork", () => {
  it("the pinyin row has ten 124 px squares from x 180 under a band with guides at y 370 and 406", () => {
    const svg = pinyinRowSvg();
    expect(cells(svg)).toEqual(Array.from({ length: 10 }, (_, i) => ({ x: 180 + 124 * i, y: 442, w: 124, h: 124 })));
    const ls = lines(svg);
    const guides = ls.filter((l) => l.dash === "6 5").map((l) => [l.y1, l.x1, l.x2]);
    expect(guides).toEqual([
      [370, 180, 1420],
      [406, 180, 1420],
    ]);
    const solid = ls.filter((l) => !l.dash && l.colour === "#767676");
    expect(solid.filter((l) => l.y1 === l.y2).map((l) => l.y1)).toEqual([334, 442]);
    // Both ends and nine separators, one every 124 px.
    expect(solid.filter((l) => l.x1 === l.x2).map((l) => l.x1).sort((a, b) => a - b)).toEqual(Array.from({ length: 11 }, (_, i) => 180 + 124 * i));
    expect(ls.filter((l) => l.dash === "5 4" && l.y1 === 504 && l.y2 === 504).map((l) => [l.x1, l.x2])).toEqual([[180, 1420]]);
  });

  it("the three pinyin bands start at 180, 372 and 564, 150 high, with guides at a third and two thirds", () => {
    const ls = lines(pinyinLinesSvg());
    expect(ls.filter((l) => !l.dash).map((l) => l.y1)).toEqual([180, 330, 372, 522, 564, 714]);
    expect(ls.filter((l) => l.dash === "6 5").map((l) => l.y1)).toEqual([229.5, 280.5, 421.5, 472.5, 613.5, 664.5]);
    expect(ls.every((l) => l.x1 === 140 && l.x2 === 1460)).toBe(true);
  });
});

describe("coordinate grids", () => {
  it("one plane has 19 horizontal and 35 vertical grid lines 36 apart, two planes sit at (28, 180) and (856, 180)", () => {
    const grid = lines(cartesianSvg(1)).filter((l) => l.colour === "#8E8E8E");
    const horizontal = grid.filter((l) => l.y1 === l.y2).map((l) => l.y1);
    const vertical = grid.filter((l) => l.x1 === l.x2).map((l) => l.x1);
    expect([horizontal.length, vertical.length]).toEqual([19, 35]);
    expect(new Set(horizontal.slice(1).map((y, i) => y - horizontal[i]!))).toEqual(new Set([36]));
    expect(parse(cartesianSvg(1)).querySelectorAll('[data-part="arrow-x"], [data-part="arrow-y"]')).toHaveLength(2);
    const planes = [...parse(cartesianSvg(2)).querySelectorAll('[data-part="plane"]')].map((p) => [num(p, "x"), num(p, "y"), num(p, "width"), num(p, "height")]);
    expect(planes).toEqual([
      [28, 180, 716, 403],
      [856, 180, 716, 403],
    ]);
  });
});

describe("background styles", () => {
  it.each([
    ["solid_black", "#000000", false, "auto"],
    ["solid_grey", "#d0d0d0", false, "auto"],
    ["solid_dark_green", "#1b4d3e", false, "auto"],
    ["pattern_tianzige_2x5", "#ffffff", true, "100% 100%"],
    ["pattern_cartesian_single", "#ffffff", true, "72% auto"],
    ["pattern_cartesian_double", "#ffffff", true, "86% auto"],
    ["pattern_blackboard", "#1a3d2e", true, "100% 100%"],
    ["no-such-background", "#ffffff", false, "auto"],
  ])("%s has colour %s, pattern %s, size %s", (id, colour, pattern, size) => {
    const s = backgroundStyle(id);
    expect([s.backgroundColor, isPatternBackground(id), s.backgroundSize, s.backgroundPosition, s.backgroundRepeat]).toEqual([colour, pattern, size, "center", "no-repeat"]);
    expect(s.backgroundImage === "none").toBe(id.startsWith("solid_") || id === "no-such-background");
  });

  it("the picker offers the ten backgrounds without the blackboard, in catalogue order", () => {
    expect(PICKER_BACKGROUNDS).toEqual([
      "solid_black",
      "solid_white",
      "solid_grey",
      "solid_dark_green",
      "pattern_tianzige_4x8",
      "pattern_tianzige_2x5",
      "pattern_pinyin_tianzige_single",
      "pattern_pinyin_three_lines",
      "pattern_cartesian_single",
      "pattern_cartesian_double",
    ]);
    expect(backgroundStyle("pattern_blackboard").boxShadow).toBe("inset 0 0 0 8px #5c3d1e");
  });
});
