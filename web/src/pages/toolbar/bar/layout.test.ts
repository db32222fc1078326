// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { DEFAULT_ASSIST_ORDER, DEFAULT_BASIC_ORDER, DEFAULT_BRUSH_ORDER } from "../../../state/toolbar";
import { barGroups, colourGroups, geoShapes, isSelected, labelKey, opacityOf, pagerKey, pagerPage, pageButtons, styleItems, transparencyOf, widthControl } from "./layout";

const orders = { brush: [...DEFAULT_BRUSH_ORDER], assist: [...DEFAULT_ASSIST_ORDER], basic: [...DEFAULT_BASIC_ORDER] };

describe("bar groups", () => {
  it("keep the stored orders, page only in the single-line bar and leave out empty groups", () => {
    const single = barGroups(orders, "single-line");
    expect(single.map((g) => [g.kind, g.buttons.length, g.pageSize])).toEqual([
      ["brush", 12, 6],
      ["assist", 6, 2],
      ["basic", 6, undefined],
    ]);
    expect(barGroups(orders, "double-line").every((g) => g.pageSize === undefined)).toBe(true);
    expect(barGroups({ ...orders, assist: [] }, "double-line").map((g) => g.kind)).toEqual(["brush", "basic"]);
    const basic = barGroups({ brush: [], assist: [], basic: ["undo", "eraserPartial", "clearExceptText"] }, "single-line");
    expect(basic[0]!.buttons).toEqual([
      { id: "undo", tool: "undo" },
      { id: "eraserPartial", tool: "eraser", eraserMode: "partial" },
      { id: "clearExceptText", tool: "clear", keepText: true },
    ]);
  });
});

describe("pagers", () => {
  it.each([
    [undefined, 0],
    [{ "6012": 1 }, 1],
    [{ "6012": 7 }, 1],
    [{ "6012": -3 }, 0],
    [{ "6011": 1 }, 0],
  ])("twelve brush tools six at a time with %o stored show page %i", (pagination, page) => {
    expect(pagerKey(6, 12)).toBe(6012);
    expect(pagerPage(pagination, 6, 12)).toBe(page);
  });

  it("an odd count has a short last page", () => {
    const tools = ["a", "b", "c", "d", "e"];
    expect(pagerPage({ "2005": 9 }, 2, 5)).toBe(2);
    expect(pageButtons(tools, 2, 2)).toEqual(["e"]);
  });
});

describe("buttons", () => {
  it.each([
    [{ tool: "draw" }, "draw", undefined, true],
    [{ tool: "arrow" }, "curvedArrow", undefined, true],
    [{ tool: "clear" }, "clear", undefined, false],
    [{ tool: "eraser", eraserMode: "stroke" }, "eraser", undefined, true],
    [{ tool: "eraser", eraserMode: "partial" }, "eraser", undefined, false],
    [{ tool: "eraser", eraserMode: "partial" }, "eraser", "partial", true],
    [{ tool: "mouse" }, null, undefined, false],
  ] as const)("%o with %s (%s) selected: %s", (button, tool, mode, selected) => {
    expect(isSelected(button, tool, mode)).toBe(selected);
  });

  it("labels follow the tool, the keep-text clear, the erasers and the curved arrow", () => {
    expect(labelKey({ id: "clearExceptText", tool: "clear", keepText: true }, null)).toBe("canvas.keepText");
    expect(labelKey({ id: "clear", tool: "clear" }, null)).toBe("toolbar.tools.clear");
    expect(labelKey({ id: "eraserPartial", tool: "eraser", eraserMode: "partial" }, null)).toBe("toolbar.tools.eraserPartial");
    expect(labelKey({ id: "arrow", tool: "arrow" }, "curvedArrow")).toBe("toolbar.tools.curvedArrow");
    expect(labelKey({ id: "arrow", tool: "arrow" }, "draw")).toBe("toolbar.tools.arrow");
  });
});

describe("style panel", () => {
  it.each([
    ["draw", ["smartShape", "divider", "width", "divider", "dashStyles", "divider", "colours"]],
    ["highlight", ["smartShape", "divider", "width", "divider", "colours", "transparency"]],
    ["text", ["fonts", "divider", "width", "divider", "dashStyles", "divider", "colours"]],
    ["arrow", ["curvedArrowToggle", "arrowheads", "divider", "width", "divider", "dashStyles", "divider", "colours"]],
    ["curvedArrow", ["curvedArrowToggle", "divider", "width", "divider", "dashStyles", "divider", "colours"]],
    ["geo", ["geoShapes", "divider", "width", "divider", "dashStyles", "divider", "colours"]],
    ["note", ["noteSizes", "divider", "dashStyles", "divider", "colours"]],
    ["eraser", []],
    ["mouse", []],
  ])("for %s holds %o", (tool, items) => {
    expect(styleItems(tool)).toEqual(items);
  });

  it("colours: eight dots and five in the popover in single-line, thirteen in the popover in double-line", () => {
    const single = colourGroups("single-line");
    expect([single.dots.length, single.popover.length]).toEqual([8, 5]);
    expect(colourGroups("double-line")).toEqual({ dots: [], popover: [...single.dots, ...single.popover] });
  });

  it("the vertical bar lists ellipse, cloud and triangle right after the rectangle", () => {
    expect(geoShapes("horizontal").slice(0, 3)).toEqual(["rectangle", "cloud", "ellipse"]);
    expect(geoShapes("vertical").slice(0, 5)).toEqual(["rectangle", "ellipse", "cloud", "triangle", "arrow-down"]);
    expect(new Set(geoShapes("vertical"))).toEqual(new Set(geoShapes("horizontal")));
    expect(geoShapes("vertical")).toHaveLength(19);
  });
});

describe("width control", () => {
  it.each([
    // w, min, max: slider value, minus, plus, minus disabled, plus disabled
    [4, 0.5, 50, 4, 3, 5, false, false],
    [0.5, 0.5, 50, 0, 0.5, 1, true, false],
    [0.8, 0.5, 50, 0, 0.5, 1, false, false],
    [1, 0.5, 50, 1, 0.5, 2, false, false],
    [1.6, 0.5, 50, 2, 1, 2.6, false, false],
    [50, 0.5, 50, 50, 49, 50, false, true],
    [49.5, 0.5, 50, 50, 48.5, 50, false, false],
    [8, 8, 96, 8, 8, 9, true, false],
  ])("at %d in %d..%d", (w, min, max, value, minus, plus, minusOff, plusOff) => {
    const c = widthControl(w, min, max);
    expect(c.sliderMin).toBe(Math.floor(min));
    expect(c.sliderMax).toBe(max);
    expect([c.sliderValue, c.minus, c.plus, c.minusDisabled, c.plusDisabled]).toEqual([value, minus, plus, minusOff, plusOff]);
  });
});

describe("highlighter transparency", () => {
  it.each([
    [0.5, 50],
    [1, 0],
    [0.01, 99],
    [0, 99],
    [0.333, 67],
  ])("opacity %d shows %d %%", (opacity, t) => {
    expect(transparencyOf(opacity)).toBe(t);
  });
  it.each([
    [0, 1],
    [50, 0.5],
    [99, 0.01],
    [100, 0.01],
    [-5, 1],
  ])("%d %% stores opacity %d", (t, opacity) => {
    expect(opacityOf(t)).toBeCloseTo(opacity, 10);
  });
});
