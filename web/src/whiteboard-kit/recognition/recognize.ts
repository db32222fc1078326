// Shape recognition of free-hand strokes: a stroke (or a few strokes drawn together) that is
// nearly a line, a polygon, an ellipse or a star becomes that clean shape. Pure functions over
// page-space points; every threshold is named below.
import {
  bounds,
  centroid,
  convexHull,
  cornerCosines,
  cross,
  diagonal,
  dist,
  distanceToSegment,
  dot,
  hypot,
  mean,
  meanDistanceToPolygon,
  nearestSides,
  pathLength,
  pathSplits,
  percentile,
  perimeter,
  rotate,
  segmentsCross,
  signedArea2,
  simplifyClosed,
  sub,
  unit,
  variation,
  type Vec,
} from "./geometry";

export const MIN_POINT_SPACING = 0.75;
export const MIN_SIZE = 18;
export const LINE_MIN_GAP = 24;
export const LINE_MIN_STRAIGHTNESS = 0.82;
export const LINE_MAX_BULGE = 0.085;
export const CLOSED_MAX_GAP = 16;
export const CLOSED_MAX_GAP_RATIO = 0.24;
export const CLOSED_MIN_LENGTH_RATIO = 1.8;
export const CLOSED_MIN_POINTS = 8;
export const MAX_LENGTH_OVER_HULL = 1.65;
export const HULL_SIMPLIFY = 0.045;
export const ELLIPSE_MIN_HALF_AXIS = 8;
export const CIRCLE_MAX_RATIO = 1.22;
export const STRAIGHT_CORNER_COS = 0.92;
export const REGULAR_MAX_RADIUS_VARIATION = 0.26;
export const REGULAR_MAX_SIDE_VARIATION = 0.34;
export const REGULAR_MAX_DISTANCE = 0.055;
export const ELLIPSE_OVER_POLYGON = 0.8;
/** A regular polygon's sides bow out at most this share of an arc through its corners. */
export const REGULAR_MAX_BULGE = 0.3;
/** The same for a stroke longer than wide (beyond the circle ratio). */
export const REGULAR_MAX_BULGE_ELONGATED = 0.1;
/**
 * A round stroke that bows out more than that is still a polygon when the middles of its sides
 * (between a fifth and four fifths of the way along) bow out under this share of an arc's: a hand
 * drawing fast rounds the corners, which bend the sides' ends, but draws the middles straight.
 */
export const REGULAR_MAX_MIDDLE_SAG = 0.55;
/** Where a side's middle starts, as a share of the way between its corners (a rounded corner bends the side before it). */
export const SIDE_MIDDLE_FROM = 0.2;
/** A regular polygon of fewer corners, read at the coarser tolerance, wins when its error is at most this many times the finer one's. */
export const REGULAR_FEWER_MAX_ERROR = 1.2;
export const ELLIPSE_MIN_VERTICES = 5;
export const ELLIPSE_MAX_MEAN_ERROR = 0.12;
export const ELLIPSE_MAX_P90_ERROR = 0.22;
export const POLYGON_MAX_DISTANCE = 0.075;
export const RIGHT_ANGLE_COS = 0.24;
export const AXIS_SNAP = (12 * Math.PI) / 180;
export const PARALLEL_MAX_CROSS = 0.32;
export const RECTANGLE_MAX_MEAN_COS = 0.34;
/** The corner where lines fitted to two sides' middles (see SIDE_MIDDLE_FROM) meet may lie at most this share of its shorter side from the hull's vertex. */
export const CORNER_MAX_MOVE = 0.25;
/** Lines crossing at a sine under this are too near parallel to place a corner. */
export const CORNER_MIN_CROSS = 0.1;
/** A trapezoid's shorter parallel side is at least this share of the longer one. */
export const TRAPEZOID_MIN_SHORT_SIDE = 0.25;
export const FALLBACK_SIMPLIFY = 0.07;
export const FALLBACK_MAX_DISTANCE = 0.06;
/** Four corners beat an ellipse when their error (mean distance over the corners' mean radius) is under two thirds of the ellipse's. */
export const QUAD_OVER_ELLIPSE = 1.5;
/** A four-cornered reading needs a path that turns at least half round one way in all (an outline turns once round, a figure eight none)… */
export const FALLBACK_MIN_TURNING = Math.PI;
/** …measured over points this share of the size apart. */
export const FALLBACK_TURN_STEP = 0.05;
export const STAR_TOLERANCES = [0.025, 0.035, 0.05];
/** A closed shape's end may stop this share of the drawn length short of its start (8 % of the outline, and a little more). */
export const CLOSE_MAX_GAP_RATIO = 0.09;
/** How far back from the end a tail that ran past the start is looked for. */
export const CLOSE_TAIL_RATIO = 0.15;
/** A run past the start is looked for in the last part of the stroke, after this share of its length (up to half a turn more)… */
export const OVERSHOOT_FROM = 0.6;
/** …where it passes within this share of the size of the start… */
export const OVERSHOOT_MAX_GAP = 0.12;
/** …and the rest keeps within this share of the size of the stroke's head (as long as the rest, with some slack). */
export const OVERSHOOT_RETRACE = 0.1;
export const OVERSHOOT_HEAD_SLACK = 1.3;
/** A tail within this share of the size of the head's line retraces it. */
export const CLOSE_RETRACE = 0.04;
/** A gap under this share of the drawn length needs no corner put back. */
export const CORNER_MIN_GAP_RATIO = 0.01;
/** The length of each end whose direction is carried on across the gap. */
export const CORNER_DIRECTION_RATIO = 0.03;
/** The ends must turn by at least 30° (or at most 150°) to meet in a corner. */
export const CORNER_MIN_SINE = 0.5;
/** How far either end may run on to the corner, in widths of the gap (a star's tip needs 1.6). */
export const CORNER_MAX_REACH = 2;
/** A star's corner turns the pen by more than this (35°); a bend in a side turns it less. */
export const STAR_MIN_TURN_COS = Math.cos((35 * Math.PI) / 180);
/** A pentagram's tips turn the pen one way by 144°; a corner turning it back by less than this (90°) is a wobble. */
export const STAR_WOBBLE_MAX_TURN = Math.PI / 2;
/** Two corners joined by a side under this share of the sides' median length are one rounded corner… */
export const SPLIT_CORNER_SIDE = 0.4;
/** …or under this share, in the coarse reading of four corners, where fewer, wider corners are looked for. */
export const SPLIT_CORNER_SIDE_COARSE = 0.55;
export const STAR_MIN_CROSSINGS = 4;
export const STAR_MAX_VARIATION = 0.34;
export const STAR_MAX_DISTANCE = 0.06;
export const STAR_INNER_RATIO = 0.42;
export const STAR_RING_RATIO = 1.28;
export const STAR_OUTER_VARIATION = 0.3;
export const STAR_INNER_VARIATION = 0.34;
export const STAR_MIN_STEP = 0.2;
export const STAR_MAX_STEP = 1.08;
export const MULTI_MIN_STROKE = 16;
export const MULTI_MAX_GAP = 18;
export const MULTI_MAX_GAP_RATIO = 0.14;
export const MULTI_MAX_GAPS = 32;
export const MULTI_MAX_GAPS_RATIO = 0.3;

