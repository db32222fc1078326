// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createShapeId, type Editor, type TLShapeId } from "tldraw";
import { flipShape } from "../actions-bar/shape-actions";
import type { FlipAxis } from "../geometry/flip";
import { MathSolidShapeUtil } from "../shapes/math-solid";
import { headlessEditor } from "../testing/headless-editor";
import { INK_ERASER_MASK, type EraserPath, type Vec } from "./mask";
import { MaskContents, installInkMasks, maskDefs } from "./mask-render";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";

/** One dab of a 40 × 50 eraser at a local point, as the partial eraser writes it. */
const dab = (x: number, y: number): EraserPath => ({ points: [{ x, y }], radiusX: 20, radiusY: 25, roundedRect: { xAxis: { x: 20, y: 0 }, yAxis: { x: 0, y: 25 } } });
/** A sweep of that eraser between two local points. */
const sweep = (from: Vec, to: Vec): EraserPath => ({ ...dab(from.x, from.y), points: [from, to] });

let editor: Editor;
let undo: () => void;
beforeEach(() => {
  editor = headlessEditor({ shapeUtils: [MathSolidShapeUtil] });
  undo = installInkMasks(editor);
});
afterEach(() => {
  undo();
  editor.dispose();
});

function place(type: string, x: number, y: number, props: Record<string, unknown>, mask: unknown, rotation = 0): TLShapeId {
  const id = createShapeId();
  editor.createShape({ id, type, x, y, rotation, props, meta: mask === undefined ? {} : { [INK_ERASER_MASK]: mask } } as never);
  return id;
}

const hitAt = (x: number, y: number) => editor.getShapeAtPoint({ x, y }, { hitInside: true, margin: 0 })?.id;

describe("hit tests through a mask", () => {
  const rect = { geo: "rectangle", w: 300, h: 200, fill: "solid" };
  const stroke = { segments: [{ type: "free", points: [{ x: 0, y: 0, z: 0.5 }, { x: 100, y: 0, z: 0.5 }, { x: 200, y: 0, z: 0.5 }, { x: 300, y: 0, z: 0.5 }] }], isComplete: true };

  it.each<[string, string, Record<string, unknown>, unknown, Vec, boolean]>([
    ["a filled rectangle misses where it was erased", "geo", rect, [dab(150, 100)], { x: 250, y: 200 }, false],
    ["a filled rectangle is hit beside the erased spot", "geo", rect, [dab(150, 100)], { x: 130, y: 130 }, true],
    ["a filled rectangle misses all along an erased sweep", "geo", rect, [sweep({ x: 40, y: 0 }, { x: 40, y: 200 })], { x: 140, y: 180 }, false],
    ["a hollow rectangle is hit over its label even where that was erased", "geo", { ...rect, fill: "none", text: "keep" }, [dab(150, 100)], { x: 250, y: 200 }, true],
    ["a pen stroke misses where it was erased", "draw", stroke, [dab(150, 0)], { x: 250, y: 100 }, false],
    ["a pen stroke is hit where it was not", "draw", stroke, [dab(150, 0)], { x: 350, y: 100 }, true],
    ["an old round mask path counts as erased too", "draw", stroke, [{ points: [{ x: 140, y: 0 }, { x: 160, y: 0 }], radiusX: 12, radiusY: 12 }], { x: 250, y: 100 }, false],
    ["a damaged mask is ignored", "geo", rect, [{ points: [{ x: "150", y: 100 }], radiusX: 20, radiusY: 25 }], { x: 250, y: 200 }, true],
  ])("%s", (_, type, props, mask, point, hit) => {
    const id = place(type, 100, 100, props, mask);
    expect(hitAt(point.x, point.y)).toBe(hit ? id : undefined);
  });

  it("a mask written after the shape was drawn and hit counts at once, and so does taking it away", () => {
    // The kit keeps a shape's geometry until its props change; the mask is in its meta.
    const id = place("geo", 100, 100, rect, undefined);
    expect(hitAt(250, 200)).toBe(id);
    editor.updateShapes([{ id, type: "geo", meta: { [INK_ERASER_MASK]: [dab(150, 100)] } as never }]);
    expect(hitAt(250, 200)).toBeUndefined();
    expect(editor.isPointInShape(id, { x: 250, y: 200 }, { hitInside: true, margin: 0 })).toBe(false);
    editor.updateShapes([{ id, type: "geo", meta: { [INK_ERASER_MASK]: [] } as never }]);
    expect(hitAt(250, 200)).toBe(id);
  });

  it("an arrow is hit at its head even when the eraser passed over it, and misses on its erased body", () => {
    const mask = [sweep({ x: 150, y: 0 }, { x: 300, y: 0 })];
    const id = place("arrow", 100, 100, { start: { x: 0, y: 0 }, end: { x: 300, y: 0 }, arrowheadEnd: "arrow" }, mask);
    expect(hitAt(400, 100)).toBe(id);
    expect(hitAt(300, 100)).toBeUndefined();
    expect(hitAt(150, 100)).toBe(id);
  });
});

