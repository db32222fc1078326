import type { ScreenZoomView } from "../shell/command-types";

export type Camera = { x: number; y: number; z: number };

export const INVALID_SCREENZOOM_VIEW = "INVALID_SCREENZOOM_VIEW";

/**
 * The editor camera that lays the ink over the zoom's magnified picture: the remembered camera
 * zoomed by the view's scale, shifted by the magnified source region and by how far the canvas
 * window sits from the zoom's monitor. Throws INVALID_SCREENZOOM_VIEW for a view it cannot use.
 */
export function zoomCamera(base: Camera, view: ScreenZoomView): Camera {
  const { scale, sourceX, sourceY, canvasX, canvasY, monitorX, monitorY, pixelRatio } = view;
  const values = [base.x, base.y, base.z, scale, sourceX, sourceY, canvasX, canvasY, monitorX, monitorY, pixelRatio];
  if (!values.every((v) => typeof v === "number" && Number.isFinite(v))) throw new Error(INVALID_SCREENZOOM_VIEW);
  const s = scale as number;
  const ratio = pixelRatio as number;
  if (s < 1 || ratio <= 0 || base.z <= 0) throw new Error(INVALID_SCREENZOOM_VIEW);
  const z = base.z * s;
  const shift = (canvas: number, monitor: number, source: number) => ((s - 1) * (canvas - monitor) - s * source) / (ratio * z);
  return {
    x: base.x + shift(canvasX as number, monitorX as number, sourceX as number),
    y: base.y + shift(canvasY as number, monitorY as number, sourceY as number),
    z,
  };
}
