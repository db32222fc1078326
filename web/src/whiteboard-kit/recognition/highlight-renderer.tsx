import type { ReactElement } from "react";
import { SVGContainer, useDefaultColorTheme, type Editor, type TLDefaultColorStyle, type TLShape } from "tldraw";
import { lineWidth } from "../styles/widths";
import { wrapShapeComponent } from "../editor/wrap-component";
import { RECOGNIZED_HIGHLIGHT } from "./trigger";

// As the kit's highlighter: a thin wash over the shapes and a strong one behind them.
export const HIGHLIGHT_FRONT_OPACITY = 0.35;
export const HIGHLIGHT_BEHIND_OPACITY = 0.82;

const isRecognizedHighlight = (shape: TLShape) => shape.meta[RECOGNIZED_HIGHLIGHT] === true;

const colourSpace = () => (typeof matchMedia === "function" && matchMedia("(color-gamut: p3)").matches ? "p3" : "srgb");

function HighlightStroke({ shape, d, opacity }: { shape: TLShape; d: string; opacity: number }) {
  const theme = useDefaultColorTheme();
  const props = shape.props as { color: TLDefaultColorStyle; size: string; scale: number };
  return (
    <SVGContainer id={shape.id}>
      <path
        d={d}
        fill="none"
        stroke={theme[props.color].highlight[colourSpace()]}
        strokeWidth={lineWidth(props.size) * props.scale}
        strokeLinecap="round"
        strokeLinejoin="round"
        opacity={opacity}
        data-recognized-highlight={opacity === HIGHLIGHT_FRONT_OPACITY ? "front" : "behind"}
      />
    </SVGContainer>
  );
}

/** Lines and geo shapes recognised from a highlighter stroke are drawn as highlighter strokes. */
export function installRecognizedHighlightRenderer(editor: Editor): () => void {
  const undo: Array<() => void> = [];
  for (const type of ["line", "geo"]) {
    const path = (shape: TLShape) => editor.getShapeGeometry(shape).getSvgPathData(true);
    undo.push(
      wrapShapeComponent(editor, type, (shape, kit) =>
        isRecognizedHighlight(shape) ? <HighlightStroke shape={shape} d={path(shape)} opacity={HIGHLIGHT_FRONT_OPACITY} /> : kit(shape),
      ),
    );
    const util = editor.getShapeUtil(type) as unknown as { backgroundComponent?: (shape: TLShape) => ReactElement | null };
    const kitBackground = util.backgroundComponent;
    const behind = (shape: TLShape) =>
      isRecognizedHighlight(shape) ? <HighlightStroke shape={shape} d={path(shape)} opacity={HIGHLIGHT_BEHIND_OPACITY} /> : (kitBackground?.call(util, shape) ?? null);
    util.backgroundComponent = behind;
    undo.push(() => {
      if (util.backgroundComponent === behind) util.backgroundComponent = kitBackground;
    });
  }
  return () => undo.reverse().forEach((u) => u());
}
