import { describe, expect, it } from "vitest";
import { fontsNeeded, nextShapeFont, shapeFont } from "./needed";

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

describe("the fonts a board needs", () => {
  it("a fresh board with no text needs only the font of its style for new text", () => {
    expect(fontsNeeded([instance({}), { typeName: "page" }, shape("draw", {}), shape("geo", { font: "mono", text: "" })])).toEqual(["draw"]);
  });

  it("a document adds each font its text is in, once, whatever the order", () => {
    const records = [
      shape("text", { font: "mono", text: "a" }),
      shape("geo", { font: "serif", text: "b" }),
      shape("text", { font: "mono", text: "c" }),
      instance({ "tldraw:font": "sans" }),
    ];
    expect(fontsNeeded(records)).toEqual(["sans", "serif", "mono"]);
  });

  it("a style for new text in sans needs sans, not the hand font", () => {
    expect(fontsNeeded([instance({ "tldraw:font": "sans" })])).toEqual(["sans"]);
  });
});
