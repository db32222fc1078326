// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createShapeId, type Editor, type TLGeoShape, type TLImageShape, type TLShape } from "tldraw";
import { flipShape, stepSize } from "../actions-bar/shape-actions";
import { scaleImageByWheel } from "../images/insert";
import { MathSolidShapeUtil, type MathSolidShape } from "../shapes/math-solid";
import { headlessEditor } from "../testing/headless-editor";
import { applyToolStyle } from "../styles/apply";
import { IndependentDrawTool } from "../tools/independent-draw-tool";
import { applyWidth, installWidthInterceptor, setToolWidth } from "./widths";

const shape = (type: string, props: Record<string, unknown>, meta: Record<string, unknown> = {}) => ({ type, props, meta }) as unknown as TLShape;

describe("the width rule", () => {
  it.each([
    // tool, shape, widths, zoom, dynamic, expected scale or solid width
    ["independent-draw", shape("draw", { size: "m", scale: 1 }), { pen: 9 }, 1, false, { scale: 2 }],
    ["independent-draw", shape("draw", { size: "s", scale: 1 }), { pen: 6 }, 2, true, { scale: 1 }],
    ["center-circle", shape("geo", { size: "xl", scale: 1 }), { tool: 5 }, 1, false, { scale: 0.5 }],
    ["curved-arrow", shape("line", { size: "s", scale: 1 }), { tool: 5 }, 1, false, { scale: 2.5 }],
    ["text", shape("text", { size: "m", scale: 1 }), { tool: 48 }, 1, false, { scale: 2 }],
    ["highlight", shape("highlight", { size: "s", scale: 1 }), { tool: 18 * 1.12 * 2 }, 1, false, { scale: 2 }],
    ["cone", shape("math-solid", { size: "m" }), { tool: 7 }, 2, true, { solid: 3.5 }],
    // Not the tool's shape, or no width: unchanged.
    ["geo", shape("line", { size: "m", scale: 1 }), { tool: 7 }, 1, false, { scale: 1 }],
    ["independent-draw", shape("draw", { size: "m", scale: 1 }), { tool: 7 }, 1, false, { scale: 1 }],
    ["eraser", shape("geo", { size: "m", scale: 1 }), { tool: 7 }, 1, false, { scale: 1 }],
  ] as const)("%s on a %s", (tool, s, widths, zoom, dynamic, expected) => {
    const out = applyWidth(s, tool, widths, zoom, dynamic);
    if ("solid" in expected) expect(out.meta.mathSolidStrokeWidth).toBe(expected.solid);
    else expect((out.props as { scale: number }).scale).toBeCloseTo(expected.scale, 9);
  });
});

