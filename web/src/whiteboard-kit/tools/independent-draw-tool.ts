import { DrawShapeTool, StateNode, type TLEventHandlers, type TLPointerEventInfo, type TLStateNodeConstructor } from "tldraw";

/** Where a gesture recogniser (scribble erase) can look at each press of the pen. */
export type PenGestureHook = {
  onStrokeStart?(editor: StateNode["editor"], info: TLPointerEventInfo): void;
  onStrokeEnd?(editor: StateNode["editor"]): void;
};

const hooks = new WeakMap<StateNode["editor"], PenGestureHook>();

export function setPenGestureHook(editor: StateNode["editor"], hook: PenGestureHook | null): void {
  if (hook) hooks.set(editor, hook);
  else hooks.delete(editor);
}

// The kit's own drawing state, taken from its draw tool: it is not exported by itself.
const kitDrawingState = DrawShapeTool.children!().find((c) => c.id === "drawing")!;

class Drawing extends (kitDrawingState as unknown as typeof StateNode) {
  static override id = "drawing";

  override onPointerUp: TLEventHandlers["onPointerUp"] = () => {
    (this as unknown as { complete(): void }).complete();
    hooks.get(this.editor)?.onStrokeEnd?.(this.editor);
  };
}

class Idle extends StateNode {
  static override id = "idle";

  override onPointerDown: TLEventHandlers["onPointerDown"] = (info) => {
    // Every press is a stroke of its own: the kit would otherwise extend the last stroke on Shift.
    (this.parent.children!["drawing"] as unknown as { initialShape?: unknown }).initialShape = undefined;
    hooks.get(this.editor)?.onStrokeStart?.(this.editor, info);
    this.parent.transition("drawing", info);
  };

  override onEnter = () => {
    this.editor.setCursor({ type: "cross", rotation: 0 });
  };

  override onCancel = () => {
    this.editor.setCurrentTool("select");
  };
}

/** The pen: the kit's draw tool with a fixed width (set through the width setters). */
export class IndependentDrawTool extends DrawShapeTool {
  static override id = "independent-draw";
  static override children = (): TLStateNodeConstructor[] => [Idle, Drawing as unknown as TLStateNodeConstructor];
}
