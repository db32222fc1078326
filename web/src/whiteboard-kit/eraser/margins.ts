import type { TLShape } from "tldraw";
import { MATH_SOLID, solidStrokeWidth } from "../shapes/math-solid";
import { drawStrokeWidth, strokeWidth } from "../styles/widths";

/** How far a shape's drawn line reaches past its geometry, in its own units. */
export function strokeMargin(shape: TLShape): number {
  const props = shape.props as { size?: string; scale?: number; arrowheadStart?: string; arrowheadEnd?: string };
  const scale = typeof props.scale === "number" && Number.isFinite(props.scale) ? props.scale : 1;
  if (shape.type === "draw") return drawStrokeWidth(props.size) * scale;
  if (shape.type === "highlight") return 1;
  if (shape.type === MATH_SOLID) return solidStrokeWidth(shape as never);
  const line = strokeWidth(shape.type, props.size) * scale;
  const headed = shape.type === "arrow" && ((props.arrowheadStart ?? "none") !== "none" || (props.arrowheadEnd ?? "none") !== "none");
  return headed ? line * 4 : line;
}
