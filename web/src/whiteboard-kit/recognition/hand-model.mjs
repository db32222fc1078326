// Strokes as a hand makes them, for the recogniser's people-like corpus: each stroke is a chain of
// overlapping submovements with lognormal speed profiles (the pen speeds up and slows down on
// every side, and slows into each corner as the next movement takes over), each along a slight
// arc, aimed at targets the hand misses a little, overshooting corners and the close, with
// tremor, pen-down and lift-off hooks, sampled at the digitiser's or the mouse's rate; an ellipse
// is one rhythmic movement instead, its two axes swinging a quarter period apart. The mouse
// corpus draws every outline with a mouse instead: corners rounded by arcs, closes a little past
// the start or short of it, a slow wobble, 125 Hz events on whole pixels.
//
// `node src/whiteboard-kit/recognition/hand-model.mjs` writes fixtures/hand/*.json.gz once, and
// with `mouse` after it fixtures/mouse-hand/*.json.gz; the fixtures, not this file, are what the
// tests read, so the corpora stay as they were generated.
import { mkdirSync, writeFileSync } from "node:fs";
import { gzipSync } from "node:zlib";

/** A small seeded generator (mulberry32). */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function gaussian(next) {
  const u = Math.max(1e-12, next());
  return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * next());
}

// The standard normal distribution function (Abramowitz and Stegun 7.1.26).
function phi(z) {
  const t = 1 / (1 + 0.3275911 * (Math.abs(z) / Math.SQRT2));
  const y = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-(z * z) / 2);
  return z >= 0 ? (1 + y) / 2 : (1 - y) / 2;
}

export const SPEEDS = {
  // Seconds per 150 px side, share of a movement done when the next begins, aim error (share of
  // the size), overshoot (mean, spread), side bow (radians: spread), tremor (px).
  slow: { side: 0.62, handover: [0.93, 1.0], aim: 0.012, overshoot: [0.01, 0.02], bow: 0.07, tremor: 0.35 },
  medium: { side: 0.34, handover: [0.85, 0.97], aim: 0.018, overshoot: [0.03, 0.03], bow: 0.1, tremor: 0.3 },
  fast: { side: 0.2, handover: [0.72, 0.9], aim: 0.025, overshoot: [0.05, 0.03], bow: 0.13, tremor: 0.25 },
};

const SIGMA_SPREAD = 2.33; // the 1 % and 99 % points of a lognormal

/**
 * One submovement: displacement `d` along an arc that turns by `bow`, lasting about `duration`
 * seconds from `onset`.
 */
function submovement(d, bow, duration, onset, sigma) {
  const length = Math.hypot(d.x, d.y);
  const sinc = Math.abs(bow) < 1e-6 ? 1 : Math.sin(bow / 2) / (bow / 2);
  const arc = length / sinc;
  const heading = Math.atan2(d.y, d.x) - bow / 2;
  const mu = Math.log(duration / (Math.exp(SIGMA_SPREAD * sigma) - Math.exp(-SIGMA_SPREAD * sigma)));
  const t0 = onset - Math.exp(mu - SIGMA_SPREAD * sigma);
  const progress = (t) => (t <= t0 ? 0 : phi((Math.log(t - t0) - mu) / sigma));
  const at = (s) =>
    Math.abs(bow) < 1e-6
      ? { x: arc * s * Math.cos(heading), y: arc * s * Math.sin(heading) }
      : { x: (arc / bow) * (Math.sin(heading + bow * s) - Math.sin(heading)), y: (arc / bow) * (Math.cos(heading) - Math.cos(heading + bow * s)) };
  return { progress, at, onset, end: onset + duration, duration };
}

/**
 * Moves through the targets (the first is where the pen lands) and samples the pen. `bows` per
 * movement, `handovers` per corner (share done when the next starts), `durations` per movement.
 */
function perform(targets, plan, next, device) {
  const sigma = 0.22 + 0.08 * next();
  const moves = [];
  let onset = 0;
  for (let i = 1; i < targets.length; i++) {
    const d = { x: targets[i].x - targets[i - 1].x, y: targets[i].y - targets[i - 1].y };
    const m = submovement(d, plan.bows[i - 1], plan.durations[i - 1], onset, sigma);
    moves.push(m);
    // The next movement starts when this one has done its handover share.
    const share = plan.handovers[i - 1] ?? 1;
    let lo = m.onset;
    let hi = m.end;
    for (let k = 0; k < 40; k++) {
      const mid = (lo + hi) / 2;
      if (m.progress(mid) < share) lo = mid;
      else hi = mid;
    }
    onset = hi;
  }
  const end = Math.max(...moves.map((m) => m.end));
  const at = (t) => {
    let x = targets[0].x;
    let y = targets[0].y;
    for (const m of moves) {
      const p = m.at(m.progress(t));
      x += p.x;
      y += p.y;
    }
    return { x, y };
  };
  return sample(at, end, plan, next, device);
}

