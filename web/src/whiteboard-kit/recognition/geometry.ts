// Plane geometry for stroke recognition. Points are page units, y down.

export type Vec = { x: number; y: number };

export const sub = (a: Vec, b: Vec): Vec => ({ x: a.x - b.x, y: a.y - b.y });
export const add = (a: Vec, b: Vec): Vec => ({ x: a.x + b.x, y: a.y + b.y });
export const mul = (a: Vec, k: number): Vec => ({ x: a.x * k, y: a.y * k });
export const dot = (a: Vec, b: Vec) => a.x * b.x + a.y * b.y;
export const cross = (a: Vec, b: Vec) => a.x * b.y - a.y * b.x;
/**
 * Math.hypot of two numbers, computed the way the browser's engine computes it (each side over
 * the larger, then the root times that), so every result is the same to the last bit; written
 * out because the built-in is not inlined and costs about twenty times as much, and recognition
 * takes tens of thousands of distances per stroke.
 */
export function hypot(x: number, y: number): number {
  const ax = Math.abs(x);
  const ay = Math.abs(y);
  if (ax === Infinity || ay === Infinity) return Infinity;
  if (ax !== ax || ay !== ay) return NaN;
  const m = ax > ay ? ax : ay;
  if (m === 0) return 0;
  const u = ax / m;
  const v = ay / m;
  return Math.sqrt(u * u + v * v) * m;
}

/**
 * The share by which two squared distances must differ for their hypots to be known to differ
 * the same way: the root of a sum of squares and hypot each come within a few units in the last
 * place (about 1e-16) of the true length, so a square smaller by a billionth has the smaller
 * hypot. Holds while the squares neither underflow nor overflow: for lengths from 1e-100 to 1e100.
 */
const CLEARLY = 1e-9;
const SAFE_MIN = 1e-100;
const SAFE_MAX = 1e100;

export const len = (a: Vec) => hypot(a.x, a.y);
export const dist = (a: Vec, b: Vec) => hypot(a.x - b.x, a.y - b.y);
export const unit = (a: Vec): Vec => {
  const l = len(a);
  return l > 0 ? { x: a.x / l, y: a.y / l } : { x: 0, y: 0 };
};
export const rotate = (a: Vec, angle: number): Vec => {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return { x: a.x * c - a.y * s, y: a.x * s + a.y * c };
};

export function pathLength(points: readonly Vec[]): number {
  let total = 0;
  for (let i = 1; i < points.length; i++) total += dist(points[i - 1], points[i]);
  return total;
}

export type Box = { minX: number; minY: number; maxX: number; maxY: number };

export function bounds(points: readonly Vec[]): Box {
  const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const p of points) {
    box.minX = Math.min(box.minX, p.x);
    box.minY = Math.min(box.minY, p.y);
    box.maxX = Math.max(box.maxX, p.x);
    box.maxY = Math.max(box.maxY, p.y);
  }
  return box;
}

export const diagonal = (box: Box) => hypot(box.maxX - box.minX, box.maxY - box.minY);

export function distanceToSegment(p: Vec, a: Vec, b: Vec): number {
  // Written out without vectors: this runs for every point against every side.
  const abx = b.x - a.x;
  const aby = b.y - a.y;
  const l2 = abx * abx + aby * aby;
  if (l2 === 0) return hypot(p.x - a.x, p.y - a.y);
  const t = Math.max(0, Math.min(1, ((p.x - a.x) * abx + (p.y - a.y) * aby) / l2));
  return hypot(p.x - (a.x + abx * t), p.y - (a.y + aby * t));
}

/** Distance from p to the closed polygon's outline. */
export function distanceToPolygon(p: Vec, vertices: readonly Vec[]): number {
  let best = Infinity;
  for (let i = 0; i < vertices.length; i++) best = Math.min(best, distanceToSegment(p, vertices[i], vertices[(i + 1) % vertices.length]));
  return best;
}

