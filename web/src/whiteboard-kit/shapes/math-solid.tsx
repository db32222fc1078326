import {
  BaseBoxShapeUtil,
  DefaultColorStyle,
  DefaultDashStyle,
  DefaultSizeStyle,
  Rectangle2d,
  SVGContainer,
  T,
  useDefaultColorTheme,
  type RecordProps,
  type TLBaseShape,
  type TLDefaultColorStyle,
  type TLDefaultDashStyle,
  type TLDefaultSizeStyle,
} from "tldraw";
import { drawSolid, solidDashArray, type SolidKind } from "../geometry/solids";
import { lineWidth } from "../styles/widths";

export const MATH_SOLID = "math-solid";

export type MathSolidShape = TLBaseShape<
  typeof MATH_SOLID,
  {
    kind: SolidKind;
    w: number;
    h: number;
    color: TLDefaultColorStyle;
    size: TLDefaultSizeStyle;
    dash: TLDefaultDashStyle;
    flipX?: boolean;
    flipY?: boolean;
  }
>;

/** The stroke width of a solid: an explicit width in its meta, else its size's line width. */
export function solidStrokeWidth(shape: MathSolidShape): number {
  const meta = shape.meta.mathSolidStrokeWidth;
  return typeof meta === "number" && Number.isFinite(meta) && meta > 0 ? meta : lineWidth(shape.props.size);
}

function SolidSvg({ shape }: { shape: MathSolidShape }) {
  const theme = useDefaultColorTheme();
  const s = solidStrokeWidth(shape);
  const { strokes, dot } = drawSolid(shape.props.kind, shape.props.w, shape.props.h, s, shape.props.flipX, shape.props.flipY);
  const color = theme[shape.props.color].solid;
  return (
    <g stroke={color} fill="none" strokeLinecap="round" strokeLinejoin="round">
      {strokes.map((stroke, i) => (
        <path
          key={i}
          d={stroke.d}
          data-role={stroke.role}
          strokeWidth={stroke.role === "guide" ? 0.6 * s : s}
          strokeDasharray={solidDashArray(stroke.role, shape.props.dash, s) ?? undefined}
        />
      ))}
      {dot && <circle cx={dot.cx} cy={dot.cy} r={dot.r} fill={color} stroke="none" />}
    </g>
  );
}

/** Cuboids, cylinders, cones and spheres drawn as line figures with their hidden edges dashed. */
export class MathSolidShapeUtil extends BaseBoxShapeUtil<MathSolidShape> {
  static override type = MATH_SOLID;
  static override props: RecordProps<MathSolidShape> = {
    kind: T.literalEnum("cuboid", "cylinder", "cone", "sphere"),
    w: T.nonZeroNumber,
    h: T.nonZeroNumber,
    color: DefaultColorStyle,
    size: DefaultSizeStyle,
    dash: DefaultDashStyle,
    flipX: T.boolean.optional(),
    flipY: T.boolean.optional(),
  };

  override getDefaultProps(): MathSolidShape["props"] {
    return { kind: "cuboid", w: 100, h: 140, color: "black", size: "m", dash: "solid" };
  }

  override isAspectRatioLocked = (shape: MathSolidShape) => shape.props.kind === "sphere";
  override canEdit = () => false;

  override getGeometry(shape: MathSolidShape) {
    return new Rectangle2d({ width: Math.max(1, shape.props.w), height: Math.max(1, shape.props.h), isFilled: false });
  }

  override component(shape: MathSolidShape) {
    return (
      <SVGContainer id={shape.id}>
        <SolidSvg shape={shape} />
      </SVGContainer>
    );
  }

  override indicator(shape: MathSolidShape) {
    return <rect width={Math.max(1, shape.props.w)} height={Math.max(1, shape.props.h)} />;
  }

  override toSvg(shape: MathSolidShape) {
    return <SolidSvg shape={shape} />;
  }
}