/** Samples the pen along `at(t)` for `end` seconds at the device's rate, with the plan's tremor. */
function sample(at, end, plan, next, device) {
  const rate = device === "mouse" ? 125 : next() < 0.5 ? 240 : 133;
  const tremorHz = plan.tremorHz ?? 8 + 4 * next();
  const tremorPhase = [next() * 6.3, next() * 6.3];
  const out = [];
  for (let t = 0; t <= end; t += (1 / rate) * (0.9 + 0.2 * next())) {
    let { x, y } = at(t);
    x += plan.tremor * Math.sin(2 * Math.PI * tremorHz * t + tremorPhase[0]) + 0.12 * gaussian(next);
    y += plan.tremor * Math.sin(2 * Math.PI * tremorHz * 1.07 * t + tremorPhase[1]) + 0.12 * gaussian(next);
    out.push(device === "mouse" ? [Math.round(x), Math.round(y)] : [Math.round(x * 8) / 8, Math.round(y * 8) / 8]);
  }
  // A mouse reports only where it moved.
  return out.filter((p, i) => i === 0 || p[0] !== out[i - 1][0] || p[1] !== out[i - 1][1]);
}

const lerp = (a, b, t) => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
const span = (next, [lo, hi]) => lo + (hi - lo) * next();
const dist = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

/**
 * A path through the intended corners (closed: back to the first), as a hand aims at them: each
 * aim off by the speed's error, each corner overshot along the side, long sides now and then
 * bent mid-way by a correction, a pen-down hook first and a lift-off flick last.
 */
function drawPath(corners, { closed, speed, size, next, device, curve = null, closeRun = 0, wobble = null }) {
  const s = SPEEDS[speed];
  const aim = () => ({ x: gaussian(next) * s.aim * size, y: gaussian(next) * s.aim * size });
  const ring = closed ? [...corners, corners[0]] : [...corners];
  const targets = [];
  const bows = [];
  const handovers = [];
  const durations = [];
  const time = (length) => s.side * Math.pow(Math.max(length, 4) / 150, 0.45) * Math.exp(0.15 * gaussian(next));
  // Pen-down hook: a short flick before the stroke proper.
  const landing = ring[0];
  if (next() < 0.35) {
    const a = next() * 2 * Math.PI;
    const r = 1 + 2.5 * next();
    targets.push({ x: landing.x + r * Math.cos(a), y: landing.y + r * Math.sin(a) });
    bows.push(0);
    handovers.push(0.6);
    durations.push(0.03 + 0.03 * next());
  }
  targets.push({ ...landing });
  let previous = landing;
  for (let i = 1; i < ring.length; i++) {
    const from = ring[i - 1];
    const to = ring[i];
    const side = dist(from, to);
    const miss = aim();
    const last = i === ring.length - 1;
    // Overshoot along the side's direction (at the close, how far the hand runs on).
    const over = last && closed ? closeRun : Math.max(-0.04, s.overshoot[0] + s.overshoot[1] * gaussian(next));
    const dir = { x: (to.x - from.x) / side, y: (to.y - from.y) / side };
    const reach = (last && closed) || curve ? 0 : over * side;
    const target = { x: to.x + dir.x * reach + (last && closed ? 0.6 * miss.x : miss.x), y: to.y + dir.y * reach + (last && closed ? 0.6 * miss.y : miss.y) };
    const bow = (curve ? curve[i - 1] : 0) + s.bow * gaussian(next) + (curve ? 0 : 0.04);
    // A long side is now and then drawn in two, the hand correcting its course half way.
    if (!curve && side > 0.35 * size && next() < (speed === "fast" ? 0.12 : 0.22)) {
      const t = 0.35 + 0.3 * next();
      const mid = lerp(previous, target, t);
      const off = gaussian(next) * 0.025 * side;
      targets.push({ x: mid.x - dir.y * off, y: mid.y + dir.x * off });
      bows.push(bow * t);
      handovers.push(span(next, [0.55, 0.8]));
      durations.push(time(side * t));
      targets.push(target);
      bows.push(bow * (1 - t));
      durations.push(time(side * (1 - t)));
    } else {
      targets.push(target);
      bows.push(bow);
      durations.push(time(side));
    }
    handovers.push(curve ? span(next, [0.35, 0.6]) : span(next, s.handover));
    previous = target;
    if (last && closed && closeRun > 0 && !curve) {
      // Running on past the start along the first side.
      const first = { x: ring[1].x - ring[0].x, y: ring[1].y - ring[0].y };
      const l = Math.hypot(first.x, first.y);
      targets.push({ x: target.x + (first.x / l) * closeRun * l, y: target.y + (first.y / l) * closeRun * l });
      bows.push(0);
      durations.push(time(closeRun * l));
      handovers.push(1);
    }
  }
  // Lift-off flick.
  if (next() < 0.3) {
    const end = targets[targets.length - 1];
    const a = next() * 2 * Math.PI;
    const r = 1 + 3 * next();
    targets.push({ x: end.x + r * Math.cos(a), y: end.y + r * Math.sin(a) });
    bows.push(0);
    durations.push(0.03 + 0.03 * next());
    handovers[handovers.length - 1] = 0.7;
  }
  const tremor = s.tremor * (0.5 + next());
  return perform(targets, { bows, handovers, durations, ...(wobble ? wobble(next, size) : { tremor }) }, next, device);
}

