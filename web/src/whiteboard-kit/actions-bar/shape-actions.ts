import type { Editor, TLGeoShape, TLShape, TLShapeId } from "tldraw";
import { INK_ERASER_MASK, mirrorInkEraserMask, readInkEraserMask, type Linear } from "../eraser/mask";
import { flipGeo, flipSolid, type FlipAxis } from "../geometry/flip";
import { MATH_SOLID, type MathSolidShape } from "../shapes/math-solid";
import { SIZES, isSize, type Size } from "../styles/widths";

export const CLONE_OFFSET = 18;

/** The one geo or solid shape the bar acts on, or null. */
export function actionTarget(editor: Editor): TLGeoShape | MathSolidShape | null {
  const selected = editor.getSelectedShapes();
  if (selected.length !== 1) return null;
  const shape = selected[0]!;
  return shape.type === "geo" || shape.type === MATH_SOLID ? (shape as TLGeoShape | MathSolidShape) : null;
}

export type FlipOutcome = "flipped" | "unchanged" | "unsupported";

/** What a flip of the shape would do, for the button's tooltip. */
export function flipOutcome(shape: TLShape, axis: FlipAxis): FlipOutcome {
  if (shape.type === MATH_SOLID) return "flipped";
  if (shape.type !== "geo") return "unsupported";
  const out = flipGeo((shape as TLGeoShape).props.geo, shape.rotation, axis);
  if (!out.supported) return "unsupported";
  return out.changesNothing ? "unchanged" : "flipped";
}

export function cloneShape(editor: Editor, id: TLShapeId): void {
  editor.mark("shape-actions:clone");
  editor.duplicateShapes([id], { x: CLONE_OFFSET, y: CLONE_OFFSET });
}

export function rotateShape(editor: Editor, id: TLShapeId, degrees: 45 | 90): void {
  editor.mark("shape-actions:rotate");
  editor.rotateShapesBy([id], (degrees * Math.PI) / 180);
}

const mirror = (axis: FlipAxis): Linear => (axis === "horizontal" ? { a: -1, b: 0, c: 0, d: 1 } : { a: 1, b: 0, c: 0, d: -1 });

/**
 * The local map that mirrors a shape's content in page space when its rotation goes from `from`
 * to `to` about its centre: R(−to) · S · R(from). Rounded, so a mask's quarter turns stay exact.
 */
export function flipMap(axis: FlipAxis, from: number, to: number): Linear {
  const s = mirror(axis);
  const [cf, sf, ct, st] = [Math.cos(from), Math.sin(from), Math.cos(to), Math.sin(to)];
  // S · R(from)
  const m = { a: s.a * cf + s.b * sf, b: -s.a * sf + s.b * cf, c: s.c * cf + s.d * sf, d: -s.c * sf + s.d * cf };
  // R(−to) · m
  const out = { a: ct * m.a + st * m.c, b: ct * m.b + st * m.d, c: -st * m.a + ct * m.c, d: -st * m.b + ct * m.d };
  const round = (n: number) => Math.round(n * 1e12) / 1e12 + 0;
  return { a: round(out.a), b: round(out.b), c: round(out.c), d: round(out.d) };
}

/** The shape's partial-eraser mask, mirrored with its content; nothing when it has none. */
function mirroredMask(editor: Editor, shape: TLShape, m: Linear): TLShape["meta"] | undefined {
  const mask = readInkEraserMask(shape.meta[INK_ERASER_MASK]);
  if (!mask || mask.length === 0) return undefined;
  const centre = editor.getShapeGeometry(shape).bounds.center;
  return { ...shape.meta, [INK_ERASER_MASK]: mirrorInkEraserMask(mask, { x: centre.x, y: centre.y }, m) } as unknown as TLShape["meta"];
}

/** Mirrors the shape about its centre, its mask with it; a solid first loses its rotation. */
export function flipShape(editor: Editor, id: TLShapeId, axis: FlipAxis): FlipOutcome {
  const shape = editor.getShape(id);
  if (!shape) return "unsupported";
  const outcome = flipOutcome(shape, axis);
  if (outcome === "unsupported") return outcome;
  editor.mark("shape-actions:flip");
  if (shape.type === MATH_SOLID) {
    const solid = shape as MathSolidShape;
    const next = flipSolid(solid.props, axis);
    // Turned back to upright about its centre, the mask stays put in the solid's own space; the
    // solid then mirrors its drawing within its box, and the mask goes with it.
    const meta = mirroredMask(editor, solid, mirror(axis));
    if (solid.rotation !== 0) editor.rotateShapesBy([id], -solid.rotation);
    editor.updateShapes<MathSolidShape>([{ id, type: MATH_SOLID, props: { flipX: next.flipX, flipY: next.flipY }, ...(meta ? { meta } : {}) }]);
    return outcome;
  }
  const geo = shape as TLGeoShape;
  const out = flipGeo(geo.props.geo, geo.rotation, axis);
  if (!out.supported) return "unsupported";
  const meta = mirroredMask(editor, geo, flipMap(axis, geo.rotation, out.rotation));
  if (out.rotation !== geo.rotation) editor.rotateShapesBy([id], out.rotation - geo.rotation);
  if (out.geo !== geo.props.geo || meta) {
    editor.updateShapes<TLGeoShape>([{ id, type: "geo", ...(out.geo !== geo.props.geo ? { props: { geo: out.geo as TLGeoShape["props"]["geo"] } } : {}), ...(meta ? { meta } : {}) }]);
  }
  return outcome;
}

/** The size one step thinner or thicker, or null at the end of the scale. */
export function steppedSize(size: unknown, step: -1 | 1): Size | null {
  if (!isSize(size)) return null;
  return SIZES[SIZES.indexOf(size) + step] ?? null;
}

export function stepSize(editor: Editor, id: TLShapeId, step: -1 | 1): boolean {
  const shape = editor.getShape(id) as TLGeoShape | MathSolidShape | undefined;
  if (!shape) return false;
  const next = steppedSize(shape.props.size, step);
  if (!next) return false;
  editor.mark("shape-actions:size");
  editor.updateShapes([{ id, type: shape.type, props: { size: next } }]);
  return true;
}
