import type { CSSProperties } from "react";
import type { Editor, TLShape } from "tldraw";
import { wrapShapeComponent, wrapShapeSvg } from "./wrap-component";

export const CUSTOM_BRUSH_COLOR = "customBrushColor";
const HEX = /^#[0-9a-fA-F]{6}$/;

export function customColourOf(meta: Record<string, unknown>): string | null {
  const value = meta[CUSTOM_BRUSH_COLOR];
  return typeof value === "string" && HEX.test(value) ? value : null;
}

const COLOURED = ["draw", "line", "geo"];

/** The shape carrying `colour` when it is of a type drawn in custom colours; other shapes as they are. */
export function withCustomColour(shape: TLShape, colour: string): TLShape {
  if (!COLOURED.includes(shape.type) || !HEX.test(colour)) return shape;
  return { ...shape, meta: { ...shape.meta, [CUSTOM_BRUSH_COLOR]: colour } };
}

/** The rules of kit.css for one colour, `key` being its six hex digits. */
function exportRules(key: string, fill: boolean): string {
  const scope = `g[data-tb-custom-colour="${key}"]`;
  const stroke = `${scope} [stroke]:not([stroke="none"]):not([stroke="transparent"]) { stroke: #${key}; }`;
  return fill ? `${stroke} ${scope} [fill]:not([fill="none"]):not([fill="transparent"]) { fill: #${key}; }` : stroke;
}

/**
 * Draw, line and geo shapes with a hex colour in their meta are drawn in that colour, in light
 * and dark mode alike, on screen and in exports: the kit's palette has only its named colours.
 */
export function installCustomColourRenderer(editor: Editor): () => void {
  const undo = COLOURED.map((type) =>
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
  // An export carries no page style sheet: the same rules go into the picture, keyed by the colour.
  const exported = COLOURED.map((type) =>
    wrapShapeSvg(editor, type, async (shape, ctx, kit) => {
      const colour = customColourOf(shape.meta);
      const drawn = await kit(shape, ctx);
      if (!colour || !drawn) return drawn;
      const key = colour.slice(1).toLowerCase();
      return (
        <g data-tb-custom-colour={key}>
          <style>{exportRules(key, shape.type === "draw")}</style>
          {drawn}
        </g>
      );
    }),
  );
  return () => [...undo, ...exported].forEach((u) => u());
}
