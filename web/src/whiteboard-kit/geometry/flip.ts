/** What flipping a kit geo shape or a solid does. */

export type FlipAxis = "horizontal" | "vertical";
export type GeoFlip = { supported: false } | { supported: true; geo: string; rotation: number; changesNothing: boolean };

const swaps: Record<FlipAxis, Record<string, string>> = {
  horizontal: { "arrow-left": "arrow-right", "arrow-right": "arrow-left", rhombus: "rhombus-2", "rhombus-2": "rhombus" },
  vertical: { "arrow-up": "arrow-down", "arrow-down": "arrow-up", rhombus: "rhombus-2", "rhombus-2": "rhombus" },
};
// Shapes that are mirror images of themselves left to right but not top to bottom: upside down is a half turn.
const turnedOnVerticalFlip = new Set(["triangle", "pentagon", "star", "trapezoid", "heart"]);
const unflippable = new Set(["cloud", "check-box"]);

const TAU = Math.PI * 2;
const normal = (r: number) => ((r % TAU) + TAU) % TAU;
const sameAngle = (a: number, b: number) => {
  const d = Math.abs(normal(a) - normal(b));
  return d < 1e-9 || Math.abs(d - TAU) < 1e-9;
};

/** The geo and rotation after a flip about the shape's centre (rotation in radians). */
export function flipGeo(geo: string, rotation: number, axis: FlipAxis): GeoFlip {
  if (unflippable.has(geo)) return { supported: false };
  const next = swaps[axis][geo] ?? geo;
  const turned = axis === "vertical" && turnedOnVerticalFlip.has(geo);
  const nextRotation = normal(turned ? Math.PI - rotation : -rotation);
  return { supported: true, geo: next, rotation: nextRotation, changesNothing: next === geo && sameAngle(nextRotation, rotation) };
}

/** A solid loses its rotation and toggles the flag of the axis. */
export function flipSolid(props: { flipX?: boolean; flipY?: boolean }, axis: FlipAxis): { flipX: boolean; flipY: boolean; rotation: 0 } {
  return {
    flipX: axis === "horizontal" ? !props.flipX : !!props.flipX,
    flipY: axis === "vertical" ? !props.flipY : !!props.flipY,
    rotation: 0,
  };
}
