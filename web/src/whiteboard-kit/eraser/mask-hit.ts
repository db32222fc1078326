// Where a mask leaves a shape: erased areas are not hit, and the parts that are never masked (an
// arrow's heads) stay both drawn and hit.
import { Group2d, type Geometry2d, type TLShape } from "tldraw";
import { lineWidth } from "../styles/widths";
import { segmentPolygons } from "./mask-render";
import type { InkEraserMask, Vec } from "./mask";

/** A disc that the mask leaves alone. */
export type Disc = { x: number; y: number; r: number };

const cross = (o: Vec, a: Vec, b: Vec) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);

function inConvex(p: Vec, polygon: readonly Vec[]): boolean {
  let sign = 0;
  for (let i = 0; i < polygon.length; i++) {
    const c = cross(polygon[i], polygon[(i + 1) % polygon.length], p);
    if (c === 0) continue;
    if (sign === 0) sign = Math.sign(c);
    else if (Math.sign(c) !== sign) return false;
  }
  return true;
}

function toSegment(p: Vec, a: Vec, b: Vec): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2));
  return Math.hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

/** A test of whether the mask erases a point of the shape's local space; `kept` areas never are. */
export function maskTester(mask: InkEraserMask, kept: readonly Disc[] = []): (p: Vec) => boolean {
  const polygons = mask.flatMap(segmentPolygons);
  // Paths without a footprint are round-capped polylines, drawn squashed by radiusY / radiusX.
  const round = mask.filter((path) => !path.roundedRect && path.radiusX > 0 && path.radiusY > 0);
  return (p) => {
    if (kept.some((d) => Math.hypot(p.x - d.x, p.y - d.y) <= d.r)) return false;
    if (polygons.some((polygon) => inConvex(p, polygon))) return true;
    return round.some((path) => {
      const k = path.radiusX / path.radiusY;
      const q = { x: p.x, y: p.y * k };
      const line = path.points.map((v) => ({ x: v.x, y: v.y * k }));
      if (line.length === 1) return Math.hypot(q.x - line[0].x, q.y - line[0].y) <= path.radiusX;
      for (let i = 1; i < line.length; i++) if (toSegment(q, line[i - 1], line[i]) <= path.radiusX) return true;
      return false;
    });
  };
}

const hasHead = (value: unknown) => typeof value === "string" && value !== "none";

/**
 * The discs around an arrow's heads, from its geometry (the body runs from the first to the last
 * vertex): a head reaches back from its tip by a fifth of the body, at most three stroke widths
 * and at least one; the disc takes one stroke width more.
 */
export function arrowHeadDiscs(shape: TLShape, geometry: Geometry2d): Disc[] {
  if (shape.type !== "arrow") return [];
  const props = shape.props as { size?: string; scale?: number; arrowheadStart?: string; arrowheadEnd?: string };
  const body = geometry instanceof Group2d ? geometry.children.find((c) => !c.isLabel) : geometry;
  const vertices = body?.vertices ?? [];
  if (vertices.length < 2) return [];
  const scale = typeof props.scale === "number" && Number.isFinite(props.scale) ? props.scale : 1;
  const stroke = lineWidth(props.size) * scale;
  let length = 0;
  for (let i = 1; i < vertices.length; i++) length += Math.hypot(vertices[i].x - vertices[i - 1].x, vertices[i].y - vertices[i - 1].y);
  const r = Math.max(Math.min(length / 5, stroke * 3), stroke) + stroke;
  const first = vertices[0];
  const last = vertices[vertices.length - 1];
  return [
    ...(hasHead(props.arrowheadStart) ? [{ x: first.x, y: first.y, r }] : []),
    ...(hasHead(props.arrowheadEnd) ? [{ x: last.x, y: last.y, r }] : []),
  ];
}

type PointTests = Pick<Geometry2d, "distanceToPoint" | "hitTestPoint">;

/**
 * A view of the geometry with its erased areas left out of point hits (an infinite distance
 * there), labels untouched. The geometry itself is the editor's cached one and stays as it is.
 */
export function maskGeometry<G extends Geometry2d>(geometry: G, erased: (p: Vec) => boolean): G {
  if (geometry instanceof Group2d) {
    const view = Object.create(geometry) as Group2d;
    view.children = geometry.children.map((c) => maskGeometry(c, erased));
    return view as unknown as G;
  }
  if (geometry.isLabel) return geometry;
  const view = Object.create(geometry) as G & PointTests;
  view.distanceToPoint = (point, hitInside) => (erased(point) ? Infinity : geometry.distanceToPoint(point, hitInside));
  view.hitTestPoint = (point, margin, hitInside) => !erased(point) && geometry.hitTestPoint(point, margin, hitInside);
  return view;
}