describe("masks in the drawing", () => {
  type Node = { type?: unknown; props?: { children?: unknown; [k: string]: unknown } };
  const find = (node: unknown, type: unknown): Node | undefined => {
    if (Array.isArray(node)) return node.map((n) => find(n, type)).find(Boolean);
    const n = node as Node | null;
    if (!n || typeof n !== "object") return undefined;
    if (n.type === type) return n;
    return find(n.props?.children, type);
  };

  it("an arrow's heads are left out of the mask: white over the erased pieces, at the tips that carry a head", () => {
    const id = place("arrow", 0, 0, { start: { x: 0, y: 0 }, end: { x: 300, y: 0 }, arrowheadStart: "triangle", arrowheadEnd: "none" }, [sweep({ x: 0, y: 0 }, { x: 300, y: 0 })]);
    const shape = editor.getShape(id)!;
    const contents = find(maskDefs(editor, shape, shape.meta[INK_ERASER_MASK] as EraserPath[]), MaskContents);
    expect(contents).toBeDefined();
    const kept = contents!.props!.kept as Array<{ x: number; y: number; r: number }>;
    expect(kept.map(({ x, y }) => ({ x, y }))).toEqual([{ x: 0, y: 0 }]);
    // A head reaches three stroke widths (3.5 at size m) back from its tip; the disc one more.
    expect(kept[0]!.r).toBeCloseTo(14, 9);
    const svg = renderToStaticMarkup(createElement(MaskContents, contents!.props as never));
    expect(svg.indexOf('fill="black"')).toBeGreaterThan(0);
    expect(svg.lastIndexOf('<circle cx="0" cy="0" r="14" fill="white"')).toBeGreaterThan(svg.lastIndexOf('fill="black"'));
  });

  it("a shape without heads keeps nothing out of its mask", () => {
    const id = place("arrow", 0, 0, { start: { x: 0, y: 0 }, end: { x: 300, y: 0 }, arrowheadStart: "none", arrowheadEnd: "none" }, [dab(150, 0)]);
    const shape = editor.getShape(id)!;
    expect(find(maskDefs(editor, shape, shape.meta[INK_ERASER_MASK] as EraserPath[]), MaskContents)!.props!.kept).toEqual([]);
  });
});

describe("flipping a masked shape with the actions bar", () => {
  // The bar acts on the one selected shape (the kit turns the selection).
  const selected = (id: TLShapeId) => (editor.select(id), id);
  const pagePoint = (id: TLShapeId, local: Vec) => editor.getShapePageTransform(id).applyToPoint(local);
  const maskPoint = (id: TLShapeId) => (editor.getShape(id)!.meta[INK_ERASER_MASK] as EraserPath[])[0]!.points[0]!;

  it.each<[string, string, number, FlipAxis]>([
    ["a rectangle, left to right", "rectangle", 0, "horizontal"],
    ["a turned rectangle, left to right", "rectangle", Math.PI / 6, "horizontal"],
    ["a turned rectangle, top to bottom", "rectangle", Math.PI / 6, "vertical"],
    ["a triangle, top to bottom (a half turn in it)", "triangle", 0.4, "vertical"],
    ["a rhombus, whose geo swaps", "rhombus", 0.2, "horizontal"],
  ])("%s keeps the erased spot over the mirrored part of the page", (_, geo, rotation, axis) => {
    const id = selected(place("geo", 200, 150, { geo, w: 300, h: 200, fill: "solid" }, [dab(60, 40)], rotation));
    // The turn is about the centre of the shape's own box (not of its page bounds, for a triangle).
    const centre = pagePoint(id, editor.getShapeGeometry(id).bounds.center);
    const before = pagePoint(id, maskPoint(id));
    expect(flipShape(editor, id, axis)).not.toBe("unsupported");
    const after = pagePoint(id, maskPoint(id));
    const expected = axis === "horizontal" ? { x: 2 * centre.x - before.x, y: before.y } : { x: before.x, y: 2 * centre.y - before.y };
    expect(after.x).toBeCloseTo(expected.x, 6);
    expect(after.y).toBeCloseTo(expected.y, 6);
    // The footprint is mirrored too, not just its centre: its axes keep their lengths.
    const path = (editor.getShape(id)!.meta[INK_ERASER_MASK] as EraserPath[])[0]!;
    expect(Math.hypot(path.roundedRect!.xAxis.x, path.roundedRect!.xAxis.y)).toBeCloseTo(20, 9);
    expect(Math.hypot(path.roundedRect!.yAxis.x, path.roundedRect!.yAxis.y)).toBeCloseTo(25, 9);
  });

  it("a solid mirrors its drawing inside its box, and the mask with it", () => {
    const id = selected(place("math-solid", 0, 0, { kind: "cone", w: 100, h: 200 }, [dab(20, 30)], Math.PI / 2));
    flipShape(editor, id, "horizontal");
    expect(editor.getShape(id)!.rotation).toBeCloseTo(0, 9);
    expect(maskPoint(id)).toEqual({ x: 80, y: 30 });
  });

  it("the flip and the mirrored mask are undone together", () => {
    const id = selected(place("geo", 0, 0, { geo: "rectangle", w: 300, h: 200 }, [dab(60, 40)]));
    flipShape(editor, id, "horizontal");
    expect(maskPoint(id)).toEqual({ x: 240, y: 40 });
    editor.undo();
    expect(maskPoint(id)).toEqual({ x: 60, y: 40 });
  });
});

describe("resizing a masked shape", () => {
  it("stretches the mask with the shape, so the erased gap stays where it was on the shape", () => {
    const id = place("geo", 0, 0, { w: 200, h: 100, fill: "solid" }, [sweep({ x: 50, y: 50 }, { x: 100, y: 50 })]);
    editor.resizeShape(id, { x: 2, y: 0.5 }, { scaleOrigin: { x: 0, y: 0 } });
    const shape = editor.getShape(id)!;
    expect((shape.props as { w: number; h: number }).w).toBeCloseTo(400);
    const [path] = shape.meta[INK_ERASER_MASK] as EraserPath[];
    expect(path!.points).toEqual([
      { x: 100, y: 25 },
      { x: 200, y: 25 },
    ]);
    expect([path!.radiusX, path!.radiusY]).toEqual([40, 12.5]);
    // The gap moved with the shape: its middle misses, the unerased part still hits.
    expect(hitAt(150, 25)).toBeUndefined();
    expect(hitAt(350, 25)).toBe(id);
  });
});