export type PolygonKind = "star" | "right-triangle" | "right-trapezoid" | "pentagon" | "hexagon" | "octagon";
export type GeoKind = "ellipse" | "triangle" | "rectangle" | "diamond" | "trapezoid";

export type Recognized =
  | { kind: "line"; start: Vec; end: Vec }
  | { kind: "polygon"; polygon: PolygonKind; vertices: Vec[] }
  /** A box of w × h whose top-left corner is `origin`, turned by `rotation` about that corner. */
  | { kind: "geo"; geo: GeoKind; origin: Vec; rotation: number; w: number; h: number };

/** Drops points closer than the minimum spacing to the last point kept. */
export function cleanPoints(points: readonly Vec[]): Vec[] {
  const kept: Vec[] = [];
  for (const p of points) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
    if (kept.length === 0 || dist(p, kept[kept.length - 1]) >= MIN_POINT_SPACING) kept.push({ x: p.x, y: p.y });
  }
  return kept;
}

/** The clean shape a single stroke stands for, or null when it should stay ink. */
export function recognizeStroke(input: readonly Vec[], closed = false): Recognized | null {
  const points = cleanPoints(input);
  if (points.length < 2) return null;
  const D = diagonal(bounds(points));
  const L = pathLength(points);
  const first = points[0];
  const last = points[points.length - 1];
  const G = dist(first, last);
  if (D < MIN_SIZE || L < MIN_SIZE) return null;

  if (!closed && G >= LINE_MIN_GAP && G / L >= LINE_MIN_STRAIGHTNESS) {
    const bulge = Math.max(...points.map((p) => distanceToSegment(p, first, last)));
    if (bulge <= LINE_MAX_BULGE * D) return { kind: "line", start: first, end: last };
  }

  // A stroke that ran on past its start, round over its own head, is read up to where it passed it.
  const run = closed ? points : cutOvershoot(points, D);
  const runLength = run === points ? L : pathLength(run);
  const runGap = dist(run[0], run[run.length - 1]);
  const looksClosed = runGap <= Math.max(CLOSED_MAX_GAP, CLOSED_MAX_GAP_RATIO * D, CLOSE_MAX_GAP_RATIO * runLength) && runLength >= CLOSED_MIN_LENGTH_RATIO * D;
  if (!(closed || looksClosed) || points.length < CLOSED_MIN_POINTS) return null;

  // The outline as drawn round: a tail past the start cut off, the corner the pen stopped short of put back.
  const ring = closeRing(run);
  const outline = ring ? withGapCorner(ring) : run;
  let hull = convexHull(outline);
  if (hull.length < 3) return null;
  // The hull turns the way the stroke was drawn.
  const clockwise = signedArea2(outline) >= 0;
  if (signedArea2(hull) >= 0 !== clockwise) hull = hull.reverse();
  const P = perimeter(hull);

  const star = ring ? recognizeStar(outline, D, clockwise) : null;
  if (star) return star;
  if (L / P > MAX_LENGTH_OVER_HULL) return null;

  const simple = simplifyClosed(hull, HULL_SIMPLIFY * D);
  const ellipse = fitEllipse(outline);

  const fine = regularPolygon(outline, simple.length > 5 ? joinSplitCorners(simple, 5) : simple, D, ellipse);
  // Fewer corners that explain the stroke about as well win: a corner rounded wide can keep two
  // vertices at the finer tolerance.
  let regular = fine;
  if (fine && fine.kind === "polygon") {
    const coarse = simplifyClosed(hull, FALLBACK_SIMPLIFY * D);
    const fewer = coarse.length < fine.vertices.length ? regularPolygon(outline, coarse, D, ellipse) : null;
    if (fewer && fewer.kind === "polygon" && polygonError(outline, fewer.vertices) <= REGULAR_FEWER_MAX_ERROR * polygonError(outline, fine.vertices)) regular = fewer;
  }
  // A square whose pen landed with a hook or whose corners came out round can leave five corners;
  // four that fit it clearly better win.
  if (regular && !fourCornersFitBetter(outline, hull, D, polygonError(outline, (regular as Extract<Recognized, { kind: "polygon" }>).vertices))) return regular;

  if (ellipse && simple.length >= ELLIPSE_MIN_VERTICES && ellipse.meanError <= ELLIPSE_MAX_MEAN_ERROR && ellipse.p90Error <= ELLIPSE_MAX_P90_ERROR) {
    // Rounded corners bring a box near an ellipse; a four-cornered reading that fits clearly
    // better wins.
    if (!fourCornersFitBetter(outline, hull, D, ellipse.meanError)) return ellipse.result;
  }

  if ((simple.length === 3 || simple.length === 4) && !hasStraightCorner(simple) && meanDistanceToPolygon(outline, simple) <= POLYGON_MAX_DISTANCE * D) {
    const shape = simple.length === 3 ? triangle(fittedCorners(outline, simple)) : goesRound(outline, D) ? quadrilateral(fittedCorners(outline, simple), outline) : null;
    if (shape) return shape;
  }
  return triangleFallback(outline, hull, D);
}

const hasStraightCorner = (vertices: readonly Vec[]) => cornerCosines(vertices).some((c) => Math.abs(c) > STRAIGHT_CORNER_COS);

// ---- ellipse -------------------------------------------------------------------------------------

type EllipseFit = { meanError: number; p90Error: number; ratio: number; result: Recognized };