describe("editing shapes", () => {
  let editor: Editor;
  beforeEach(() => {
    editor = headlessEditor({ shapeUtils: [MathSolidShapeUtil] });
  });
  afterEach(() => editor.dispose());

  const image = (meta: Record<string, unknown>) => {
    const id = createShapeId();
    editor.createShape<TLImageShape>({ id, type: "image", x: 100, y: 100, props: { w: 392, h: 196 }, meta: meta as never });
    return id;
  };

  it("a wheel step scales an image about its centre from 98 % to 105 % of its base", () => {
    const id = image({ viewportImageBaseWidth: 400, viewportImageBaseHeight: 200 });
    expect(scaleImageByWheel(editor, id, true)).toBe(105);
    const s = editor.getShape<TLImageShape>(id)!;
    expect([s.props.w, s.props.h]).toEqual([420, 210]);
    expect(s.x + s.props.w / 2).toBeCloseTo(100 + 392 / 2, 9);
  });

  it.each([{}, { viewportImageBaseWidth: 0, viewportImageBaseHeight: 200 }, { viewportImageBaseWidth: Number.NaN, viewportImageBaseHeight: 200 }, { viewportImageBaseWidth: 400 }])(
    "an image with base %j is left as it is, with no non-finite size stored",
    (meta) => {
      const id = image(meta);
      expect(scaleImageByWheel(editor, id, true)).toBeNull();
      expect(editor.getShape<TLImageShape>(id)!.props).toMatchObject({ w: 392, h: 196 });
    },
  );

  it("flipping a geo arrow swaps its direction; a cloud does not flip", () => {
    const arrow = createShapeId();
    const cloud = createShapeId();
    editor.createShapes<TLGeoShape>([
      { id: arrow, type: "geo", x: 0, y: 0, props: { geo: "arrow-left", w: 100, h: 50 } },
      { id: cloud, type: "geo", x: 200, y: 0, props: { geo: "cloud", w: 100, h: 50 } },
    ]);
    expect(flipShape(editor, arrow, "horizontal")).toBe("flipped");
    expect(editor.getShape<TLGeoShape>(arrow)!.props.geo).toBe("arrow-right");
    expect(flipShape(editor, cloud, "vertical")).toBe("unsupported");
    expect(editor.getShape<TLGeoShape>(cloud)!.props.geo).toBe("cloud");
  });

  it("flipping a rotated solid takes its rotation off about its centre and toggles its flag", () => {
    const id = createShapeId();
    editor.createShape<MathSolidShape>({ id, type: "math-solid", x: 0, y: 0, props: { kind: "cone", w: 100, h: 200 } });
    editor.rotateShapesBy([id], Math.PI / 2);
    expect(flipShape(editor, id, "vertical")).toBe("flipped");
    const s = editor.getShape<MathSolidShape>(id)!;
    expect(s.rotation).toBeCloseTo(0, 9);
    expect(s.props.flipY).toBe(true);
    expect(editor.getShapePageBounds(id)!.center.toJson()).toMatchObject({ x: 50, y: 100 });
  });

  it("size steps stop at the ends of the scale", () => {
    const id = createShapeId();
    editor.createShape<TLGeoShape>({ id, type: "geo", props: { size: "l" } });
    expect(stepSize(editor, id, 1)).toBe(true);
    expect(stepSize(editor, id, 1)).toBe(false);
    expect(editor.getShape<TLGeoShape>(id)!.props.size).toBe("xl");
  });
});

describe("the width interceptor", () => {
  let editor: Editor;
  beforeEach(() => {
    editor = headlessEditor();
  });
  afterEach(() => editor.dispose());

  const pointer = (name: "pointer_down" | "pointer_up", x: number, y: number) => {
    editor.dispatch({ type: "pointer", name, target: "canvas", point: { x, y, z: 0.5 }, pointerId: 1, button: 0, isPen: false, shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, accelKey: false } as never);
    editor.emit("tick", 16);
  };

  it("gives a shape made during a press the set width and reads the highlighter's opacity at the press", () => {
    let opacity = 0.3;
    const stop = installWidthInterceptor(editor, { highlightOpacity: () => opacity });
    setToolWidth(editor, 10);
    editor.setCurrentTool("highlight");
    opacity = 0.7;
    pointer("pointer_down", 100, 100);
    const [stroke] = editor.getCurrentPageShapes();
    expect(stroke?.type).toBe("highlight");
    expect(stroke!.opacity).toBeCloseTo(0.7, 9);
    expect((stroke!.props as { scale: number }).scale).toBeCloseTo(10 / (24 * 1.12), 9);
    // After the release (a paste, a program's shape) nothing changes.
    pointer("pointer_up", 100, 100);
    editor.createShape({ type: "highlight", props: { size: "m" } });
    expect(editor.getCurrentPageShapes().map((s) => (s.props as { scale: number }).scale)).toContain(1);
    stop();
  });

  it("gives the user's strokes a stored hex colour in their meta while the kit keeps the default", () => {
    editor.dispose();
    editor = headlessEditor({ tools: [IndependentDrawTool] });
    const stop = installWidthInterceptor(editor);
    applyToolStyle(editor, "draw", { drawColor: "#12AB34" });
    pointer("pointer_down", 100, 100);
    pointer("pointer_up", 100, 100);
    applyToolStyle(editor, "draw", { drawColor: "blue" });
    pointer("pointer_down", 300, 100);
    pointer("pointer_up", 300, 100);
    const [custom, named] = editor.getCurrentPageShapes() as TLShape[];
    expect([custom?.type, (custom?.props as { color: string }).color, custom?.meta.customBrushColor]).toEqual(["draw", "red", "#12ab34"]);
    expect([(named?.props as { color: string }).color, named?.meta.customBrushColor]).toEqual(["blue", undefined]);
    stop();
  });
});