/** For each point, its distance to the closed polygon's outline and the side it is nearest (the first, on a tie). */
export function nearestSides(points: readonly Vec[], vertices: readonly Vec[]): { distance: Float64Array; side: Int32Array } {
  const distance = new Float64Array(points.length);
  const side = new Int32Array(points.length);
  // distanceToSegment against every side, each side's own terms worked out once.
  const m = vertices.length;
  const ax = new Float64Array(m);
  const ay = new Float64Array(m);
  const abx = new Float64Array(m);
  const aby = new Float64Array(m);
  const l2 = new Float64Array(m);
  for (let i = 0; i < m; i++) {
    const a = vertices[i];
    const b = vertices[(i + 1) % m];
    ax[i] = a.x;
    ay[i] = a.y;
    abx[i] = b.x - a.x;
    aby[i] = b.y - a.y;
    l2[i] = abx[i] * abx[i] + aby[i] * aby[i];
  }
  // Each side's offset is squared first; hypot is taken only for the sides within a hair of the
  // least square, since no other side can be (or tie with) the nearest (see CLEARLY).
  const dxs = new Float64Array(m);
  const dys = new Float64Array(m);
  const squares = new Float64Array(m);
  for (let j = 0; j < points.length; j++) {
    const px = points[j].x;
    const py = points[j].y;
    let least = Infinity;
    for (let i = 0; i < m; i++) {
      let dx = px - ax[i];
      let dy = py - ay[i];
      if (l2[i] !== 0) {
        const t = Math.max(0, Math.min(1, (dx * abx[i] + dy * aby[i]) / l2[i]));
        dx = px - (ax[i] + abx[i] * t);
        dy = py - (ay[i] + aby[i] * t);
      }
      const q = dx * dx + dy * dy;
      dxs[i] = dx;
      dys[i] = dy;
      squares[i] = q;
      if (q < least) least = q;
    }
    const every = !(least >= SAFE_MIN * SAFE_MIN && least <= SAFE_MAX * SAFE_MAX);
    const within = least * (1 + CLEARLY);
    let best = Infinity;
    let nearest = 0;
    for (let i = 0; i < m; i++) {
      if (!every && !(squares[i] <= within)) continue;
      const d = hypot(dxs[i], dys[i]);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    distance[j] = best;
    side[j] = nearest;
  }
  return { distance, side };
}

export function meanDistanceToPolygon(points: readonly Vec[], vertices: readonly Vec[]): number {
  const { distance } = nearestSides(points, vertices);
  let total = 0;
  for (let j = 0; j < distance.length; j++) total += distance[j];
  return total / points.length;
}

/** Twice the signed area: positive when the vertices turn clockwise on screen (y down). */
export function signedArea2(vertices: readonly Vec[]): number {
  let total = 0;
  for (let i = 0; i < vertices.length; i++) total += cross(vertices[i], vertices[(i + 1) % vertices.length]);
  return total;
}

/** The convex hull, in the order of the monotone chain (clockwise on screen). */
export function convexHull(points: readonly Vec[]): Vec[] {
  const n = points.length;
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    xs[i] = points[i].x;
    ys[i] = points[i].y;
  }
  const order = sortedByXY(xs, ys);
  if (n < 3) return Array.from(order, (i) => points[i]);
  const turn = (o: number, a: number, b: number) => (xs[a] - xs[o]) * (ys[b] - ys[o]) - (ys[a] - ys[o]) * (xs[b] - xs[o]);
  const chain = new Int32Array(2 * n);
  let size = 0;
  // The lower chain, then the upper one walked back; each drops its last point, the other's first.
  for (let k = 0; k < n; k++) {
    const p = order[k];
    while (size >= 2 && turn(chain[size - 2], chain[size - 1], p) <= 0) size--;
    chain[size++] = p;
  }
  const lower = size - 1;
  const base = size;
  for (let k = n - 1; k >= 0; k--) {
    const p = order[k];
    while (size - base >= 2 && turn(chain[size - 2], chain[size - 1], p) <= 0) size--;
    chain[size++] = p;
  }
  const hull: Vec[] = [];
  for (let k = 0; k < lower; k++) hull.push(points[chain[k]]);
  for (let k = base; k < size - 1; k++) hull.push(points[chain[k]]);
  return hull;
}

/**
 * The indices of the points in order of x, then y, equal points in their first order: the
 * permutation a stable sort by (a.x - b.x || a.y - b.y) gives, here a merge sort over typed
 * arrays, several times faster than sorting the points with that comparator.
 */