function fitEllipse(points: readonly Vec[]): EllipseFit | null {
  const c = centroid(points);
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  for (const p of points) {
    const dx = p.x - c.x;
    const dy = p.y - c.y;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  let angle = 0.5 * Math.atan2(2 * sxy, sxx - syy);
  // The points about their centroid, turned back by r, into xs and ys (as rotate(sub(p, c), -r)).
  const n = points.length;
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  const local = (r: number) => {
    const cos = Math.cos(-r);
    const sin = Math.sin(-r);
    const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
    for (let i = 0; i < n; i++) {
      const dx = points[i].x - c.x;
      const dy = points[i].y - c.y;
      const x = dx * cos - dy * sin;
      const y = dx * sin + dy * cos;
      xs[i] = x;
      ys[i] = y;
      box.minX = Math.min(box.minX, x);
      box.minY = Math.min(box.minY, y);
      box.maxX = Math.max(box.maxX, x);
      box.maxY = Math.max(box.maxY, y);
    }
    return box;
  };
  let box = local(angle);
  let a = (box.maxX - box.minX) / 2;
  let b = (box.maxY - box.minY) / 2;
  if (Math.min(a, b) < ELLIPSE_MIN_HALF_AXIS) return null;
  if (Math.max(a, b) / Math.min(a, b) <= CIRCLE_MAX_RATIO) {
    // A circle: measured against the screen's axes.
    angle = 0;
    box = local(0);
    a = (box.maxX - box.minX) / 2;
    b = (box.maxY - box.minY) / 2;
  }
  const centre = { x: (box.minX + box.maxX) / 2, y: (box.minY + box.maxY) / 2 };
  const errors = new Float64Array(n);
  let total = 0;
  for (let i = 0; i < n; i++) {
    errors[i] = Math.abs(hypot((xs[i] - centre.x) / a, (ys[i] - centre.y) / b) - 1);
    total += errors[i];
  }
  const meanError = total / n;
  const p90Error = percentile(errors, 0.9);
  const pageCentre = { x: c.x + rotate(centre, angle).x, y: c.y + rotate(centre, angle).y };
  const ratio = Math.max(a, b) / Math.min(a, b);
  const circle = ratio <= CIRCLE_MAX_RATIO;
  if (circle) {
    const d = a + b; // the mean of the two axes
    return { meanError, p90Error, ratio, result: { kind: "geo", geo: "ellipse", origin: { x: pageCentre.x - d / 2, y: pageCentre.y - d / 2 }, rotation: 0, w: d, h: d } };
  }
  return { meanError, p90Error, ratio, result: geoBox("ellipse", pageCentre, angle, 2 * a, 2 * b) };
}

/** A geo box of w × h centred on `centre`, turned by `rotation`. */
function geoBox(geo: GeoKind, centre: Vec, rotation: number, w: number, h: number): Recognized {
  const half = rotate({ x: w / 2, y: h / 2 }, rotation);
  return { kind: "geo", geo, origin: { x: centre.x - half.x, y: centre.y - half.y }, rotation, w, h };
}

// ---- regular polygons ----------------------------------------------------------------------------

function regularPolygon(points: readonly Vec[], simple: Vec[], D: number, ellipse: EllipseFit | null): Recognized | null {
  const n = simple.length;
  if (n !== 5 && n !== 6 && n !== 8) return null;
  if (hasStraightCorner(simple)) return null;
  const c = centroid(simple);
  const radii = simple.map((v) => dist(v, c));
  const sides = simple.map((v, i) => dist(v, simple[(i + 1) % n]));
  if (variation(radii) > REGULAR_MAX_RADIUS_VARIATION || variation(sides) > REGULAR_MAX_SIDE_VARIATION) return null;
  // Each point's nearest side, for the mean distance and for the bulge.
  const nearest = nearestSides(points, simple);
  let total = 0;
  for (let i = 0; i < points.length; i++) total += nearest.distance[i];
  const distance = total / points.length;
  if (distance > REGULAR_MAX_DISTANCE * D) return null;
  const radius = mean(radii);
  // The polygon's error on the ellipse's scale: distance over radius.
  const error = distance / radius;
  // An ellipse wins only where it fits clearly better: a hand-drawn octagon misses a circle by
  // about twice its own error, a hand-drawn circle misses its octagon by two to ten times the
  // circle's error, at any size.
  if (ellipse) {
    if (ellipse.meanError <= ELLIPSE_OVER_POLYGON * error) return null;
    // Corners tell a polygon from an ellipse only where the stroke runs straight between them; an
    // arc through them bulges out by its sagitta. A stroke clearly longer than wide is held to
    // straighter sides, since a regular polygon is as wide as it is tall.
    const round = ellipse.ratio <= CIRCLE_MAX_RATIO;
    if (sideBulge(points, simple, nearest) >= (round ? REGULAR_MAX_BULGE : REGULAR_MAX_BULGE_ELONGATED)) {
      const sag = round ? middleSag(points, simple) : null;
      if (sag === null || sag >= REGULAR_MAX_MIDDLE_SAG) return null;
    }
  }
  const start = Math.atan2(simple[0].y - c.y, simple[0].x - c.x);
  const turn = signedArea2(simple) >= 0 ? 1 : -1;
  const vertices = Array.from({ length: n }, (_, i) => {
    const angle = start + (turn * 2 * Math.PI * i) / n;
    return { x: c.x + radius * Math.cos(angle), y: c.y + radius * Math.sin(angle) };
  });
  return { kind: "polygon", polygon: n === 5 ? "pentagon" : n === 6 ? "hexagon" : "octagon", vertices };
}

const circumradius = (a: Vec, b: Vec, c: Vec) => (dist(a, b) * dist(b, c) * dist(c, a)) / Math.max(1e-9, Math.abs(cross(sub(b, a), sub(c, a))) * 2);

/** The radius of an arc through the corners at side i: the mean of the circles through it and either neighbouring corner. */
const arcRadius = (corners: readonly Vec[], i: number) => {
  const n = corners.length;
  const [a, b, c, d] = [corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n], corners[(i + 2) % n]];
  return (circumradius(a, b, c) + circumradius(b, c, d)) / 2;
};

/**
 * How far the stroke bows out between the corners: the points' mean outward offset from their
 * nearest side over the mean offset an arc through the corners would have (2/3 of its sagitta,
 * the arc's radius taken from each side and its neighbours' corners). About 1 for an ellipse,
 * about 0 for straight sides.
 */
