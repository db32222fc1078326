import { describe, expect, it } from "vitest";
import { editorToolFor, geometryEditorTool, kitGeo, resolveToolStyle } from "./tool-styles";
import { clampWidth, drawStrokeWidth, penWidth, strokeWidth, wheelWidth } from "./widths";

describe("widths", () => {
  it.each([
    ["text", [18, 24, 36, 44]],
    ["highlight", [18 * 1.12, 24 * 1.12, 36 * 1.12, 44 * 1.12]],
    ["geo", [2, 3.5, 5, 10]],
    ["curvedArrow", [2, 3.5, 5, 10]],
  ] as const)("%s at s, m, l, xl", (tool, widths) => {
    expect(["s", "m", "l", "xl"].map((s) => strokeWidth(tool, s))).toEqual(widths);
  });

  it("the free-hand stroke of size s is its line width plus one", () => {
    expect(drawStrokeWidth("s")).toBe(3);
  });

  it.each([
    [{ drawWidth: 7, drawSize: "xl" }, 7],
    [{ drawWidth: 80 }, 50],
    [{ drawWidth: 0.1 }, 0.5],
    [{ drawWidth: Number.NaN, drawSize: "l" }, 6],
    [{ drawWidth: "9", drawSize: "xl" }, 11],
    [{ drawSize: "s" }, 3],
    [{ drawSize: "m" }, 4],
    [{}, 4],
  ])("the pen's width for %j is %s", (style, width) => {
    expect(penWidth(style)).toBe(width);
  });

  it.each([
    ["geo", {}, 1, 1.5],
    ["geo", {}, -1, 5.5],
    ["draw", { drawSize: "m" }, -1, 6],
    ["text", { drawWidth: 9 }, 1, 8],
    ["text", { drawWidth: 95 }, -1, 96],
    ["line", { drawWidth: 49 }, -3, 50],
    ["highlight", { drawWidth: 1 }, 5, 0.5],
  ])("the wheel on %s with %j (delta %s) gives %s", (tool, style, delta, width) => {
    expect(wheelWidth(tool, style, delta)).toBeCloseTo(width, 9);
  });

  it("the wheel leaves other tools and zero steps alone", () => {
    expect(wheelWidth("eraser", {}, 1)).toBeNull();
    expect(wheelWidth("geo", {}, 0)).toBeNull();
    expect(clampWidth("text", 2)).toBe(8);
  });
});

describe("tool styles", () => {
  it("defaults per tool", () => {
    expect(resolveToolStyle("draw", undefined)).toEqual({ color: "red", size: "m", dash: "draw", font: "draw", arrowheadStart: "none", arrowheadEnd: "arrow", geo: "rectangle" });
    expect(resolveToolStyle("highlight", {})).toMatchObject({ color: "yellow", dash: "solid", opacity: 0.5 });
    expect(resolveToolStyle("text", {}).font).toBe("sans");
    expect(resolveToolStyle("curvedArrow", {}).dash).toBe("solid");
    expect(resolveToolStyle("line", {}).dash).toBe("solid");
    expect(resolveToolStyle("geometry", {}).geo).toBe("cuboid");
  });

  // A hex colour is not a kit colour: the kit gets the default, the drawn shapes the hex colour.
  it.each([
    ["draw", "#12ab34", "red", "#12ab34"],
    ["highlight", "#FFFFFF", "yellow", "#ffffff"],
    ["draw", "", "red", undefined],
    ["draw", "blue", "blue", undefined],
    ["draw", "#12ab3", "#12ab3", undefined],
  ])("a stored colour %s for %s gives %s, custom %s", (tool, stored, color, custom) => {
    const style = resolveToolStyle(tool, { drawColor: stored });
    expect(style.color).toBe(color);
    expect(style.customColor).toBe(custom);
  });

  it("the geometry tool keeps only centre shapes and solids; the plain geo tool none of them", () => {
    expect(resolveToolStyle("geometry", { geo: "star" }).geo).toBe("cuboid");
    expect(resolveToolStyle("geometry", { geo: "center-circle" }).geo).toBe("center-circle");
    expect(resolveToolStyle("geo", { geo: "sphere" }).geo).toBe("rectangle");
    expect(resolveToolStyle("geo", { geo: "star" }).geo).toBe("star");
  });

  it("highlight opacity stays within 0.01 and 1", () => {
    expect(resolveToolStyle("highlight", { opacity: 0 }).opacity).toBe(0.01);
    expect(resolveToolStyle("highlight", { opacity: 3 }).opacity).toBe(1);
    expect(resolveToolStyle("highlight", { opacity: 0.3 }).opacity).toBe(0.3);
    expect(resolveToolStyle("draw", { opacity: 0.3 }).opacity).toBeUndefined();
  });

  it.each([
    ["center-circle", "ellipse"],
    ["center-ellipse", "ellipse"],
    ["center-square", "rectangle"],
    ["cone", "rectangle"],
    ["", "rectangle"],
    ["star", "star"],
  ])("the kit's geo for %s is %s", (geo, kit) => {
    expect(kitGeo(geo)).toBe(kit);
  });

  it("the geometry tool's editor tool is the geo itself, else the kit's geo tool", () => {
    expect(geometryEditorTool("sphere")).toBe("sphere");
    expect(geometryEditorTool("star")).toBe("geo");
    expect(editorToolFor("geometry", resolveToolStyle("geometry", { geo: "center-square" }))).toBe("center-square");
    expect(editorToolFor("draw", resolveToolStyle("draw", {}))).toBe("independent-draw");
    expect(editorToolFor("curvedArrow", resolveToolStyle("curvedArrow", {}))).toBe("curved-arrow");
  });
});