/** A mouse hand's slow wobble: a drift of a pixel or so (more on a large shape) at 1.5–3.5 Hz. */
const slowWobble = (next, size) => ({ tremor: Math.max(0.6, 0.004 * size) * (0.5 + next()), tremorHz: 1.5 + 2 * next() });

/**
 * Where a mouse closes an outline, as a share of it: on or past the start by up to 8 %, or 3–4 %
 * short of it.
 */
const mouseClose = (next) => (next() < 0.65 ? 0.08 * next() : -(0.03 + 0.01 * next()));

/**
 * A closed outline as a mouse draws it: the corners (as aimed, each a little off) rounded by arcs
 * that cut `rounding` (a share of the shorter side) off either side, the pen going down mid-side,
 * each side a slight arc, the hand slowing through the corners, running on past the start or
 * stopping short of it by `close` of the outline, with a slow wobble.
 */
function mouseOutline(corners, { speed, size, next, device, rounding, close }) {
  const s = SPEEDS[speed];
  const n = corners.length;
  const aimed = corners.map((c) => ({ x: c.x + 0.5 * gaussian(next) * s.aim * size, y: c.y + 0.5 * gaussian(next) * s.aim * size }));
  const side = (i) => dist(aimed[i % n], aimed[(i + 1) % n]);
  const dir = (i) => ({ x: (aimed[(i + 1) % n].x - aimed[i % n].x) / side(i), y: (aimed[(i + 1) % n].y - aimed[i % n].y) / side(i) });
  const cut = aimed.map((_, i) => Math.max(0.03, rounding + 0.02 * gaussian(next)) * Math.min(side(i), side(i + n - 1)));
  // The pieces once round: from mid-side 0, each side then the arc round the next corner.
  const from = lerp(aimed[0], aimed[1], 0.3 + 0.4 * next());
  const pieces = [];
  let at = from;
  for (let k = 1; k <= n; k++) {
    const corner = aimed[k % n];
    const din = dir(k - 1);
    const dout = dir(k);
    const enter = { x: corner.x - din.x * cut[k % n], y: corner.y - din.y * cut[k % n] };
    const leave = { x: corner.x + dout.x * cut[k % n], y: corner.y + dout.y * cut[k % n] };
    pieces.push({ from: at, to: enter, bow: s.bow * gaussian(next) * 0.5, corner: false });
    let turn = Math.atan2(dout.y, dout.x) - Math.atan2(din.y, din.x);
    while (turn > Math.PI) turn -= 2 * Math.PI;
    while (turn < -Math.PI) turn += 2 * Math.PI;
    pieces.push({ from: enter, to: leave, bow: turn, corner: true });
    at = leave;
  }
  pieces.push({ from: at, to: from, bow: s.bow * gaussian(next) * 0.5, corner: false });
  const arcLength = (p) => {
    const d = dist(p.from, p.to);
    return Math.abs(p.bow) < 1e-6 ? d : d / (Math.sin(p.bow / 2) / (p.bow / 2));
  };
  const round = pieces.reduce((a, p) => a + arcLength(p), 0);
  // Walk the pieces (on round again past the start) until the outline's share is drawn.
  let left = round * (1 + close);
  const targets = [from];
  const bows = [];
  const durations = [];
  const handovers = [];
  const time = (length, corner) => s.side * Math.pow(Math.max(length, 4) / 150, 0.45) * Math.exp(0.15 * gaussian(next)) * (corner ? 0.8 : 1);
  for (let k = 0; left > 1e-9; k++) {
    const p = pieces[k % pieces.length];
    const length = arcLength(p);
    const u = Math.min(1, left / length);
    left -= length * u;
    let to = p.to;
    if (u < 1) {
      // Where the piece is after u of its length (an arc of turn `bow` from `from` to `to`).
      const d = { x: p.to.x - p.from.x, y: p.to.y - p.from.y };
      const heading = Math.atan2(d.y, d.x) - p.bow / 2;
      to =
        Math.abs(p.bow) < 1e-6
          ? lerp(p.from, p.to, u)
          : { x: p.from.x + (length / p.bow) * (Math.sin(heading + p.bow * u) - Math.sin(heading)), y: p.from.y + (length / p.bow) * (Math.cos(heading) - Math.cos(heading + p.bow * u)) };
    }
    targets.push(to);
    bows.push(p.bow * u);
    durations.push(time(length * u, p.corner));
    handovers.push(span(next, speed === "slow" ? [0.95, 1] : speed === "medium" ? [0.9, 0.98] : [0.82, 0.95]));
  }
  return perform(targets, { bows, handovers, durations, ...slowWobble(next, size) }, next, device);
}

