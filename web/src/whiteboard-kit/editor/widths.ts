import type { Editor, StateNode, TLShape } from "tldraw";
import { MATH_SOLID } from "../shapes/math-solid";
import { drawStrokeWidth, strokeWidth } from "../styles/widths";
import { withCustomColour } from "./custom-colour";

type Widths = { pen?: number; tool?: number; colour?: string };
const widths = new WeakMap<Editor, Widths>();

const usable = (w: number | undefined): w is number => typeof w === "number" && Number.isFinite(w) && w > 0;

/** The pen's fixed width in page units; none leaves the size in charge. */
export function setPenWidth(editor: Editor, width: number | undefined): void {
  widths.set(editor, { ...widths.get(editor), pen: usable(width) ? width : undefined });
}

/** The width of every other drawing tool; none leaves the size in charge. */
export function setToolWidth(editor: Editor, width: number | undefined): void {
  widths.set(editor, { ...widths.get(editor), tool: usable(width) ? width : undefined });
}

/** The hex colour the user's next shapes carry; none leaves the kit's colour in charge. */
export function setCustomColour(editor: Editor, colour: string | undefined): void {
  widths.set(editor, { ...widths.get(editor), colour });
}

// Which shapes each tool's width applies to.
const widthTools: Record<string, readonly string[]> = {
  arrow: ["arrow"],
  geo: ["geo"],
  line: ["line"],
  "curved-arrow": ["line"],
  text: ["text"],
  highlight: ["highlight"],
  "center-square": ["geo"],
  "center-circle": ["geo"],
  "center-ellipse": ["geo"],
  cuboid: [MATH_SOLID],
  cylinder: [MATH_SOLID],
  cone: [MATH_SOLID],
  sphere: [MATH_SOLID],
};

/** The shape as the width rule makes it, or the shape itself when no rule applies. */
export function applyWidth(shape: TLShape, tool: string, set: Widths, zoom: number, dynamic: boolean): TLShape {
  const props = shape.props as { size?: string; scale?: number };
  const page = (w: number) => (dynamic ? w / zoom : w);
  if (tool === "independent-draw") {
    if (shape.type !== "draw" || !usable(set.pen)) return shape;
    return { ...shape, props: { ...shape.props, scale: page(set.pen) / drawStrokeWidth(props.size) } } as TLShape;
  }
  const types = widthTools[tool];
  if (!types?.includes(shape.type) || !usable(set.tool)) return shape;
  if (shape.type === MATH_SOLID) return { ...shape, meta: { ...shape.meta, mathSolidStrokeWidth: page(set.tool) } };
  return { ...shape, props: { ...shape.props, scale: page(set.tool) / strokeWidth(shape.type, props.size) } } as TLShape;
}

/**
 * Shapes the user creates during a press get the width and custom colour set for the current tool. The
 * highlighter's opacity is read again from the stored style at each press.
 */
export function installWidthInterceptor(editor: Editor, options: { highlightOpacity?: () => number } = {}): () => void {
  // The kit reports an event after handling it: from the report of a press until the report of
  // its release, shapes made by the release itself (text) still count. During the press's own
  // handling the inputs already say the pointer is down.
  let pressed = false;
  const onEvent = (info: { type: string; name: string }) => {
    if (info.type !== "pointer") return;
    if (info.name === "pointer_down") {
      pressed = true;
    } else if (info.name === "pointer_up") {
      pressed = false;
    }
  };
  const pressing = () => pressed || editor.inputs.isPointing;
  editor.on("event", onEvent);
  // The highlighter's opacity is read again at each press, before the kit makes the stroke.
  const idle = options.highlightOpacity ? editor.getStateDescendant<StateNode>("highlight.idle") : undefined;
  const kitPointerDown = idle?.onPointerDown;
  if (idle && options.highlightOpacity) {
    const read = options.highlightOpacity;
    idle.onPointerDown = (info) => {
      editor.setOpacityForNextShapes(read());
      kitPointerDown?.call(idle, info);
    };
  }
  const stop = editor.sideEffects.registerBeforeCreateHandler("shape", (shape, source) => {
    if (source !== "user" || !pressing()) return shape;
    const set = widths.get(editor);
    if (!set) return shape;
    const sized = applyWidth(shape, editor.getCurrentToolId(), set, editor.getZoomLevel(), editor.user.getIsDynamicResizeMode());
    return set.colour ? withCustomColour(sized, set.colour) : sized;
  });
  return () => {
    editor.off("event", onEvent);
    if (idle) idle.onPointerDown = kitPointerDown;
    stop();
  };
}
