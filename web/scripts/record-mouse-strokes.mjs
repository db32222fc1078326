// Records the recogniser's mouse fixtures: drives Chromium's mouse through hand-like motions over
// a page that keeps every pointer event, and saves the points Chromium delivered, one JSON file a
// gesture, in src/whiteboard-kit/recognition/fixtures/mouse/.
//
//   node scripts/record-mouse-strokes.mjs
//
// The motions are seeded, so a new recording differs only where the browser does.
import { mkdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "@playwright/test";

const out = join(dirname(fileURLToPath(import.meta.url)), "../src/whiteboard-kit/recognition/fixtures/mouse");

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

const polygon = (n, cx, cy, r, start = -Math.PI / 2) =>
  Array.from({ length: n }, (_, i) => [cx + r * Math.cos(start + (2 * Math.PI * i) / n), cy + r * Math.sin(start + (2 * Math.PI * i) / n)]);
const turn = (points, angle, [cx, cy]) =>
  points.map(([x, y]) => [cx + (x - cx) * Math.cos(angle) - (y - cy) * Math.sin(angle), cy + (x - cx) * Math.sin(angle) + (y - cy) * Math.cos(angle)]);
const closed = (points, past = 0.12) => {
  // A hand closing a shape runs a little past where it began.
  const [a, b] = points;
  return [...points, a, [a[0] + (b[0] - a[0]) * past, a[1] + (b[1] - a[1]) * past]];
};
const ellipse = (cx, cy, rx, ry, turns = 1.06, n = 48) =>
  Array.from({ length: Math.round(n * turns) + 1 }, (_, i) => [cx + rx * Math.cos((2 * Math.PI * i) / n), cy + ry * Math.sin((2 * Math.PI * i) / n)]);

// Each gesture: strokes of waypoints, and what the recogniser must make of them.
const gestures = [
  { name: "rough-rectangle", strokes: [closed([[340, 260], [640, 262], [638, 440], [342, 438]])], expect: { geo: "rectangle", w: 300, h: 180 } },
  { name: "slanted-rhombus", strokes: [closed([[500, 230], [660, 320], [500, 410], [340, 320]])], expect: { geo: "diamond", w: 320, h: 180 } },
  // Square corners make a rectangle however it is turned (here on its corner).
  { name: "square-on-its-corner", strokes: [closed([[500, 180], [640, 320], [500, 460], [360, 320]])], expect: { geo: "rectangle", w: 198, h: 198 } },
  { name: "circle", strokes: [ellipse(500, 400, 110, 106)], expect: { geo: "ellipse", w: 216, h: 216, circle: true } },
  { name: "wide-ellipse", strokes: [ellipse(600, 400, 200, 90)], expect: { geo: "ellipse", w: 400, h: 180 } },
  { name: "triangle", strokes: [closed([[500, 200], [660, 460], [340, 460]])], expect: { geo: "triangle", w: 320, h: 260 } },
  { name: "right-triangle", strokes: [closed(turn([[360, 220], [360, 470], [700, 470]], (6 * Math.PI) / 180, [360, 470]))], expect: { polygon: "right-triangle", vertices: 3 } },
  { name: "pentagram", strokes: [closed((([a, b, c, d, e]) => [a, c, e, b, d])(polygon(5, 520, 380, 190)), 0.05)], expect: { polygon: "star", vertices: 10 } },
  { name: "hexagon", strokes: [closed(polygon(6, 520, 380, 170, 0))], expect: { polygon: "hexagon", vertices: 6 } },
  { name: "pentagon", strokes: [closed(polygon(5, 520, 380, 170))], expect: { polygon: "pentagon", vertices: 5 } },
  { name: "straight-line", strokes: [[[300, 300], [450, 310], [620, 318]]], expect: { line: [[300, 300], [620, 318]] } },
  {
    name: "box-in-four-strokes",
    strokes: [[[352, 250], [648, 252]], [[660, 262], [658, 450]], [[648, 462], [352, 460]], [[340, 450], [342, 262]]],
    expect: { geo: "rectangle", w: 310, h: 205, strokes: true },
  },
  {
    name: "box-in-four-strokes-wide-gap",
    strokes: [[[390, 250], [610, 252]], [[660, 300], [658, 412]], [[610, 462], [390, 460]], [[340, 412], [342, 300]]],
    expect: { ink: true, strokes: true },
  },
  {
    name: "handwritten-word",
    strokes: [Array.from({ length: 61 }, (_, i) => [400 + (i / 6) * 14 + 8 * Math.cos((i / 6) * 2.2), 320 + 16 * Math.sin((i / 6) * 2.2)])],
    expect: { ink: true, scribble: null },
  },
  {
    name: "zigzag-scribble",
    strokes: [Array.from({ length: 10 }, (_, i) => [i % 2 ? 560 : 390, 290 + (60 * i) / 9])],
    expect: { ink: true, scribble: "gesture" },
  },
  { name: "small-loop", strokes: [ellipse(500, 400, 6, 5, 1.05, 24)], expect: { ink: true } },
  { name: "open-arc", strokes: [ellipse(500, 400, 120, 120, 0.55)], expect: { ink: true } },
];

// The mouse through the waypoints at a hand's uneven pace, a little off the straight way.
async function drive(page, waypoints, next) {
  const [first, ...rest] = waypoints;
  await page.mouse.move(first[0], first[1]);
  await page.mouse.down();
  let [x, y] = first;
  for (const [tx, ty] of rest) {
    const steps = Math.max(2, Math.round(Math.hypot(tx - x, ty - y) / (3 + next() * 4)));
    const bow = (next() - 0.5) * 0.04;
    for (let s = 1; s <= steps; s++) {
      const t = s / steps;
      const sway = Math.sin(Math.PI * t) * bow;
      const jitter = () => (next() - 0.5) * 1.2;
      await page.mouse.move(x + (tx - x) * t - (ty - y) * sway + jitter(), y + (ty - y) * t + (tx - x) * sway + jitter());
    }
    [x, y] = [tx, ty];
  }
  await page.mouse.up();
}

const PAGE = `<!doctype html><body style="margin:0"><div id="pad" style="position:fixed;inset:0;touch-action:none"></div><script>
  window.strokes = [];
  let stroke = null;
  const at = (e) => ({ x: e.clientX, y: e.clientY });
  pad.addEventListener("pointerdown", (e) => { stroke = [at(e)]; });
  pad.addEventListener("pointermove", (e) => {
    if (!stroke) return;
    const all = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
    for (const c of all.length ? all : [e]) stroke.push(at(c));
  });
  pad.addEventListener("pointerup", (e) => { if (stroke) { stroke.push(at(e)); strokes.push(stroke); stroke = null; } });
</script></body>`;

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
await mkdir(out, { recursive: true });
let seed = 1;
for (const gesture of gestures) {
  await page.goto("about:blank");
  await page.setContent(PAGE);
  const next = random(seed++);
  for (const stroke of gesture.strokes) await drive(page, stroke, next);
  const strokes = await page.evaluate(() => window.strokes);
  const round = (n) => Math.round(n * 100) / 100;
  const fixture = {
    name: gesture.name,
    recorded: `Chromium ${browser.version()}, Playwright's mouse, ${new Date().toISOString().slice(0, 10)}`,
    expect: gesture.expect,
    strokes: strokes.map((s) => s.map((p) => [round(p.x), round(p.y)])),
  };
  await writeFile(join(out, `${gesture.name}.json`), JSON.stringify(fixture) + "\n");
  console.log(`${gesture.name}: ${strokes.map((s) => s.length).join(" + ")} points`);
}
await browser.close();