/** Points round an ellipse (centre c, half axes a, b, turned by r) from angle `start`, `turns` round. */
function ellipseTargets(c, a, b, r, start, turns, pieces, direction, next, size, speed) {
  const s = SPEEDS[speed];
  const count = Math.max(2, Math.round(pieces * turns));
  const points = [];
  const bows = [];
  const tangent = (t) => Math.atan2(b * Math.cos(t) * direction, -a * Math.sin(t) * direction);
  const point = (t) => ({ x: c.x + a * Math.cos(t) * Math.cos(r) - b * Math.sin(t) * Math.sin(r), y: c.y + a * Math.cos(t) * Math.sin(r) + b * Math.sin(t) * Math.cos(r) });
  for (let k = 0; k <= count; k++) {
    const t = start + direction * ((2 * Math.PI * turns * k) / count + (k > 0 && k < count ? 0.1 * gaussian(next) : 0));
    const p = point(t);
    // The hand's radius drifts as it goes round.
    const wander = k === 0 ? 0 : gaussian(next) * s.aim * size * 0.8;
    points.push({ x: p.x + wander * Math.cos(t), y: p.y + wander * Math.sin(t) });
    if (k > 0) {
      const t0 = start + direction * ((2 * Math.PI * turns * (k - 1)) / count);
      let turn = tangent(t) - tangent(t0);
      while (turn > Math.PI) turn -= 2 * Math.PI;
      while (turn < -Math.PI) turn += 2 * Math.PI;
      bows.push(turn);
    }
  }
  return { points, bows };
}

const rotateAll = (points, angle, about) =>
  points.map((p) => ({ x: about.x + (p.x - about.x) * Math.cos(angle) - (p.y - about.y) * Math.sin(angle), y: about.y + (p.x - about.x) * Math.sin(angle) + (p.y - about.y) * Math.cos(angle) }));

const degrees = (d) => (d * Math.PI) / 180;

/** Scales the outline so its larger extent is `size`, centred on (size, size). */
function fit(points, size) {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const w = Math.max(...xs) - Math.min(...xs);
  const h = Math.max(...ys) - Math.min(...ys);
  const k = size / Math.max(w, h);
  const cx = (Math.max(...xs) + Math.min(...xs)) / 2;
  const cy = (Math.max(...ys) + Math.min(...ys)) / 2;
  return points.map((p) => ({ x: size + (p.x - cx) * k, y: size + (p.y - cy) * k }));
}

const regular = (n, start) => Array.from({ length: n }, (_, i) => ({ x: Math.cos(start + (2 * Math.PI * i) / n), y: Math.sin(start + (2 * Math.PI * i) / n) }));