function sideBulge(points: readonly Vec[], simple: readonly Vec[], nearest: ReturnType<typeof nearestSides>): number {
  const n = simple.length;
  const turn = signedArea2(simple) >= 0 ? 1 : -1;
  const expected = simple.map((v, i) => {
    const w = simple[(i + 1) % n];
    const r = arcRadius(simple, i);
    const h = dist(v, w) / 2;
    return (2 / 3) * (r - Math.sqrt(Math.max(0, r * r - h * h)));
  });
  let sum = 0;
  let want = 0;
  for (let j = 0; j < points.length; j++) {
    const p = points[j];
    const side = nearest.side[j];
    const d = nearest.distance[j];
    const a = simple[side];
    const b = simple[(side + 1) % n];
    sum += turn * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) >= 0 ? -d : d;
    want += expected[side];
  }
  return want > 0 ? sum / want : 0;
}

/**
 * How far the middles of the sides bow out: for each side, the stroke's point half way between
 * two corners against the chord through its points at SIDE_MIDDLE_FROM from either corner, over
 * the same for an arc through the corners. About 1 for a circle, about 0 for straight sides,
 * however round the corners; null when the corners do not follow the stroke once round in order.
 */
export function middleSag(points: readonly Vec[], corners: readonly Vec[]): number | null {
  const count = points.length;
  const n = corners.length;
  const along = new Float64Array(count + 1);
  for (let i = 1; i <= count; i++) along[i] = along[i - 1] + dist(points[i % count], points[i - 1]);
  const L = along[count];
  if (!(L > 0)) return null;
  // The point at arc length s round the closed stroke.
  const at = (s: number): Vec => {
    const d = ((s % L) + L) % L;
    let lo = 0;
    let hi = count;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (along[mid] <= d) lo = mid;
      else hi = mid;
    }
    const a = points[lo];
    const b = points[hi % count];
    const t = along[hi] > along[lo] ? (d - along[lo]) / (along[hi] - along[lo]) : 0;
    return { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
  };
  // Each corner's place along the stroke: the stroke's point nearest it.
  const places = corners.map((v) => {
    let best = 0;
    let nearest = Infinity;
    for (let i = 0; i < count; i++) {
      const d = (points[i].x - v.x) ** 2 + (points[i].y - v.y) ** 2;
      if (d < nearest) {
        nearest = d;
        best = i;
      }
    }
    return along[best];
  });
  const spans = places.map((p, i) => (places[(i + 1) % n] - p + L) % L);
  const total = spans.reduce((a, b) => a + b, 0);
  if (Math.abs(total - L) > 1e-6 * L) return null;
  const turn = signedArea2(corners) >= 0 ? 1 : -1;
  let sag = 0;
  let arc = 0;
  for (let i = 0; i < n; i++) {
    const p = at(places[i] + SIDE_MIDDLE_FROM * spans[i]);
    const q = at(places[i] + (1 - SIDE_MIDDLE_FROM) * spans[i]);
    const m = at(places[i] + 0.5 * spans[i]);
    const chord = dist(p, q);
    if (chord === 0) continue;
    sag -= (turn * cross(sub(q, p), sub(m, p))) / chord;
    const r = arcRadius(corners, i);
    const h = chord / 2;
    arc += r - Math.sqrt(Math.max(0, r * r - h * h));
  }
  return arc > 0 ? sag / arc : null;
}

// ---- triangles and quadrilaterals ----------------------------------------------------------------

function triangle(vertices: readonly Vec[]): Recognized {
  const cosines = cornerCosines(vertices);
  let right = 0;
  for (let i = 1; i < 3; i++) if (Math.abs(cosines[i]) < Math.abs(cosines[right])) right = i;
  if (Math.abs(cosines[right]) <= RIGHT_ANGLE_COS) {
    const corner = vertices[right];
    const a = vertices[(right + 1) % 3];
    const b = vertices[(right + 2) % 3];
    const legA = dist(corner, a);
    const legB = dist(corner, b);
    let angle = Math.atan2(a.y - corner.y, a.x - corner.x);
    const quarter = Math.PI / 2;
    const snapped = Math.round(angle / quarter) * quarter;
    if (Math.abs(angle - snapped) <= AXIS_SNAP) angle = snapped;
    // The second leg on the side the drawn one was.
    const side = cross(sub(a, corner), sub(b, corner)) >= 0 ? 1 : -1;
    const u = { x: Math.cos(angle), y: Math.sin(angle) };
    const v = rotate(u, side * quarter);
    return {
      kind: "polygon",
      polygon: "right-triangle",
      vertices: [corner, { x: corner.x + u.x * legA, y: corner.y + u.y * legA }, { x: corner.x + v.x * legB, y: corner.y + v.y * legB }],
    };
  }
  // The longest side is the base; the box stands on it with the third vertex on the far side.
  let base = 0;
  for (let i = 1; i < 3; i++) if (dist(vertices[i], vertices[(i + 1) % 3]) > dist(vertices[base], vertices[(base + 1) % 3])) base = i;
  const p = vertices[base];
  const q = vertices[(base + 1) % 3];
  const apex = vertices[(base + 2) % 3];
  let rotation = Math.atan2(q.y - p.y, q.x - p.x);
  // The kit's triangle has its apex at the top of the box: turn half round when it lies below.
  if (rotate(sub(apex, p), -rotation).y > 0) rotation += Math.PI;
  // Within one turn either way of upright, so a triangle standing level has a rotation near 0.
  if (rotation > Math.PI) rotation -= 2 * Math.PI;
  return boxAround("triangle", vertices, rotation);
}

/** The geo box, turned by `rotation`, that holds the vertices. */
function boxAround(geo: GeoKind, vertices: readonly Vec[], rotation: number): Recognized {
  const local = bounds(vertices.map((v) => rotate(v, -rotation)));
  const origin = rotate({ x: local.minX, y: local.minY }, rotation);
  return { kind: "geo", geo, origin, rotation, w: local.maxX - local.minX, h: local.maxY - local.minY };
}

/**
 * The corners where lines fitted to the middles of the sides meet. A rounded corner leaves the
 * hull's vertex inside the corner, off both sides, which skews the angles that tell a right angle
 * or a parallel pair. A corner stays where it was where its sides' lines barely cross or would
 * move it far.
 */
