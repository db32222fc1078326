import type { Editor, TLGeoShape, TLShape, TLShapeId } from "tldraw";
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

/** Mirrors the shape about its centre; a solid first loses its rotation. */
export function flipShape(editor: Editor, id: TLShapeId, axis: FlipAxis): FlipOutcome {
  const shape = editor.getShape(id);
  if (!shape) return "unsupported";
  const outcome = flipOutcome(shape, axis);
  if (outcome === "unsupported") return outcome;
  editor.mark("shape-actions:flip");
  if (shape.type === MATH_SOLID) {
    const solid = shape as MathSolidShape;
    const next = flipSolid(solid.props, axis);
    if (solid.rotation !== 0) editor.rotateShapesBy([id], -solid.rotation);
    editor.updateShapes<MathSolidShape>([{ id, type: MATH_SOLID, props: { flipX: next.flipX, flipY: next.flipY } }]);
    return outcome;
  }
  const geo = shape as TLGeoShape;
  const out = flipGeo(geo.props.geo, geo.rotation, axis);
  if (!out.supported) return "unsupported";
  if (out.rotation !== geo.rotation) editor.rotateShapesBy([id], out.rotation - geo.rotation);
  if (out.geo !== geo.props.geo) editor.updateShapes<TLGeoShape>([{ id, type: "geo", props: { geo: out.geo as TLGeoShape["props"]["geo"] } }]);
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
