import type { CSSProperties } from "react";
import type { Editor } from "tldraw";
import { wrapShapeComponent } from "./wrap-component";

export const CUSTOM_BRUSH_COLOR = "customBrushColor";
const HEX = /^#[0-9a-fA-F]{6}$/;

export function customColourOf(meta: Record<string, unknown>): string | null {
  const value = meta[CUSTOM_BRUSH_COLOR];
  return typeof value === "string" && HEX.test(value) ? value : null;
}

/**
 * Draw, line and geo shapes with a hex colour in their meta are drawn in that colour, in light
 * and dark mode alike: the kit's palette has only its named colours.
 */
export function installCustomColourRenderer(editor: Editor): () => void {
  const undo = ["draw", "line", "geo"].map((type) =>
    wrapShapeComponent(editor, type, (shape, kit) => {
      const colour = customColourOf(shape.meta);
      if (!colour) return kit(shape);
      const style = { display: "contents", "--tb-custom-colour": colour } as CSSProperties;
      return (
        <div className="tb-custom-colour" data-kind={shape.type} style={style}>
          {kit(shape)}
        </div>
      );
    }),
  );
  return () => undo.forEach((u) => u());
}