export function fittedCorners(points: readonly Vec[], corners: readonly Vec[]): Vec[] {
  const n = corners.length;
  const { side } = nearestSides(points, corners);
  const sums = Array.from({ length: n }, () => ({ count: 0, x: 0, y: 0, xx: 0, xy: 0, yy: 0 }));
  for (let j = 0; j < points.length; j++) {
    const i = side[j];
    const a = corners[i];
    const b = corners[(i + 1) % n];
    const abx = b.x - a.x;
    const aby = b.y - a.y;
    const l2 = abx * abx + aby * aby;
    if (l2 === 0) continue;
    const { x, y } = points[j];
    const t = ((x - a.x) * abx + (y - a.y) * aby) / l2;
    if (t < SIDE_MIDDLE_FROM || t > 1 - SIDE_MIDDLE_FROM) continue;
    const s = sums[i];
    s.count++;
    s.x += x;
    s.y += y;
    s.xx += x * x;
    s.xy += x * y;
    s.yy += y * y;
  }
  // Each side's line through its points' centroid along their principal direction; the chord where too few.
  const lines = sums.map((s, i) => {
    const a = corners[i];
    const b = corners[(i + 1) % n];
    if (s.count < 3) return { p: a, d: unit(sub(b, a)) };
    const mx = s.x / s.count;
    const my = s.y / s.count;
    const angle = 0.5 * Math.atan2(2 * (s.xy / s.count - mx * my), s.xx / s.count - mx * mx - (s.yy / s.count - my * my));
    return { p: { x: mx, y: my }, d: { x: Math.cos(angle), y: Math.sin(angle) } };
  });
  return corners.map((c, i) => {
    const before = lines[(i + n - 1) % n];
    const after = lines[i];
    const turn = cross(before.d, after.d);
    if (Math.abs(turn) < CORNER_MIN_CROSS) return c;
    const s = cross(sub(after.p, before.p), after.d) / turn;
    const meet = { x: before.p.x + before.d.x * s, y: before.p.y + before.d.y * s };
    const shorter = Math.min(dist(c, corners[(i + n - 1) % n]), dist(c, corners[(i + 1) % n]));
    return dist(meet, c) <= CORNER_MAX_MOVE * shorter ? meet : c;
  });
}

function quadrilateral(v: readonly Vec[], points: readonly Vec[]): Recognized | null {
  const side = (i: number) => unit(sub(v[(i + 1) % 4], v[i]));
  const parallel = (i: number) => Math.abs(cross(side(i), side(i + 2))) <= PARALLEL_MAX_CROSS;
  const firstPair = parallel(0);
  const secondPair = parallel(1);
  if (firstPair && secondPair) {
    const meanCos = mean([0, 1, 2, 3].map((i) => Math.abs(dot(side(i), side((i + 1) % 4)))));
    if (meanCos <= RECTANGLE_MAX_MEAN_COS) {
      let longest = 0;
      for (let i = 1; i < 4; i++) if (dist(v[i], v[(i + 1) % 4]) > dist(v[longest], v[(longest + 1) % 4])) longest = i;
      return boxAround("rectangle", v, normaliseAngle(angleOf(v[longest], v[(longest + 1) % 4])));
    }
    const d0 = dist(v[0], v[2]);
    const d1 = dist(v[1], v[3]);
    const rotation = d0 >= d1 ? angleOf(v[0], v[2]) : angleOf(v[1], v[3]);
    return boxAround("diamond", v, normaliseAngle(rotation));
  }
  if (firstPair !== secondPair) {
    // Make v[0]→v[1] and v[2]→v[3] the parallel sides.
    const q = firstPair ? [...v] : [v[1], v[2], v[3], v[0]];
    const top = dist(q[0], q[1]);
    const bottom = dist(q[2], q[3]);
    // A parallel side far shorter than the other is a triangle's blunt or hooked apex.
    if (Math.min(top, bottom) < TRAPEZOID_MIN_SHORT_SIDE * Math.max(top, bottom)) {
      const [a, b] = top < bottom ? [q[0], q[1]] : [q[2], q[3]];
      const apex = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
      // The corners fitted again to the triangle's own sides: the quadrilateral's were fitted to
      // four, and the middle of the short side lies inside a rounded apex, which widens it.
      return triangle(fittedCorners(points, top < bottom ? [apex, q[2], q[3]] : [q[0], q[1], apex]));
    }
    const cosAt = cornerCosines(q);
    for (const corner of [0, 1]) {
      if (Math.abs(cosAt[corner]) <= RIGHT_ANGLE_COS) return rightTrapezoid(q, corner);
    }
    const [a, b, other] = bottom >= top ? [q[2], q[3], q[0]] : [q[0], q[1], q[2]];
    let rotation = angleOf(a, b);
    if (rotate(sub(other, a), -rotation).y > 0) rotation += Math.PI;
    return boxAround("trapezoid", q, rotation);
  }
  return null;
}

const angleOf = (a: Vec, b: Vec) => Math.atan2(b.y - a.y, b.x - a.x);

/** The same direction of a box side within (-π/2, π/2], so the box is never drawn upside down. */
function normaliseAngle(angle: number): number {
  let a = angle;
  while (a > Math.PI / 2) a -= Math.PI;
  while (a <= -Math.PI / 2) a += Math.PI;
  return a;
}

/** q[0]→q[1] and q[2]→q[3] are parallel; the corner at q[corner] becomes square. */
function rightTrapezoid(q: readonly Vec[], corner: number): Recognized {
  const rotation = angleOf(q[0], q[1]);
  const local = q.map((p) => rotate(sub(p, q[0]), -rotation));
  // The parallel sides level; the leg at the square corner upright.
  local[1] = { x: local[1].x, y: local[0].y };
  local[3] = { x: local[3].x, y: local[2].y };
  if (corner === 0) local[3] = { x: local[0].x, y: local[3].y };
  else local[2] = { x: local[1].x, y: local[2].y };
  return { kind: "polygon", polygon: "right-trapezoid", vertices: local.map((p) => ({ x: q[0].x + rotate(p, rotation).x, y: q[0].y + rotate(p, rotation).y })) };
}

/**
 * The hull read again at a coarser tolerance: a triangle, or a four-cornered shape whose rounded
 * corners left the finer reading five to eight vertices.
 */