/** Corners start at a random one (or the usual one), drawn either way round. */
function order(corners, next, usual = 0) {
  const start = next() < 0.6 ? usual : Math.floor(next() * corners.length);
  const turned = [...corners.slice(start), ...corners.slice(0, start)];
  return next() < 0.5 ? turned : [turned[0], ...turned.slice(1).reverse()];
}

/** Where the hand closes a polygon: mostly on the start, now and then a little past it. */
const polygonRun = (next) => (next() < 0.35 ? 0.03 + 0.1 * next() : 0);

function polygon(outline, { speed, size, next, device, usual = 0, tilt = 4, mouse = null }) {
  const corners = order(fit(rotateAll(outline, degrees(tilt * gaussian(next)), { x: 0, y: 0 }), size), next, usual);
  if (mouse) return mouseOutline(corners, { speed, size, next, device, rounding: mouse.rounding, close: mouseClose(next) });
  return drawPath(corners, { closed: true, speed, size, next, device, closeRun: polygonRun(next) });
}

/** The shapes, each with how it is laid out by a hand; the pen's own noise comes from drawPath. */
export const SHAPES = {
  line: (o) => {
    const a = o.next() * Math.PI;
    const half = { x: (Math.cos(a) * o.size) / 2, y: (Math.sin(a) * o.size) / 2 };
    return drawPath([{ x: o.size - half.x, y: o.size - half.y }, { x: o.size + half.x, y: o.size + half.y }], { ...o, closed: false, wobble: o.mouse ? slowWobble : null });
  },
  circle: (o) => round(o, 1 + 0.08 * o.next()),
  ellipse: (o) => ellipse(o, 1.5 + 0.8 * o.next()),
  triangle: (o) => {
    // Apex angle 40–70°, or a near-equilateral one with no angle over 72°.
    const apex = degrees(40 + 30 * o.next());
    const h = 0.5 / Math.tan(apex / 2);
    return polygon([{ x: 0, y: -h }, { x: 0.5, y: 0 }, { x: -0.5, y: 0 }], { ...o, usual: 0 });
  },
  "right-triangle": (o) => {
    const legs = 0.6 + o.next();
    const flip = [1, -1][Math.floor(o.next() * 2)];
    return polygon([{ x: 0, y: 0 }, { x: 0, y: 1 }, { x: flip * legs, y: 1 }], { ...o });
  },
  rectangle: (o) => {
    const aspect = 1.35 + 0.85 * o.next();
    const [w, h] = o.next() < 0.75 ? [aspect, 1] : [1, aspect];
    return polygon([{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }], o);
  },
  square: (o) => polygon([{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }], o),
  diamond: (o) => {
    const ratio = 0.45 + 0.2 * o.next();
    const [w, h] = o.next() < 0.7 ? [ratio, 1] : [1, ratio];
    return polygon([{ x: 0, y: -h }, { x: w, y: 0 }, { x: 0, y: h }, { x: -w, y: 0 }], o);
  },
  trapezoid: (o) => {
    const top = 0.4 + 0.25 * o.next();
    const angle = degrees(50 + 18 * o.next());
    const h = ((1 - top) / 2) * Math.tan(angle);
    return polygon([{ x: -top / 2, y: 0 }, { x: top / 2, y: 0 }, { x: 0.5, y: h }, { x: -0.5, y: h }], o);
  },
  "right-trapezoid": (o) => {
    const top = 0.45 + 0.25 * o.next();
    const angle = degrees(50 + 18 * o.next());
    const h = (1 - top) * Math.tan(angle);
    return polygon([{ x: 0, y: 0 }, { x: top, y: 0 }, { x: 1, y: h }, { x: 0, y: h }], o);
  },
  pentagon: (o) => polygon(regular(5, -Math.PI / 2), o),
  hexagon: (o) => polygon(regular(6, o.next() < 0.5 ? 0 : Math.PI / 6), o),
  octagon: (o) => polygon(regular(8, Math.PI / 8), o),
  star: (o) => {
    const tips = regular(5, -Math.PI / 2);
    const path = [tips[0], tips[2], tips[4], tips[1], tips[3]];
    return polygon(path, { ...o, tilt: 5 });
  },
};

