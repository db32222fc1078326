import { describe, expect, it } from "vitest";
import { editingFont, fontsNeeded, nextShapeFont, shapeFont } from "./needed";

const shape = (type: string, props: Record<string, unknown>) => ({ typeName: "shape", type, props });
const instance = (styles: Record<string, unknown>) => ({ typeName: "instance", stylesForNextShape: styles });

describe("the font a shape's text is measured in", () => {
  it.each([
    ["an empty text shape: the kit sizes it by its font", shape("text", { font: "sans", text: "" }), "sans"],
    ["a text shape with text", shape("text", { font: "mono", text: "x = 1" }), "mono"],
    ["a box with a label", shape("geo", { font: "serif", text: "Title" }), "serif"],
    ["a note with text", shape("note", { font: "draw", text: "todo" }), "draw"],
    ["an arrow's label", shape("arrow", { font: "mono", text: "calls" }), "mono"],
    ["a box without a label measures nothing", shape("geo", { font: "serif", text: "" }), null],
    ["a pen stroke has no font", shape("draw", { segments: [] }), null],
    ["an unknown font value is no font of the kit", shape("text", { font: "comic", text: "hi" }), null],
  ])("%s", (_name, record, font) => {
    expect(shapeFont(record)).toBe(font);
  });
});

describe("the font of the next text", () => {
  it.each([
    ["a fresh board draws text in the hand font", {}, "draw"],
    ["a style set to sans", { "tldraw:font": "sans" }, "sans"],
    ["a value the kit does not know falls back to the hand font", { "tldraw:font": 3 }, "draw"],
    ["no styles at all", undefined, "draw"],
  ])("%s", (_name, styles, font) => {
    expect(nextShapeFont(styles)).toBe(font);
  });
});

describe("the font of the text about to be made", () => {
  const sans = { "tldraw:font": "sans" };
  it.each([
    ["the text tool: its style's font", "text", sans, undefined, "sans"],
    ["a box tool: its label's font", "geo", { "tldraw:font": "mono" }, undefined, "mono"],
    ["a note: the style's, the hand font when none", "note", {}, undefined, "draw"],
    ["the pen makes no text, whatever font its style names", "independent-draw", sans, undefined, null],
    ["the select tool makes nothing", "select", sans, undefined, null],
    ["a label being edited: the shape's font, not the style's", "select", sans, { type: "geo", props: { font: "serif", text: "" } }, "serif"],
    ["an edited shape without a font falls to the tool", "text", sans, { type: "frame", props: { name: "x" } }, "sans"],
  ])("%s", (_name, tool, styles, editing, font) => {
    expect(editingFont(tool, styles, editing)).toBe(font);
  });
});

describe("the fonts a document needs", () => {
  it("a board without text needs none", () => {
    expect(fontsNeeded([instance({ "tldraw:font": "sans" }), { typeName: "page" }, shape("draw", {}), shape("geo", { font: "mono", text: "" })])).toEqual([]);
  });

  it("each font its text is in, once, whatever the order", () => {
    const records = [shape("text", { font: "mono", text: "a" }), shape("geo", { font: "serif", text: "b" }), shape("text", { font: "mono", text: "c" }), shape("note", { font: "sans", text: "d" })];
    expect(fontsNeeded(records)).toEqual(["sans", "serif", "mono"]);
  });
});