function triangleFallback(points: readonly Vec[], hull: readonly Vec[], D: number): Recognized | null {
  const simple = coarseCorners(hull, D);
  if ((simple.length !== 3 && simple.length !== 4) || hasStraightCorner(simple)) return null;
  if (meanDistanceToPolygon(points, simple) > FALLBACK_MAX_DISTANCE * D) return null;
  if (simple.length === 3) return triangle(fittedCorners(points, simple));
  if (!goesRound(points, D)) return null;
  const quad = quadrilateral(fittedCorners(points, simple), points);
  if (quad) return quad;
  // Four corners with no side parallel to another: a triangle one of whose corners a wide
  // rounding left as two.
  const three = joinSplitCorners(simple, 3);
  if (three.length !== 3 || hasStraightCorner(three) || meanDistanceToPolygon(points, three) > FALLBACK_MAX_DISTANCE * D) return null;
  return triangle(fittedCorners(points, three));
}

/**
 * The hull read at the coarser tolerance, less the vertices where a side bowed out by the hand
 * only bends (the straightest first, while more than three remain); a corner rounded so wide that
 * it kept two vertices there is put back as one, as long as four or more remain.
 */
function coarseCorners(hull: readonly Vec[], D: number): Vec[] {
  const simple = withoutBends(simplifyClosed(hull, FALLBACK_SIMPLIFY * D));
  return simple.length > 4 ? joinSplitCorners(simple, 4, SPLIT_CORNER_SIDE_COARSE) : simple;
}

/** The vertices less those whose sides run on nearly straight (see STRAIGHT_CORNER_COS), the straightest first, down to three. */
function withoutBends(vertices: readonly Vec[]): Vec[] {
  const path = [...vertices];
  while (path.length > 3) {
    const cosines = cornerCosines(path);
    let straightest = -1;
    for (let i = 0; i < path.length; i++) if (cosines[i] < -STRAIGHT_CORNER_COS && (straightest < 0 || cosines[i] < cosines[straightest])) straightest = i;
    if (straightest < 0) break;
    path.splice(straightest, 1);
  }
  return path;
}

/** A polygon's error on the ellipse's scale: the points' mean distance from it over its corners' mean distance from their centre. */
function polygonError(points: readonly Vec[], vertices: readonly Vec[]): number {
  const c = centroid(vertices);
  return meanDistanceToPolygon(points, vertices) / mean(vertices.map((v) => dist(v, c)));
}

/** Whether the coarse reading of the hull has four corners that explain the stroke far better than a reading with this error. */
function fourCornersFitBetter(points: readonly Vec[], hull: readonly Vec[], D: number, otherError: number): boolean {
  const simple = coarseCorners(hull, D);
  if (simple.length !== 4 || hasStraightCorner(simple)) return false;
  return QUAD_OVER_ELLIPSE * polygonError(points, fittedCorners(points, simple)) < otherError;
}

/** A figure eight's box has four corners too; an outline goes round, one way. */
const goesRound = (points: readonly Vec[], D: number) => Math.abs(turning(points, FALLBACK_TURN_STEP * D)) >= FALLBACK_MIN_TURNING;

/** The signed angle the path turns through, its points taken at least `step` apart. */
function turning(points: readonly Vec[], step: number): number {
  const kept = [points[0]];
  for (const p of points) if (dist(p, kept[kept.length - 1]) >= step) kept.push(p);
  let total = 0;
  for (let i = 2; i < kept.length; i++) {
    const u = sub(kept[i - 1], kept[i - 2]);
    const v = sub(kept[i], kept[i - 1]);
    total += Math.atan2(cross(u, v), dot(u, v));
  }
  return total;
}

/**
 * The stroke up to where it passed nearest its start, when it ran on past it (by up to half the
 * way round again) and the rest retraces its head; else the stroke as it is.
 */
export function cutOvershoot(points: readonly Vec[], D: number): readonly Vec[] {
  const n = points.length;
  if (n < CLOSED_MIN_POINTS) return points;
  const along = new Float64Array(n);
  for (let i = 1; i < n; i++) along[i] = along[i - 1] + dist(points[i], points[i - 1]);
  const L = along[n - 1];
  const start = points[0];
  let cut = -1;
  let nearest = Infinity;
  for (let i = 1; i < n - 1; i++) {
    if (along[i] < OVERSHOOT_FROM * L) continue;
    const d = dist(points[i], start);
    if (d < nearest) {
      nearest = d;
      cut = i;
    }
  }
  if (cut < 0 || nearest > OVERSHOOT_MAX_GAP * D || nearest >= dist(points[n - 1], start)) return points;
  // The tail must run along the head: each of its points near the stroke's first part.
  const tail = L - along[cut];
  let headEnd = 1;
  while (headEnd < n - 1 && along[headEnd] <= tail * OVERSHOOT_HEAD_SLACK) headEnd++;
  const tolerance = OVERSHOOT_RETRACE * D;
  for (let i = cut + 1; i < n; i++) {
    let near = false;
    for (let j = 1; j <= headEnd && !near; j++) near = distanceToSegment(points[i], points[j - 1], points[j]) <= tolerance;
    if (!near) return points;
  }
  return points.slice(0, cut + 1);
}

// ---- stars ---------------------------------------------------------------------------------------

/**
 * The stroke as a closed ring: a tail that ran past the start and retraces the stroke's head is
 * cut off, and an end that stops short of the start, within a gap that grows with the stroke, is
 * joined to it. Null when the ends lie too far apart.
 */
export function closeRing(points: readonly Vec[]): Vec[] | null {
  const L = pathLength(points);
  const tolerance = CLOSE_RETRACE * diagonal(bounds(points));
  let headEnd = 1;
  for (let walked = 0; headEnd < points.length - 1 && walked <= CLOSE_TAIL_RATIO * L; headEnd++) walked += dist(points[headEnd], points[headEnd - 1]);
  const head = points.slice(0, headEnd + 1);
  const nearHead = (p: Vec) => head.some((h, i) => i > 0 && distanceToSegment(p, head[i - 1], h) <= tolerance);
  let cut = points.length - 1;
  for (let walked = 0; cut > headEnd && walked <= CLOSE_TAIL_RATIO * L && nearHead(points[cut - 1]) && nearHead(points[cut]); cut--) walked += dist(points[cut], points[cut - 1]);
  if (dist(points[cut], points[0]) > CLOSE_MAX_GAP_RATIO * L) return null;
  return points.slice(0, cut + 1);
}