function round(o, aspect) {
  const { next, size, speed } = o;
  const a = size / 2;
  const b = a / aspect;
  const tall = next() < 0.3;
  const r = (tall ? Math.PI / 2 : 0) + degrees(5 * gaussian(next));
  const direction = next() < 0.7 ? -1 : 1;
  const start = -Math.PI / 2 + degrees(60 * gaussian(next));
  // Mostly closed on the start or near it; a fair share runs on, some by up to half a turn.
  const u = next();
  const turns = o.mouse ? 1 + mouseClose(next) : u < 0.7 ? 1 + 0.025 * gaussian(next) : u < 0.9 ? 1.03 + 0.12 * next() : 1.15 + 0.32 * next();
  const pieces = 3 + Math.floor(3 * next());
  const { points, bows } = ellipseTargets({ x: size, y: size }, a, b, r, start, o.mouse ? turns : Math.max(0.97, turns), pieces, direction, next, size, speed);
  return drawPath(points, { closed: false, speed, size, next, device: o.device, curve: bows, wobble: o.mouse ? slowWobble : null });
}

/**
 * An ellipse as a hand draws one: not a few aimed arcs, as a circle's are (overlapping arcs round
 * an elongated outline off until it is nearly a circle), but one rhythmic movement, the two axes
 * swinging a quarter period apart, so the pen slows where the outline bends most and speeds along
 * its flatter sides. The rhythm gathers from rest and dies away, and wavers; each axis's swing,
 * the centre and the tilt drift as the hand goes round, so the end misses the start a little.
 * Pen-down hook and lift-off flick as in drawPath. `aspect` is the long axis over the short.
 */
function ellipse(o, aspect) {
  const { next, size, speed } = o;
  const s = SPEEDS[speed];
  const a = size / 2;
  const b = a / aspect;
  const tall = next() < 0.3;
  const tilt = (tall ? Math.PI / 2 : 0) + degrees(5 * gaussian(next));
  const direction = next() < 0.7 ? -1 : 1;
  const start = -Math.PI / 2 + degrees(60 * gaussian(next));
  // Closed on the start or near it, as circles are; a fair share runs on, some by up to half a turn.
  const u = next();
  const turns = o.mouse ? 1 + mouseClose(next) : Math.max(0.97, u < 0.7 ? 1 + 0.025 * gaussian(next) : u < 0.9 ? 1.03 + 0.12 * next() : 1.15 + 0.32 * next());
  // A turn takes about as long as a circle's of the same size.
  const duration = 1.6 * s.side * Math.pow(size / 150, 0.45) * Math.exp(0.15 * gaussian(next)) * turns;
  // The rhythm's rate over the stroke: up from rest over the first 8-15 %, down over the last
  // 10-20 %, wavering by up to 8 %; its integral is how far round the pen has come.
  const rise = 0.08 + 0.07 * next();
  const fall = 0.1 + 0.1 * next();
  const waver = { depth: 0.08 * next(), cycles: 1 + 2 * next(), phase: next() * 2 * Math.PI };
  const steps = 400;
  const done = new Float64Array(steps + 1);
  for (let k = 1; k <= steps; k++) {
    const v = (k - 0.5) / steps;
    const edge = Math.max(0, Math.min(1, v / rise, (1 - v) / fall));
    done[k] = done[k - 1] + Math.sin((Math.PI / 2) * edge) ** 2 * (1 + waver.depth * Math.sin(2 * Math.PI * waver.cycles * v + waver.phase));
  }
  const round = (v) => {
    const x = Math.min(1, Math.max(0, v)) * steps;
    const k = Math.min(steps - 1, Math.floor(x));
    return (done[k] + (done[k + 1] - done[k]) * (x - k)) / done[steps];
  };
  // Each axis's swing wanders once or twice a turn, by as much as a circle's radius wanders from
  // one aim to the next; the centre drifts by an aim's miss, the tilt by a few degrees.
  const swing = () => ({ depth: 1.6 * s.aim * gaussian(next), cycles: 1 + next(), phase: next() * 2 * Math.PI });
  const swingA = swing();
  const swingB = swing();
  const drift = { x: gaussian(next) * s.aim * size, y: gaussian(next) * s.aim * size };
  const precession = degrees(4 * gaussian(next));
  const outline = (v) => {
    const phase = start + direction * 2 * Math.PI * turns * round(v);
    const along = a * (1 + swingA.depth * Math.sin(swingA.cycles * phase + swingA.phase)) * Math.cos(phase);
    const across = b * (1 + swingB.depth * Math.sin(swingB.cycles * phase + swingB.phase)) * Math.sin(phase);
    const r = tilt + precession * v;
    return { x: size + drift.x * v + along * Math.cos(r) - across * Math.sin(r), y: size + drift.y * v + along * Math.sin(r) + across * Math.cos(r) };
  };
  const sigma = 0.22 + 0.08 * next();
  const first = outline(0);
  // Pen-down hook: a short flick onto the outline before the rhythm starts.
  let onset = 0;
  let hook = null;
  if (next() < 0.35) {
    const angle = next() * 2 * Math.PI;
    const r = 1 + 2.5 * next();
    const flick = 0.03 + 0.03 * next();
    hook = { from: { x: first.x + r * Math.cos(angle), y: first.y + r * Math.sin(angle) }, move: submovement({ x: -r * Math.cos(angle), y: -r * Math.sin(angle) }, 0, flick, 0, sigma) };
    onset = 0.6 * flick;
  }
  let lift = null;
  if (next() < 0.3) {
    const angle = next() * 2 * Math.PI;
    const r = 1 + 3 * next();
    lift = submovement({ x: r * Math.cos(angle), y: r * Math.sin(angle) }, 0, 0.03 + 0.03 * next(), onset + 0.97 * duration, sigma);
  }
  const at = (t) => {
    const p = outline((t - onset) / duration);
    if (hook) {
      const h = hook.move.at(hook.move.progress(t));
      p.x += hook.from.x - first.x + h.x;
      p.y += hook.from.y - first.y + h.y;
    }
    if (lift) {
      const l = lift.at(lift.progress(t));
      p.x += l.x;
      p.y += l.y;
    }
    return p;
  };
  const end = Math.max(onset + duration, lift ? lift.end : 0);
  const tremor = o.mouse ? null : { tremor: s.tremor * (0.5 + next()) };
  return sample(at, end, tremor ?? slowWobble(next, size), next, o.device);
}

