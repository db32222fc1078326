import type { Editor } from "tldraw";
import { PARTIAL_ERASER, setPartialEraserSize } from "../eraser/partial-eraser-tool";
import { applyToolStyle } from "./apply";
import { clampHighlightOpacity, editorToolFor, resolveToolStyle, type StoredToolStyle } from "./tool-styles";

/** Editor tools that stay selected after each shape. */
export const LOCKED_TOOLS: ReadonlySet<string> = new Set(["independent-draw", "curved-arrow", "geo", "arrow", "line", "frame", "center-square", "center-circle", "center-ellipse", "cuboid", "cylinder", "cone", "sphere"]);

export type ToolChoice = { tool: string; style: StoredToolStyle | undefined; eraserMode?: string; areaEraserSize?: unknown };

/** The toolbar names some arrowheads "triangle-<kit name>". */
const arrowhead = (v: unknown) => (typeof v === "string" ? v.replace(/^triangle-/, "") : v);

/**
 * Makes a toolbar tool (other than mouse, select and image) the editor's tool with its style, the
 * tool lock and the opacity for the next shapes.
 */
export function selectToolbarTool(editor: Editor, { tool, style: stored, eraserMode, areaEraserSize }: ToolChoice): void {
  const style = stored && { ...stored, arrowheadStartStyle: arrowhead(stored.arrowheadStartStyle), arrowheadEndStyle: arrowhead(stored.arrowheadEndStyle) };
  const kitTool = tool === "smartShape" ? "draw" : tool;
  if (tool === "eraser" && eraserMode === "partial") {
    setPartialEraserSize(editor, areaEraserSize);
    if (editor.isIn("eraser")) editor.cancel();
    editor.updateInstanceState({ isToolLocked: false });
    if (editor.getCurrentToolId() !== PARTIAL_ERASER) editor.setCurrentTool(PARTIAL_ERASER);
  } else {
    applyToolStyle(editor, kitTool, { ...style, font: style?.font ?? "sans" });
    const editorTool = editorToolFor(kitTool, resolveToolStyle(kitTool, style));
    editor.updateInstanceState({ isToolLocked: LOCKED_TOOLS.has(editorTool) });
  }
  editor.setOpacityForNextShapes(tool === "highlight" ? clampHighlightOpacity(style?.opacity) : 1);
}