/** A point at arc length `reach` from the ring's start (forward) or end (backward). */
function alongFrom(ring: readonly Vec[], reach: number, backward: boolean): Vec {
  const at = (i: number) => ring[backward ? ring.length - 1 - i : i];
  let walked = 0;
  for (let i = 1; i < ring.length; i++) {
    walked += dist(at(i), at(i - 1));
    if (walked >= reach) return at(i);
  }
  return at(ring.length - 1);
}

/**
 * The ring with the corner its gap leaves out: where the end and the start, carried on in the
 * directions they were drawn, meet. Unchanged when the gap is small, lies on a side (the ends
 * run on in one line) or the ends would have to run on further than the gap is wide.
 */
export function withGapCorner(ring: readonly Vec[]): Vec[] {
  const first = ring[0];
  const last = ring[ring.length - 1];
  const L = pathLength(ring);
  const gap = dist(first, last);
  if (ring.length < 4 || gap <= CORNER_MIN_GAP_RATIO * L) return [...ring];
  const u = unit(sub(last, alongFrom(ring, CORNER_DIRECTION_RATIO * L, true)));
  const v = unit(sub(first, alongFrom(ring, CORNER_DIRECTION_RATIO * L, false)));
  const turn = cross(u, v);
  if (Math.abs(turn) < CORNER_MIN_SINE) return [...ring];
  const w = sub(first, last);
  const s = cross(w, v) / turn;
  const t = cross(w, u) / turn;
  if (s < 0 || t < 0 || Math.max(s, t) > CORNER_MAX_REACH * gap) return [...ring];
  return [...ring, { x: last.x + u.x * s, y: last.y + u.y * s }];
}

/**
 * The corners of a closed ring (its path's splits from pathSplits): its simplified path, less any
 * vertex that only lies on a side (where the pen went down mid-side, or the closing join), and
 * less the bends a hand puts in a side, which turn the pen far less than a corner.
 */
function ringCorners(splits: (tolerance: number) => Vec[], tolerance: number): Vec[] {
  return withoutGentleBends(simplifyClosed(splits(tolerance).slice(0, -1), tolerance));
}

/** The corners less the bends that turn the pen by under 35° (STAR_MIN_TURN_COS), the gentlest first. */
function withoutGentleBends(corners: readonly Vec[]): Vec[] {
  const path = [...corners];
  for (;;) {
    if (path.length <= 3) return path;
    // The gentlest bend first; each removal changes only its neighbours' turns.
    let gentlest = -1;
    let most = STAR_MIN_TURN_COS;
    for (let i = 0; i < path.length; i++) {
      const a = path[(i + path.length - 1) % path.length];
      const b = path[i];
      const c = path[(i + 1) % path.length];
      const turn = dot(unit(sub(b, a)), unit(sub(c, b)));
      if (turn > most) {
        most = turn;
        gentlest = i;
      }
    }
    if (gentlest < 0) return path;
    path.splice(gentlest, 1);
  }
}

/** The signed angle the pen turns through at each corner of a closed path. */
function turns(corners: readonly Vec[]): number[] {
  const n = corners.length;
  return corners.map((b, i) => {
    const u = sub(b, corners[(i + n - 1) % n]);
    const v = sub(corners[(i + 1) % n], b);
    return Math.atan2(cross(u, v), dot(u, v));
  });
}

/**
 * A pentagram's corners: every tip turns the pen the same way, by far more than a right angle. A
 * corner that turns it back the other way by less (a hook at the pen's lift, a wobble where the
 * hand closed on the start) is left out, the shallowest first, with the bends that leaves.
 */
function pentagramCorners(corners: readonly Vec[]): Vec[] {
  let path = [...corners];
  while (path.length > 5) {
    const t = turns(path);
    const way = Math.sign(t.reduce((a, b) => a + b, 0));
    let wobble = -1;
    for (let i = 0; i < path.length; i++) {
      if (Math.sign(t[i]) === -way && Math.abs(t[i]) < STAR_WOBBLE_MAX_TURN && (wobble < 0 || Math.abs(t[i]) < Math.abs(t[wobble]))) wobble = i;
    }
    if (wobble < 0) break;
    path.splice(wobble, 1);
    path = withoutGentleBends(path);
  }
  return path;
}

/**
 * The corners with each one that a rounded turn left as two close together, both turning the
 * same way, put back as one where the sides on either side of it meet; down to `fewest` corners.
 */
export function joinSplitCorners(corners: readonly Vec[], fewest: number, share = SPLIT_CORNER_SIDE): Vec[] {
  const path = [...corners];
  // One corner joined at a time, the shortest side first; false when no side joins two corners.
  const joinOne = (): boolean => {
    const n = path.length;
    const sides = path.map((v, i) => dist(v, path[(i + 1) % n]));
    const median = [...sides].sort((a, b) => a - b)[n >> 1];
    const short = sides.map((_, i) => i).filter((i) => sides[i] < share * median);
    for (const i of short.sort((x, y) => sides[x] - sides[y])) {
      const a = path[(i + n - 1) % n];
      const b = path[i];
      const c = path[(i + 1) % n];
      const d = path[(i + 2) % n];
      const u = sub(b, a);
      const v = sub(d, c);
      const w = sub(c, b);
      // Both corners turn the same way, and the side before runs on forward to meet the side
      // after within the share of a side a corner is rounded over.
      const denominator = cross(u, v);
      if (cross(u, w) * cross(w, v) <= 0 || denominator === 0) continue;
      const s = cross(sub(c, a), v) / denominator;
      const t = cross(sub(c, a), u) / denominator;
      const tip = { x: a.x + u.x * s, y: a.y + u.y * s };
      if (s < 1 || t > 0 || Math.max(dist(tip, b), dist(tip, c)) > share * median) continue;
      if (i === n - 1) {
        path.pop();
        path[0] = tip;
      } else path.splice(i, 2, tip);
      return true;
    }
    return false;
  };
  while (path.length > fewest && joinOne());
  return path;
}