function sortedByXY(xs: Float64Array, ys: Float64Array): Int32Array {
  const n = xs.length;
  const less = (i: number, j: number) => xs[i] < xs[j] || (xs[i] === xs[j] && ys[i] < ys[j]);
  let from = new Int32Array(n);
  let to = new Int32Array(n);
  const RUN = 16;
  for (let lo = 0; lo < n; lo += RUN) {
    const hi = Math.min(n, lo + RUN);
    for (let i = lo; i < hi; i++) {
      let j = i - 1;
      while (j >= lo && less(i, from[j])) {
        from[j + 1] = from[j];
        j--;
      }
      from[j + 1] = i;
    }
  }
  for (let width = RUN; width < n; width *= 2) {
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(n, lo + width);
      const hi = Math.min(n, lo + 2 * width);
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    [from, to] = [to, from];
  }
  return from;
}

export function perimeter(vertices: readonly Vec[]): number {
  return pathLength(vertices) + (vertices.length > 1 ? dist(vertices[vertices.length - 1], vertices[0]) : 0);
}

/**
 * Drops, one at a time, the vertex of a closed polygon nearest to the segment joining its
 * neighbours, while that distance is at most `tolerance` and more than `keep` vertices remain.
 */
export function simplifyClosed(vertices: readonly Vec[], tolerance: number, keep = 3): Vec[] {
  const n = vertices.length;
  if (n <= keep) return [...vertices];
  // A ring of the vertices still there; only the neighbours of a removed vertex change distance.
  const prev = Array.from({ length: n }, (_, i) => (i - 1 + n) % n);
  const next = Array.from({ length: n }, (_, i) => (i + 1) % n);
  const alive = new Uint8Array(n).fill(1);
  const distance = new Float64Array(n);
  const measure = (i: number) => (distance[i] = distanceToSegment(vertices[i], vertices[prev[i]], vertices[next[i]]));
  for (let i = 0; i < n; i++) measure(i);
  // The live vertices in a binary heap, nearest first and the lower index first on a tie: its top
  // is the vertex a scan in index order for the least distance would find.
  const heap = new Int32Array(n);
  const place = new Int32Array(n);
  const before = (i: number, j: number) => distance[i] < distance[j] || (distance[i] === distance[j] && i < j);
  const put = (at: number, v: number) => {
    heap[at] = v;
    place[v] = at;
  };
  let size = n;
  const up = (at: number) => {
    const v = heap[at];
    while (at > 0) {
      const parent = (at - 1) >> 1;
      if (!before(v, heap[parent])) break;
      put(at, heap[parent]);
      at = parent;
    }
    put(at, v);
  };
  const down = (at: number) => {
    const v = heap[at];
    for (;;) {
      let child = 2 * at + 1;
      if (child >= size) break;
      if (child + 1 < size && before(heap[child + 1], heap[child])) child++;
      if (!before(heap[child], v)) break;
      put(at, heap[child]);
      at = child;
    }
    put(at, v);
  };
  const moved = (v: number) => {
    up(place[v]);
    down(place[v]);
  };
  for (let i = 0; i < n; i++) put(i, i);
  for (let at = (n >> 1) - 1; at >= 0; at--) down(at);
  for (let count = n; count > keep; count--) {
    const best = heap[0];
    if (distance[best] > tolerance) break;
    alive[best] = 0;
    size--;
    if (size > 0) {
      put(0, heap[size]);
      down(0);
    }
    next[prev[best]] = next[best];
    prev[next[best]] = prev[best];
    measure(prev[best]);
    moved(prev[best]);
    measure(next[best]);
    moved(next[best]);
  }
  return vertices.filter((_, i) => alive[i]);
}

/** Douglas-Peucker simplification of an open path. */
export function simplifyPath(points: readonly Vec[], tolerance: number): Vec[] {
  return pathSplits(points, tolerance)(tolerance);
}

/**
 * Douglas-Peucker for several tolerances of one path, the path walked once. Each span splits at
 * its farthest point (the first, on a tie), whatever the tolerance, and only when that point lies
 * further than the tolerance; so the splits for `least` hold those for any larger tolerance,
 * each kept while its distance is over it. The returned function gives what simplifyPath gives
 * for a tolerance of at least `least`.
 */
