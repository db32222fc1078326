// The partial eraser's mask, kept in a shape's meta: eraser paths in the shape's local space.
// Stored boards and slide ink carry it, so a damaged one must never stop them from loading.

export const INK_ERASER_MASK = "inkEraserMask";

/** The shape types whose meta may carry a mask. */
export const MASKABLE_TYPES: ReadonlySet<string> = new Set(["draw", "highlight", "geo", "arrow", "line", "math-solid"]);

export type Vec = { x: number; y: number };

export type EraserPath = {
  points: Vec[];
  radiusX: number;
  radiusY: number;
  roundedRect?: { xAxis: Vec; yAxis: Vec };
};

export type InkEraserMask = EraserPath[];

const finite = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
const isVec = (v: unknown): v is Vec => typeof v === "object" && v !== null && finite((v as Vec).x) && finite((v as Vec).y);

function isPath(p: unknown): p is EraserPath {
  if (typeof p !== "object" || p === null) return false;
  const path = p as EraserPath;
  if (!Array.isArray(path.points) || !path.points.every(isVec) || !finite(path.radiusX) || !finite(path.radiusY)) return false;
  return path.roundedRect === undefined || (isVec(path.roundedRect?.xAxis) && isVec(path.roundedRect?.yAxis));
}

/** The mask a value holds, or undefined when it is not a well-formed list of eraser paths. */
export function readInkEraserMask(value: unknown): InkEraserMask | undefined {
  return Array.isArray(value) && value.every(isPath) ? value : undefined;
}

const scaleVec = (v: Vec, sx: number, sy: number): Vec => ({ x: v.x * sx, y: v.y * sy });

/** The mask stretched by sx across and sy down, as its shape is when resized. */
export function scaleInkEraserMask(mask: InkEraserMask, sx: number, sy: number): InkEraserMask {
  return mask.map((path) => ({
    ...path,
    points: path.points.map((p) => scaleVec(p, sx, sy)),
    radiusX: path.radiusX * Math.abs(sx),
    radiusY: path.radiusY * Math.abs(sy),
    ...(path.roundedRect
      ? { roundedRect: { xAxis: scaleVec(path.roundedRect.xAxis, sx, sy), yAxis: scaleVec(path.roundedRect.yAxis, sx, sy) } }
      : {}),
  }));
}

/** A linear map of the plane: (x, y) → (a x + b y, c x + d y). */
export type Linear = { a: number; b: number; c: number; d: number };

const apply = (m: Linear, v: Vec): Vec => ({ x: m.a * v.x + m.b * v.y, y: m.c * v.x + m.d * v.y });

/**
 * The mask carried through a mirroring of its shape's local space about `centre` (m is a
 * reflection, perhaps with a quarter or half turn in it). A path's half extents swap when the map
 * exchanges the axes.
 */
export function mirrorInkEraserMask(mask: InkEraserMask, centre: Vec, m: Linear): InkEraserMask {
  const point = (p: Vec) => {
    const q = apply(m, { x: p.x - centre.x, y: p.y - centre.y });
    return { x: centre.x + q.x, y: centre.y + q.y };
  };
  const swaps = Math.abs(m.b) > Math.abs(m.a);
  return mask.map((path) => ({
    ...path,
    points: path.points.map(point),
    radiusX: swaps ? path.radiusY : path.radiusX,
    radiusY: swaps ? path.radiusX : path.radiusY,
    ...(path.roundedRect ? { roundedRect: { xAxis: apply(m, path.roundedRect.xAxis), yAxis: apply(m, path.roundedRect.yAxis) } } : {}),
  }));
}
