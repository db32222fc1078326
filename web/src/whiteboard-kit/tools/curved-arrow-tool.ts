import { Box, StateNode, createShapeId, getIndices, type TLEventHandlers, type TLLineShape, type TLShapeId, type VecModel } from "tldraw";
import { addSample, arrowHead, isLongEnough, smoothPath, type Point } from "../geometry/curved-arrow";
import { lineWidth } from "../styles/widths";
import { creationDash } from "./box-tools";
import { PressTool } from "./press-tool";

export const CURVED_ARROW_BODY = "curvedArrowBody";

/** Line-shape points in the kit's keyed form. */
export function linePoints(points: readonly Point[]): TLLineShape["props"]["points"] {
  const indices = getIndices(points.length);
  const out: TLLineShape["props"]["points"] = {};
  points.forEach((p, i) => {
    const index = indices[i]!;
    out[index] = { id: index, index, x: p.x, y: p.y };
  });
  return out;
}

/** Groups shapes from inside a drawing tool: the kit's own grouping works only in the select tool. */
export function groupWhileDrawing(editor: StateNode["editor"], ids: TLShapeId[]): TLShapeId | null {
  const shapes = ids.map((id) => editor.getShape(id)).filter((s) => !!s);
  if (shapes.length < 2) return null;
  const bounds = Box.Common(shapes.map((s) => editor.getShapePageBounds(s)).filter((b) => !!b));
  const groupId = createShapeId();
  const index = shapes.map((s) => s.index).sort().pop()!;
  editor.createShapes([{ id: groupId, type: "group", parentId: shapes[0].parentId, index, x: bounds.x, y: bounds.y, opacity: 1, props: {} }]);
  editor.reparentShapes(shapes.map((s) => s.id), groupId);
  return groupId;
}

/**
 * A free-hand arrow: a smoothed cubic line for the body and a three-point line for the head,
 * grouped when the press ends. Samples are kept relative to the press point.
 */
export class CurvedArrowTool extends PressTool {
  static override id = "curved-arrow";
  static override isLockable = false;
  private samples: Point[] = [];
  private origin: VecModel | null = null;
  private bodyId: TLShapeId | null = null;
  private headId: TLShapeId | null = null;

  override onPointerDown: TLEventHandlers["onPointerDown"] = (info) => {
    if (info.button !== 0 || this.editor.getInstanceState().isReadonly || this.pressing) return;
    const origin = this.editor.inputs.originPagePoint.toJson();
    this.origin = origin;
    this.samples = [{ x: 0, y: 0 }];
    this.beginPress();
    this.bodyId = createShapeId();
    this.headId = createShapeId();
    const start = linePoints([
      { x: 0, y: 0 },
      { x: 0.01, y: 0.01 },
    ]);
    this.editor.createShapes<TLLineShape>([
      { id: this.bodyId, type: "line", x: origin.x, y: origin.y, meta: { [CURVED_ARROW_BODY]: true }, props: { spline: "cubic", dash: creationDash(this.editor), points: start } },
      { id: this.headId, type: "line", x: origin.x, y: origin.y, props: { spline: "line", dash: "solid", points: start } },
    ]);
    // The head follows the body's size and scale, so its stroke is the body's line width.
    const body = this.editor.getShape<TLLineShape>(this.bodyId);
    if (body) this.editor.updateShapes([{ id: this.headId, type: "line", props: { size: body.props.size, scale: body.props.scale, color: body.props.color } }]);
  };

  override onPointerMove: TLEventHandlers["onPointerMove"] = () => {
    if (!this.bodyId || !this.editor.inputs.isPointing) return;
    if (addSample(this.samples, this.relative(), this.editor.getZoomLevel())) this.redraw();
  };

  override onPointerUp: TLEventHandlers["onPointerUp"] = () => {
    if (!this.bodyId || !this.headId) return;
    const zoom = this.editor.getZoomLevel();
    if (addSample(this.samples, this.relative(), zoom, true)) this.redraw();
    if (!isLongEnough(this.samples, zoom)) {
      this.endPress(true);
      return;
    }
    groupWhileDrawing(this.editor, [this.bodyId, this.headId]);
    this.editor.selectNone();
    this.endPress(false);
  };

  private relative(): Point {
    const p = this.editor.inputs.currentPagePoint;
    return { x: p.x - this.origin!.x, y: p.y - this.origin!.y };
  }

  private redraw() {
    if (this.samples.length < 2) return;
    const body = this.editor.getShape<TLLineShape>(this.bodyId!);
    if (!body) return;
    const path = smoothPath(this.samples, this.editor.getZoomLevel());
    const head = arrowHead(path, lineWidth(body.props.size) * body.props.scale);
    this.editor.updateShapes<TLLineShape>([
      { id: this.bodyId!, type: "line", props: { points: linePoints(path) } },
      ...(head ? [{ id: this.headId!, type: "line" as const, props: { points: linePoints(head) } }] : []),
    ]);
  }

  protected override resetPress() {
    this.bodyId = null;
    this.headId = null;
    this.origin = null;
    this.samples = [];
  }
}