/** A star in a closed ring (see closeRing and withGapCorner). */
function recognizeStar(ring: readonly Vec[], D: number, clockwise: boolean): Recognized | null {
  // The ring's path simplified once for the least tolerance; the larger ones share its splits.
  const splits = pathSplits([...ring, ring[0]], Math.min(...STAR_TOLERANCES) * D);
  for (const t of STAR_TOLERANCES) {
    const tolerance = t * D;
    const corners = ringCorners(splits, tolerance);
    const joined = joinSplitCorners(corners, 5);
    const wobbleFree = pentagramCorners(joined);
    const readings = joined.length === corners.length ? [corners] : [corners, joined];
    if (wobbleFree.length === 5 && wobbleFree.length !== joined.length) readings.push(wobbleFree);
    for (const path of readings) {
      if (path.length === 5) {
        const found = pentagram(ring, path, D, clockwise);
        if (found) return found;
      } else if (path.length === 10) {
        const found = tenPointStar(ring, path, D, clockwise);
        if (found) return found;
      }
    }
  }
  return null;
}

function crossings(vertices: readonly Vec[]): number {
  const n = vertices.length;
  let count = 0;
  for (let i = 0; i < n; i++) {
    for (let j = i + 2; j < n; j++) {
      if (i === 0 && j === n - 1) continue;
      if (segmentsCross(vertices[i], vertices[(i + 1) % n], vertices[j], vertices[(j + 1) % n])) count++;
    }
  }
  return count;
}

function pentagram(points: readonly Vec[], path: Vec[], D: number, clockwise: boolean): Recognized | null {
  if (crossings(path) < STAR_MIN_CROSSINGS) return null;
  const c = centroid(path);
  const radii = path.map((v) => dist(v, c));
  const sides = path.map((v, i) => dist(v, path[(i + 1) % 5]));
  if (variation(radii) > STAR_MAX_VARIATION || variation(sides) > STAR_MAX_VARIATION) return null;
  if (meanDistanceToPolygon(points, path) > STAR_MAX_DISTANCE * D) return null;
  const outer = mean(radii);
  return starVertices(c, outer, STAR_INNER_RATIO * outer, path, clockwise);
}

function tenPointStar(points: readonly Vec[], path: Vec[], D: number, clockwise: boolean): Recognized | null {
  if (hasStraightCorner(path)) return null;
  const c = centroid(path);
  const radii = path.map((v) => dist(v, c));
  const even = radii.filter((_, i) => i % 2 === 0);
  const odd = radii.filter((_, i) => i % 2 === 1);
  const [outerRing, innerRing, offset] = mean(even) >= mean(odd) ? [even, odd, 0] : [odd, even, 1];
  if (mean(outerRing) < STAR_RING_RATIO * mean(innerRing)) return null;
  if (variation(outerRing) > STAR_OUTER_VARIATION || variation(innerRing) > STAR_INNER_VARIATION) return null;
  for (let i = 0; i < 10; i++) {
    const a = Math.atan2(path[i].y - c.y, path[i].x - c.x);
    const b = Math.atan2(path[(i + 1) % 10].y - c.y, path[(i + 1) % 10].x - c.x);
    let step = Math.abs(b - a);
    if (step > Math.PI) step = 2 * Math.PI - step;
    if (step < STAR_MIN_STEP || step > STAR_MAX_STEP) return null;
  }
  if (meanDistanceToPolygon(points, path) > STAR_MAX_DISTANCE * D) return null;
  return starVertices(c, mean(outerRing), mean(innerRing), [path[offset]], clockwise);
}

/** Ten vertices alternating outer and inner, from the first outer vertex's angle, turning as drawn. */
function starVertices(c: Vec, outer: number, inner: number, outerPoints: readonly Vec[], clockwise: boolean): Recognized {
  const start = Math.atan2(outerPoints[0].y - c.y, outerPoints[0].x - c.x);
  const turn = clockwise ? 1 : -1;
  const vertices = Array.from({ length: 10 }, (_, i) => {
    const r = i % 2 === 0 ? outer : inner;
    const angle = start + (turn * Math.PI * i) / 5;
    return { x: c.x + r * Math.cos(angle), y: c.y + r * Math.sin(angle) };
  });
  return { kind: "polygon", polygon: "star", vertices };
}

// ---- several strokes -----------------------------------------------------------------------------

function permutations<T>(items: readonly T[]): T[][] {
  if (items.length <= 1) return [items.slice()];
  return items.flatMap((item, i) => permutations([...items.slice(0, i), ...items.slice(i + 1)]).map((rest) => [item, ...rest]));
}

/** Joins 2 to 4 strokes into one closed path with the smallest gaps, or null when they do not meet. */
export function joinStrokes(strokes: readonly (readonly Vec[])[]): Vec[] | null {
  const cleaned = strokes.map(cleanPoints).filter((s) => pathLength(s) >= MULTI_MIN_STROKE);
  if (cleaned.length < 2 || cleaned.length > 4) return null;
  // concat rather than flat(), which is many times slower in the engine.
  const D = diagonal(bounds(([] as Vec[]).concat(...cleaned)));
  if (D < MIN_SIZE) return null;
  const [head, ...others] = cleaned;
  let best: { order: number[]; flips: number; gaps: number[]; total: number } | undefined;
  for (const order of permutations(others.map((_, i) => i))) {
    for (let flips = 0; flips < 1 << order.length; flips++) {
      // The gaps need only each part's ends; the reversed copies are made for the best order alone.
      const firsts = [head[0]];
      const lasts = [head[head.length - 1]];
      order.forEach((index, k) => {
        const s = others[index];
        const flipped = flips & (1 << k);
        firsts.push(flipped ? s[s.length - 1] : s[0]);
        lasts.push(flipped ? s[0] : s[s.length - 1]);
      });
      const gaps = lasts.map((last, k) => dist(last, firsts[(k + 1) % firsts.length]));
      const total = gaps.reduce((a, b) => a + b, 0);
      if (!best || total < best.total) best = { order, flips, gaps, total };
    }
  }
  if (!best) return null;
  if (Math.max(...best.gaps) > Math.max(MULTI_MAX_GAP, MULTI_MAX_GAP_RATIO * D)) return null;
  if (best.total > Math.max(MULTI_MAX_GAPS, MULTI_MAX_GAPS_RATIO * D)) return null;
  const { order, flips } = best;
  return ([] as Vec[]).concat(head, ...order.map((index, k) => (flips & (1 << k) ? [...others[index]].reverse() : others[index])));
}

/** The one shape several strokes drawn together stand for (never a line), or null. */
export function recognizeStrokes(strokes: readonly (readonly Vec[])[]): Recognized | null {
  const joined = joinStrokes(strokes);
  if (!joined) return null;
  const result = recognizeStroke(joined, true);
  return result && result.kind !== "line" ? result : null;
}

