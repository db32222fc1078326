import {
  ArrowShapeArrowheadEndStyle,
  ArrowShapeArrowheadStartStyle,
  DefaultColorStyle,
  DefaultDashStyle,
  DefaultFontStyle,
  DefaultSizeStyle,
  GeoShapeGeoStyle,
  type Editor,
  type StyleProp,
} from "tldraw";
import { setCustomColour, setPenWidth, setToolWidth } from "../editor/widths";
import { editorToolFor, kitGeo, resolveToolStyle, type StoredToolStyle, type ToolStyle } from "./tool-styles";
import { penWidth } from "./widths";

function setStyle(editor: Editor, prop: StyleProp<string> & { values?: readonly string[] }, value: string, fallback: string) {
  const values = prop.values ?? [];
  editor.setStyleForNextShapes(prop, values.includes(value) ? value : fallback);
}

/**
 * Makes a toolbar tool the editor's current tool with that tool's stored style and width.
 * Returns the style used.
 */
export function applyToolStyle(editor: Editor, tool: string, stored: StoredToolStyle | undefined): ToolStyle {
  const style = resolveToolStyle(tool, stored);
  const defaults = resolveToolStyle(tool, undefined);
  editor.run(() => {
    setStyle(editor, DefaultColorStyle as never, style.color, defaults.color);
    setStyle(editor, DefaultSizeStyle as never, style.size, "m");
    setStyle(editor, DefaultDashStyle as never, style.dash, defaults.dash);
    setStyle(editor, DefaultFontStyle as never, style.font, defaults.font);
    setStyle(editor, ArrowShapeArrowheadStartStyle as never, style.arrowheadStart, "none");
    setStyle(editor, ArrowShapeArrowheadEndStyle as never, style.arrowheadEnd, "arrow");
    setStyle(editor, GeoShapeGeoStyle as never, kitGeo(style.geo), "rectangle");
    if (tool === "highlight" && style.opacity !== undefined) editor.setOpacityForNextShapes(style.opacity);
  });
  if (tool === "draw") setPenWidth(editor, penWidth({ drawWidth: style.drawWidth, drawSize: style.size }));
  else setToolWidth(editor, style.drawWidth);
  setCustomColour(editor, style.customColor);
  const editorTool = editorToolFor(tool, style);
  if (editor.getCurrentToolId() !== editorTool) editor.setCurrentTool(editorTool);
  return style;
}
