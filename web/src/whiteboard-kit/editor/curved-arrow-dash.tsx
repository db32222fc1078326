import { SVGContainer, useDefaultColorTheme, type Editor, type TLLineShape } from "tldraw";
import { CURVED_ARROW_BODY } from "../tools/curved-arrow-tool";
import { lineWidth } from "../styles/widths";
import { wrapShapeComponent } from "./wrap-component";

export function curvedArrowDashArray(dash: string, width: number): string | null {
  if (dash === "dashed") return `${2 * width} ${2 * width}`;
  if (dash === "dotted") return `0 ${2 * width}`;
  return null;
}

function ContinuousBody({ shape, d }: { shape: TLLineShape; d: string }) {
  const theme = useDefaultColorTheme();
  const width = lineWidth(shape.props.size) * shape.props.scale;
  return (
    <SVGContainer id={shape.id}>
      <path
        d={d}
        fill="none"
        stroke={theme[shape.props.color].solid}
        strokeWidth={width}
        strokeDasharray={curvedArrowDashArray(shape.props.dash, width) ?? undefined}
        strokeLinecap="round"
        strokeLinejoin="round"
        data-curved-arrow-body=""
      />
    </SVGContainer>
  );
}

/**
 * The kit dashes a spline segment by segment, which on a finely sampled curve reads as a solid
 * or broken line: a dashed or dotted curved-arrow body is drawn as one dashed path instead.
 */
export function installCurvedArrowDashRenderer(editor: Editor): () => void {
  return wrapShapeComponent(editor, "line", (shape, kit) => {
    const line = shape as TLLineShape;
    if (line.meta[CURVED_ARROW_BODY] !== true || curvedArrowDashArray(line.props.dash, 1) === null) return kit(shape);
    const d = editor.getShapeGeometry(line).getSvgPathData(true);
    return <ContinuousBody shape={line} d={d} />;
  });
}
