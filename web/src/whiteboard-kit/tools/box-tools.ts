import { DefaultDashStyle, createShapeId, type StateNode, type TLShapeId, type TLShapePartial, type TLStateNodeConstructor, type VecModel } from "tldraw";
import { dragBox, isBelowMinimum, type DragKind } from "../geometry/drag";
import type { SolidKind } from "../geometry/solids";
import { MATH_SOLID, type MathSolidShape } from "../shapes/math-solid";
import { PressTool } from "./press-tool";

type BoxToolSpec = { id: string; drag: DragKind } & ({ shape: "geo"; geo: "rectangle" | "ellipse" } | { shape: "solid"; kind: SolidKind });

/** The kit's hand-drawn dash looks wrong on ruled shapes: a new shape starts solid instead. */
export function creationDash(editor: StateNode["editor"]) {
  const dash = editor.getStyleForNextShape(DefaultDashStyle);
  return dash === "draw" ? "solid" : dash;
}

/**
 * A press-and-drag tool for one box shape. The shape exists from the press on (1 × 1) and follows
 * the pointer; a release below the minimum size, a cancel or leaving the tool takes it back to
 * the mark set at the press.
 */
function boxTool(spec: BoxToolSpec): TLStateNodeConstructor {
  return class BoxTool extends PressTool {
    static override id = spec.id;
    static override isLockable = false;
    private origin: VecModel | null = null;
    private shapeId: TLShapeId | null = null;
    private tooSmall = true;

    override onPointerDown = () => {
      if (this.editor.getInstanceState().isReadonly || this.pressing) return;
      const origin = this.editor.inputs.originPagePoint.toJson();
      this.origin = origin;
      this.beginPress();
      const id = createShapeId();
      const dash = creationDash(this.editor);
      if (spec.shape === "geo") {
        const scale = this.editor.user.getIsDynamicResizeMode() ? 1 / this.editor.getZoomLevel() : 1;
        this.editor.createShape({ id, type: "geo", x: origin.x - 0.5, y: origin.y - 0.5, props: { geo: spec.geo, w: 1, h: 1, dash, scale } });
      } else {
        this.editor.createShape<MathSolidShape>({ id, type: MATH_SOLID, x: origin.x, y: origin.y, props: { kind: spec.kind, w: 1, h: 1, dash } });
      }
      this.shapeId = id;
      this.tooSmall = true;
    };

    override onPointerMove = () => {
      if (!this.shapeId || !this.origin || !this.editor.inputs.isPointing) return;
      const { box, extent } = dragBox(spec.drag, this.origin, this.editor.inputs.currentPagePoint);
      this.tooSmall = isBelowMinimum(extent);
      const w = Math.max(1, box.w);
      const h = Math.max(1, box.h);
      const partial: TLShapePartial = { id: this.shapeId, type: spec.shape === "geo" ? "geo" : MATH_SOLID, x: box.x, y: box.y, props: { w, h } };
      this.editor.updateShapes([partial]);
    };

    override onPointerUp = () => {
      if (this.pressing) this.endPress(this.tooSmall);
    };

    protected override resetPress() {
      this.shapeId = null;
      this.origin = null;
    }
  };
}

export const CenterSquareTool = boxTool({ id: "center-square", drag: "center-square", shape: "geo", geo: "rectangle" });
export const CenterCircleTool = boxTool({ id: "center-circle", drag: "center-circle", shape: "geo", geo: "ellipse" });
export const CenterEllipseTool = boxTool({ id: "center-ellipse", drag: "center-ellipse", shape: "geo", geo: "ellipse" });
export const CuboidTool = boxTool({ id: "cuboid", drag: "box", shape: "solid", kind: "cuboid" });
export const CylinderTool = boxTool({ id: "cylinder", drag: "box", shape: "solid", kind: "cylinder" });
export const ConeTool = boxTool({ id: "cone", drag: "box", shape: "solid", kind: "cone" });
export const SphereTool = boxTool({ id: "sphere", drag: "sphere", shape: "solid", kind: "sphere" });

export const boxTools = [CenterSquareTool, CenterCircleTool, CenterEllipseTool, CuboidTool, CylinderTool, ConeTool, SphereTool];
