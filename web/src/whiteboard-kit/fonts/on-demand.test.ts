// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createShapeId, DefaultFontStyle, type Editor, type TLGeoShape, type TLTextShape } from "tldraw";
import { headlessEditor } from "../testing/headless-editor";
import type { KitFontSet } from "./font-set";
import type { KitFont } from "./needed";
import { installFontsOnDemand } from "./on-demand";

/** A font set that records each font asked of it (once, as the real one fetches it once); the test says when a font arrives. */
function recordingFonts() {
  const asked: KitFont[] = [];
  const loaded = new Set<KitFont>();
  const listeners = new Set<(f: KitFont) => void>();
  const set: KitFontSet = {
    request: async (font) => {
      if (!asked.includes(font)) asked.push(font);
      return true;
    },
    isLoaded: (font) => loaded.has(font),
    onArrive: (l) => (listeners.add(l), () => listeners.delete(l)),
  };
  const arrive = (font: KitFont) => {
    loaded.add(font);
    listeners.forEach((l) => l(font));
  };
  return { set, asked, loaded, arrive };
}

let editor: Editor;
let fonts: ReturnType<typeof recordingFonts>;
let undo: (() => void) | undefined;

beforeEach(() => {
  editor = headlessEditor();
  fonts = recordingFonts();
  // jsdom lays nothing out: text is as wide as its font makes it, 10 px a letter once the font
  // is in, 6 in the fallback, so a size measured before the font came shows.
  editor.textMeasure.measureText = (text, opts) => {
    // The kit names a font by its style's variable (var(--tl-font-sans)).
    const font = /--tl-font-(draw|sans|serif|mono)\b/.exec(opts.fontFamily)?.[1] as KitFont | undefined;
    const per = font && fonts.loaded.has(font) ? 10 : 6;
    const lines = text.split("\n");
    const w = Math.max(...lines.map((l) => l.replace(/\u200b/g, "").length)) * per;
    const h = lines.length * opts.fontSize * opts.lineHeight;
    return { x: 0, y: 0, w, h, scrollWidth: w };
  };
});
afterEach(() => {
  undo?.();
  editor.dispose();
});

const text = (id: string, font: string, value: string, x = 100) =>
  ({ id: createShapeId(id), type: "text", x, y: 100, props: { font, text: value, autoSize: true } }) as const;
const width = (id: string) => editor.getShapePageBounds(createShapeId(id))!.w;

describe("the board's fonts on demand", () => {
  it("asks at once only for the fonts of the document's text", () => {
    editor.setStyleForNextShapes(DefaultFontStyle, "sans");
    editor.createShapes([text("a", "mono", "abc"), { id: createShapeId("g"), type: "geo", props: { font: "serif", text: "" } }]);
    undo = installFontsOnDemand(editor, fonts.set);
    expect(fonts.asked).toEqual(["mono"]);
  });

  it("asks for a font when a text-making tool's style picks it, when a label is edited, and when a shape arrives in it", () => {
    undo = installFontsOnDemand(editor, fonts.set);
    editor.setStyleForNextShapes(DefaultFontStyle, "sans");
    expect(fonts.asked).toEqual([]);
    editor.setCurrentTool("text");
    expect(fonts.asked).toEqual(["sans"]);
    editor.setCurrentTool("select");
    const box = createShapeId("box");
    editor.createShapes([{ id: box, type: "geo", props: { font: "mono", text: "" } }]);
    editor.setEditingShape(box);
    expect(fonts.asked).toEqual(["sans", "mono"]);
    editor.store.mergeRemoteChanges(() => editor.createShapes([text("p", "serif", "from a peer")]));
    expect(fonts.asked).toEqual(["sans", "mono", "serif"]);
  });

  it("does not ask again for a font already in", () => {
    fonts.loaded.add("sans");
    undo = installFontsOnDemand(editor, fonts.set);
    editor.setStyleForNextShapes(DefaultFontStyle, "sans");
    editor.setCurrentTool("text");
    editor.createShapes([text("a", "sans", "abc")]);
    expect(fonts.asked).toEqual([]);
  });

  it("measures again the text measured before its font came, only that font's, out of the undo history", () => {
    undo = installFontsOnDemand(editor, fonts.set);
    editor.createShapes([text("a", "sans", "hello"), text("b", "mono", "hello", 400)]);
    editor.mark("made");
    editor.createShapes([text("undone", "mono", "later", 400)]);
    editor.undo();
    const before = { a: width("a"), b: width("b"), monoProps: editor.getShape(createShapeId("b"))!.props };
    fonts.arrive("sans");
    // As wide as the same text made once the font is in.
    editor.createShapes([text("fresh", "sans", "hello", 700)]);
    expect(width("fresh")).toBeGreaterThan(before.a);
    expect(width("a")).toBe(width("fresh"));
    expect(width("b")).toBe(before.b);
    expect(editor.getShape(createShapeId("b"))!.props).toBe(before.monoProps);
    const a = editor.getShape(createShapeId("a")) as TLTextShape;
    expect([a.x, a.y, a.props.text]).toEqual([100, 100, "hello"]);
  });

  it("measures out of the undo history: the redo stays, and an undo takes back the last step, not the measuring", () => {
    undo = installFontsOnDemand(editor, fonts.set);
    editor.createShapes([text("a", "sans", "hello")]);
    editor.mark("made");
    editor.createShapes([text("undone", "mono", "later", 400)]);
    editor.undo();
    fonts.arrive("sans");
    const measured = width("a");
    editor.redo();
    expect(editor.getShape(createShapeId("undone"))).toBeDefined();
    editor.undo();
    expect(editor.getShape(createShapeId("undone"))).toBeUndefined();
    expect(width("a")).toBe(measured);
    editor.undo();
    expect(editor.getShape(createShapeId("a"))).toBeUndefined();
  });

  it("grows a box whose label no longer fits once its font is in", () => {
    undo = installFontsOnDemand(editor, fonts.set);
    const id = createShapeId("box");
    editor.createShapes([{ id, type: "geo", x: 0, y: 0, props: { w: 60, h: 60, font: "serif", text: "a label" } }]);
    const box = () => editor.getShape(id) as TLGeoShape;
    const wBefore = box().props.w;
    fonts.arrive("serif");
    expect(box().props.w).toBeGreaterThan(wBefore);
    expect(box().props.text).toBe("a label");
  });

  it("after the undo, a font's arrival touches nothing", () => {
    undo = installFontsOnDemand(editor, fonts.set);
    editor.createShapes([text("a", "sans", "hello")]);
    const props = editor.getShape(createShapeId("a"))!.props;
    undo();
    undo = undefined;
    fonts.arrive("sans");
    expect(editor.getShape(createShapeId("a"))!.props).toBe(props);
  });
});