// ---- things that are not shapes -------------------------------------------------------------------

const open = (corners, o, bows) => drawPath(fit(corners, o.size), { ...o, closed: false, curve: bows ?? null, wobble: o.mouse ? slowWobble : null });

export const NON_SHAPES = {
  check: (o) => open([{ x: 0, y: 0.5 }, { x: 0.35, y: 1 }, { x: 1.1, y: -0.2 }], o),
  caret: (o) => open([{ x: 0, y: 1 }, { x: 0.5, y: 0 }, { x: 1, y: 1 }], o),
  cross: (o) => open([{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 1, y: 0 }, { x: 0, y: 1 }], o),
  bracket: (o) => open([{ x: 0.35, y: 0 }, { x: 0, y: 0 }, { x: 0, y: 1 }, { x: 0.35, y: 1 }], o),
  brace: (o) => open([{ x: 0.4, y: 0 }, { x: 0.2, y: 0.1 }, { x: 0.2, y: 0.4 }, { x: 0, y: 0.5 }, { x: 0.2, y: 0.6 }, { x: 0.2, y: 0.9 }, { x: 0.4, y: 1 }], o, [0.5, 0, -0.5, -0.5, 0, 0.5]),
  spiral: (o) => {
    const turns = 2 + o.next();
    const corners = [];
    const bows = [];
    for (let k = 0; k <= turns * 6; k++) {
      const t = (k / 6) * 2 * Math.PI;
      const r = 0.1 + t / (2 * Math.PI * turns);
      corners.push({ x: r * Math.cos(t), y: r * Math.sin(t) });
      if (k > 0) bows.push(Math.PI / 3);
    }
    return open(corners, o, bows);
  },
  "question-mark": (o) =>
    open([{ x: 0, y: 0.25 }, { x: 0.3, y: 0 }, { x: 0.6, y: 0.2 }, { x: 0.3, y: 0.5 }, { x: 0.3, y: 0.75 }], o, [1.2, 1.2, 1.0, -0.8]),
  handwriting: (o) => {
    // A cursive word: loops moving right.
    const corners = [];
    const bows = [];
    const letters = 4 + Math.floor(3 * o.next());
    for (let k = 0; k <= letters * 4; k++) {
      const t = (k / 4) * 2 * Math.PI;
      corners.push({ x: k * 0.25 + 0.3 * Math.cos(t), y: 0.5 * Math.sin(t) * (0.7 + 0.6 * o.next()) });
      if (k > 0) bows.push(-Math.PI / 2);
    }
    return open(corners, { ...o, size: o.size * 1.5 }, bows);
  },
  pigtail: (o) =>
    open([{ x: 0, y: 1 }, { x: 0.6, y: 0.4 }, { x: 0.8, y: 0 }, { x: 0.45, y: 0.1 }, { x: 0.55, y: 0.45 }, { x: 1.2, y: 0.7 }], o, [0, 0.8, 1.6, 1.6, 0.8]),
  "figure-eight": (o) => {
    const corners = [];
    const bows = [];
    for (let k = 0; k <= 8; k++) {
      const t = (k / 8) * 2 * Math.PI;
      corners.push({ x: Math.sin(t), y: 0.45 * Math.sin(2 * t) });
      if (k > 0) bows.push(k === 1 || k === 8 || k === 4 || k === 5 ? 0.3 : k < 4 ? -1.5 : 1.5);
    }
    return open(corners, o, bows);
  },
  zigzag: (o) => open([{ x: 0, y: 0 }, { x: 0.25, y: 0.6 }, { x: 0.5, y: 0 }, { x: 0.75, y: 0.6 }, { x: 1, y: 0 }], o),
  arc: (o) => {
    const sweep = degrees(200 + 70 * o.next());
    const start = o.next() * 2 * Math.PI;
    const corners = [];
    const bows = [];
    for (let k = 0; k <= 4; k++) {
      const t = start + (sweep * k) / 4;
      corners.push({ x: Math.cos(t), y: Math.sin(t) });
      if (k > 0) bows.push(sweep / 4);
    }
    return open(corners, o, bows);
  },
};

