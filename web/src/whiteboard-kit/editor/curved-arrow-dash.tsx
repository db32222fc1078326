import { SVGContainer, useDefaultColorTheme, type Editor, type TLLineShape, type TLShape } from "tldraw";
import { CURVED_ARROW_BODY } from "../tools/curved-arrow-tool";
import { lineWidth } from "../styles/widths";
import { wrapShapeComponent, wrapShapeSvg } from "./wrap-component";

export function curvedArrowDashArray(dash: string, width: number): string | null {
  if (dash === "dashed") return `${2 * width} ${2 * width}`;
  if (dash === "dotted") return `0 ${2 * width}`;
  return null;
}

function BodyPath({ shape, d }: { shape: TLLineShape; d: string }) {
  const theme = useDefaultColorTheme();
  const width = lineWidth(shape.props.size) * shape.props.scale;
  return (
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
  );
}

/**
 * The kit dashes a spline segment by segment, which on a finely sampled curve reads as a solid
 * or broken line: a dashed or dotted curved-arrow body is drawn as one dashed path instead, on
 * screen and in exports.
 */
export function installCurvedArrowDashRenderer(editor: Editor): () => void {
  const dashedBody = (shape: TLShape) => {
    const line = shape as TLLineShape;
    return line.meta[CURVED_ARROW_BODY] === true && curvedArrowDashArray(line.props.dash, 1) !== null ? line : null;
  };
  const path = (line: TLLineShape) => editor.getShapeGeometry(line).getSvgPathData(true);
  const screen = wrapShapeComponent(editor, "line", (shape, kit) => {
    const line = dashedBody(shape);
    if (!line) return kit(shape);
    return (
      <SVGContainer id={line.id}>
        <BodyPath shape={line} d={path(line)} />
      </SVGContainer>
    );
  });
  // An exported board shows the body as the screen does.
  const exported = wrapShapeSvg(editor, "line", (shape, ctx, kit) => {
    const line = dashedBody(shape);
    return line ? <BodyPath shape={line} d={path(line)} /> : kit(shape, ctx);
  });
  return () => {
    exported();
    screen();
  };
}
