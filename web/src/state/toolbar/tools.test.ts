// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { defaultToolState, type ToolState } from "../atoms";
import { geoToolShape, highlighterOpacity, resolveStyle, strokeWidth, updateStyle, wheelStep } from "./tools";

const record = (over: Partial<ToolState>): ToolState => ({ ...defaultToolState, ...over });

describe("resolveStyle", () => {
  it.each([
    ["a hexadecimal colour of the tool falls back to the tool's default", "draw", { toolStyles: { draw: { drawColor: "#ff0000" } } }, { drawColor: "red" }],
    ["a hexadecimal highlighter colour falls back to yellow", "highlight", { toolStyles: { highlight: { drawColor: "#00FF00" } } }, { drawColor: "yellow" }],
    ["an empty colour falls back too", "arrow", { toolStyles: { arrow: { drawColor: "" } } }, { drawColor: "red" }],
    ["a palette colour stays", "draw", { toolStyles: { draw: { drawColor: "blue" } } }, { drawColor: "blue" }],
    ["the record's common values win over the defaults of a tool without its own entry", "line", { drawColor: "green", toolStyles: {} }, { drawColor: "green", dashStyle: "draw" }],
    ["a tool's own entry wins over the record's common values", "line", { drawColor: "green" }, { drawColor: "red", dashStyle: "solid" }],
    ["geometry draws a cuboid over the common rectangle", "geometry", { geo: "rectangle", toolStyles: {} }, { geo: "cuboid" }],
    ["geometry's own non-solid shape becomes a cuboid", "geometry", { toolStyles: { geometry: { geo: "star" } } }, { geo: "cuboid" }],
    ["geometry keeps a solid it has", "geometry", { toolStyles: { geometry: { geo: "cone" } } }, { geo: "cone" }],
    ["text's default entry keeps the sans font", "text", {}, { font: "sans" }],
  ])("%s", (_name, tool, over, expected) => {
    expect(resolveStyle(record(over as Partial<ToolState>), tool)).toMatchObject(expected);
  });

  it("a tool without a style gets the common defaults overlaid with the record's values", () => {
    const style = resolveStyle(record({ drawColor: "#123456", drawSize: "l", tool: "laser" }));
    expect(style).toMatchObject({ drawColor: "#123456", drawSize: "l", geo: "rectangle" });
  });

  it("the geo tool shows a stored solid as a rectangle", () => {
    expect(geoToolShape(record({ toolStyles: { geo: { geo: "sphere" } } }))).toBe("rectangle");
    expect(geoToolShape(record({ toolStyles: { geo: { geo: "star" } } }))).toBe("star");
  });
});

describe("updateStyle", () => {
  it("writes the resolved style with the changes into the tool's entry and keeps the others", () => {
    const before = record({ drawColor: "green", toolStyles: { note: { drawSize: "s" } } });
    const after = updateStyle(before, "note", { drawSize: "xl" });
    expect(after.toolStyles.note).toMatchObject({ drawColor: "green", drawSize: "xl", font: "draw" });
    expect(after.toolStyles.draw).toBeUndefined();
    expect(before.toolStyles.note).toEqual({ drawSize: "s" });
  });

  it("leaves the record itself for a tool without a style", () => {
    const before = record({});
    expect(updateStyle(before, "eraser", { drawSize: "xl" })).toBe(before);
  });
});

describe("strokeWidth", () => {
  it.each([
    ["draw", { drawSize: "xl" }, 11],
    ["draw", { drawSize: "s" }, 3],
    ["draw", { drawSize: "l" }, 6],
    ["draw", { drawSize: "m" }, 4],
    ["draw", {}, 4],
    ["draw", { drawSize: "xl", drawWidth: 7.5 }, 7.5],
    ["draw", { drawWidth: 80 }, 50],
    ["draw", { drawWidth: Number.NaN, drawSize: "s" }, 3],
    ["text", { drawSize: "xl" }, 44],
    ["text", { drawWidth: 2 }, 8],
    ["highlight", { drawSize: "m" }, 24 * 1.12],
    ["arrow", { drawSize: "m" }, 3.5],
    ["line", { drawSize: "xl" }, 10],
    ["geo", { drawWidth: 0.1 }, 0.5],
  ])("%s with %j draws %d wide", (tool, style, width) => {
    expect(strokeWidth(tool, style)).toBeCloseTo(width, 10);
  });

  it("the wheel up thickens an xl pencil from 11 to 13, down thins it, and stops at the range", () => {
    const width = strokeWidth("draw", { drawSize: "xl" });
    expect(wheelStep("draw", width, -100)).toBe(13);
    expect(wheelStep("draw", width, 100)).toBe(9);
    expect(wheelStep("draw", 49.5, -1)).toBe(50);
    expect(wheelStep("text", 9, 1)).toBe(8);
  });

  it.each([
    ["no wheel movement", "draw", 0],
    ["a non-finite movement", "draw", Number.NaN],
    ["a tool without a width", "laser", -100],
  ])("the wheel changes nothing for %s", (_name, tool, deltaY) => {
    expect(wheelStep(tool, 11, deltaY)).toBe(11);
  });

  it.each([
    [0.3, 0.3],
    [0, 0.01],
    [4, 1],
    ["0.3", 0.5],
    [Number.POSITIVE_INFINITY, 0.5],
  ])("highlighter opacity %s reads as %s", (value, expected) => {
    expect(highlighterOpacity(value)).toBe(expected);
  });
});