export function pathSplits(points: readonly Vec[], least: number): (tolerance: number) => Vec[] {
  const n = points.length;
  if (n < 3) return () => [...points];
  // The split tree: node k splits at index[k], farthest far[k] away, into spans below[k] and above[k].
  const index: number[] = [];
  const far: number[] = [];
  const below: number[] = [];
  const above: number[] = [];
  const split = (from: number, to: number): number => {
    const a = points[from];
    const b = points[to];
    const abx = b.x - a.x;
    const aby = b.y - a.y;
    const l2 = abx * abx + aby * aby;
    let at = -1;
    let most = least;
    for (let i = from + 1; i < to; i++) {
      // distanceToSegment, with the span's own terms worked out once.
      const p = points[i];
      let dx = p.x - a.x;
      let dy = p.y - a.y;
      if (l2 !== 0) {
        const t = Math.max(0, Math.min(1, (dx * abx + dy * aby) / l2));
        dx = p.x - (a.x + abx * t);
        dy = p.y - (a.y + aby * t);
      }
      // A point clearly nearer than the farthest so far needs no hypot (see CLEARLY).
      if (most >= SAFE_MIN && most <= SAFE_MAX && dx * dx + dy * dy < most * most * (1 - CLEARLY)) continue;
      const d = hypot(dx, dy);
      if (d > most) {
        most = d;
        at = i;
      }
    }
    if (at < 0) return -1;
    const k = index.length;
    index.push(at);
    far.push(most);
    below.push(-1);
    above.push(-1);
    return k;
  };
  const root = split(0, n - 1);
  const spans: Array<[number, number, number]> = root < 0 ? [] : [[root, 0, n - 1]];
  while (spans.length) {
    const [k, from, to] = spans.pop()!;
    below[k] = split(from, index[k]);
    above[k] = split(index[k], to);
    if (below[k] >= 0) spans.push([below[k], from, index[k]]);
    if (above[k] >= 0) spans.push([above[k], index[k], to]);
  }
  return (tolerance: number) => {
    const keep = new Uint8Array(n);
    keep[0] = keep[n - 1] = 1;
    const stack = root >= 0 ? [root] : [];
    while (stack.length) {
      const k = stack.pop()!;
      if (!(far[k] > tolerance)) continue;
      keep[index[k]] = 1;
      if (below[k] >= 0) stack.push(below[k]);
      if (above[k] >= 0) stack.push(above[k]);
    }
    return points.filter((_, i) => keep[i]);
  };
}

/** The cosine of the corner at each vertex of a closed polygon (between the two neighbours). */
export function cornerCosines(vertices: readonly Vec[]): number[] {
  return vertices.map((v, i) => {
    const prev = vertices[(i - 1 + vertices.length) % vertices.length];
    const next = vertices[(i + 1) % vertices.length];
    return dot(unit(sub(prev, v)), unit(sub(next, v)));
  });
}

export function centroid(points: readonly Vec[]): Vec {
  let x = 0;
  let y = 0;
  for (const p of points) {
    x += p.x;
    y += p.y;
  }
  return { x: x / points.length, y: y / points.length };
}

export function mean(values: readonly number[]): number {
  return values.reduce((a, b) => a + b, 0) / values.length;
}

/** Coefficient of variation: standard deviation over mean. */
export function variation(values: readonly number[]): number {
  const m = mean(values);
  if (m === 0) return Infinity;
  return Math.sqrt(mean(values.map((v) => (v - m) ** 2))) / m;
}

/** The value at share q of the way up the sorted values (the sort's element at floor(q·n)). */
export function percentile(values: ArrayLike<number>, q: number): number {
  const work = Float64Array.from(values);
  const k = Math.min(work.length - 1, Math.floor(q * work.length));
  // Only one number can stand at the k-th place, so selecting it gives what sorting would; a NaN,
  // which has no place, sends the values to the typed array's sort (NaN last).
  if (work.some((v) => v !== v)) return work.sort()[k];
  return select(work, k);
}

/** The k-th smallest of the values, found by partitioning them in place (Hoare's selection). */
function select(a: Float64Array, k: number): number {
  let lo = 0;
  let hi = a.length - 1;
  while (lo < hi) {
    const pivot = a[(lo + hi) >> 1];
    let i = lo;
    let j = hi;
    while (i <= j) {
      while (a[i] < pivot) i++;
      while (a[j] > pivot) j--;
      if (i <= j) {
        const t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    }
    if (k <= j) hi = j;
    else if (k >= i) lo = i;
    else return a[k];
  }
  return a[k];
}

export function segmentsCross(a: Vec, b: Vec, c: Vec, d: Vec): boolean {
  const d1 = cross(sub(b, a), sub(c, a));
  const d2 = cross(sub(b, a), sub(d, a));
  const d3 = cross(sub(d, c), sub(a, c));
  const d4 = cross(sub(d, c), sub(b, c));
  return d1 * d2 < 0 && d3 * d4 < 0;
}