export const SIZES = [60, 150, 400];
export const PER_SPEED = 30;

/** The mouse corpus's corner rounding, as a share of a side, in three bands. */
export const ROUNDINGS = [
  [0.05, 0.08],
  [0.08, 0.11],
  [0.11, 0.15],
];

/**
 * Every stroke of the corpus, each a list of [x, y] points: from a pen or now and then a mouse,
 * or (`mouse`) the mouse corpus, every stroke from a mouse with its corners rounded.
 */
export function generate(mouse = false) {
  const all = { ...SHAPES, ...NON_SHAPES };
  const corpus = {};
  Object.entries(all).forEach(([name, draw], c) => {
    corpus[name] = [];
    Object.keys(SPEEDS).forEach((speed, s) => {
      for (let i = 0; i < PER_SPEED; i++) {
        const size = SIZES[i % SIZES.length];
        if (mouse) {
          const next = random(7_000_017 * (c + 1) + 104_729 * (s + 1) + i);
          const [lo, hi] = ROUNDINGS[Math.floor(i / SIZES.length) % ROUNDINGS.length];
          const rounding = lo + (hi - lo) * next();
          corpus[name].push({ speed, size, device: "mouse", rounding, points: draw({ speed, size, next, device: "mouse", mouse: { rounding } }) });
          continue;
        }
        const next = random(1_000_003 * (c + 1) + 7919 * (s + 1) + i);
        const device = next() < 0.3 ? "mouse" : "pen";
        corpus[name].push({ speed, size, device, points: draw({ speed, size, next, device }) });
      }
    });
  });
  return corpus;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  // `node hand-model.mjs` writes the pen corpus, `node hand-model.mjs mouse` the mouse corpus.
  const mouse = process.argv[2] === "mouse";
  const folder = new URL(mouse ? "./fixtures/mouse-hand/" : "./fixtures/hand/", import.meta.url);
  mkdirSync(folder, { recursive: true });
  for (const [name, strokes] of Object.entries(generate(mouse))) {
    // Points as differences in eighths of a pixel: small, and exact.
    const packed = strokes.map(({ speed, size, device, rounding, points }) => {
      const deltas = [];
      let px = 0;
      let py = 0;
      for (const [x, y] of points) {
        deltas.push(Math.round((x - px) * 8), Math.round((y - py) * 8));
        px = x;
        py = y;
      }
      return rounding === undefined ? { speed, size, device, deltas } : { speed, size, device, rounding: Math.round(rounding * 1000) / 1000, deltas };
    });
    writeFileSync(new URL(`${name}.json.gz`, folder), gzipSync(JSON.stringify({ name, strokes: packed }), { level: 9 }));
  }
}
