// The people-like corpora through the recogniser, as the trigger calls it: per class and speed,
// how many strokes came out as drawn and what else came out instead.
import { describe, expect, it } from "vitest";
import { bounds, centroid, dist, rotate, sub, type Vec } from "./geometry";
import { handStrokes, mouseHandStrokes, type HandStroke } from "./hand-fixtures";
import { recognizeStroke, type Recognized } from "./recognize";

/** What the recogniser made of a stroke, by the name the corpus gives its classes. */
export function outcome(result: Recognized | null): string {
  if (result === null) return "ink";
  if (result.kind === "line") return "line";
  if (result.kind === "polygon") return result.polygon;
  return result.geo === "ellipse" && result.w === result.h ? "circle" : result.geo;
}

/** The outcomes that count as the class drawn. */
const AS_DRAWN: Record<string, string[]> = { square: ["rectangle"] };
/** At least 95 % of these, 90 % of the other shapes, and every stroke that is no shape stays ink. */
const STRICT = new Set(["circle", "ellipse", "rectangle", "square", "triangle", "diamond", "star"]);
const SHAPES = new Set(["line", "circle", "ellipse", "triangle", "right-triangle", "rectangle", "square", "diamond", "trapezoid", "right-trapezoid", "pentagon", "hexagon", "octagon", "star"]);
const QUADRILATERALS = new Set(["rectangle", "square", "diamond", "trapezoid", "right-trapezoid"]);

// The draw tool closes a stroke (size "m", scale 1) whose ends lie within twice its 3.5 px width.
const KIT_STROKE = 3.5;
const closedByKit = (s: HandStroke) => {
  const first = s.points[0]!;
  const last = s.points[s.points.length - 1]!;
  let length = 0;
  for (let i = 1; i < s.points.length; i++) length += dist(s.points[i - 1]!, s.points[i]!);
  return first !== last && length > 4 * KIT_STROKE && dist(first, last) <= 2 * KIT_STROKE;
};

/** A person calls a stroke this much longer than wide an ellipse, not a circle (the recogniser's limit is CIRCLE_MAX_RATIO). */
const ELLIPSE_MIN_DRAWN_RATIO = 1.4;

/** The long over the short side of the stroke's box along its principal axes, as the recogniser's ellipse fit measures it. */
function axisRatio(points: readonly Vec[]): number {
  const c = centroid(points);
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  for (const p of points) {
    sxx += (p.x - c.x) ** 2;
    syy += (p.y - c.y) ** 2;
    sxy += (p.x - c.x) * (p.y - c.y);
  }
  const angle = 0.5 * Math.atan2(2 * sxy, sxx - syy);
  const box = bounds(points.map((p) => rotate(sub(p, c), -angle)));
  const w = box.maxX - box.minX;
  const h = box.maxY - box.minY;
  return Math.max(w, h) / Math.min(w, h);
}

type Row = { name: string; speed: string; total: number; hits: number; others: Map<string, number> };
const goal = (name: string) => (!SHAPES.has(name) ? 1 : STRICT.has(name) ? 0.95 : 0.9);

/**
 * The table test of one corpus. `short` lists the rows still short of their goal, with the hits
 * they must keep meanwhile: a row can only get better, and leaves the list once it meets its goal.
 */
function corpusTable(title: string, strokes: HandStroke[], short: Record<string, number>) {
  const rows = new Map<string, Row>();
  // Quadrilaterals recognised as drawn by how much of a side their corners were rounded over.
  const byRounding = new Map<string, { total: number; hits: number }>();
  for (const s of strokes) {
    const key = `${s.name} ${s.speed}`;
    const row = rows.get(key) ?? { name: s.name, speed: s.speed, total: 0, hits: 0, others: new Map() };
    rows.set(key, row);
    const got = outcome(recognizeStroke(s.points, closedByKit(s)));
    const want = SHAPES.has(s.name) ? (AS_DRAWN[s.name] ?? [s.name]) : ["ink"];
    const hit = want.includes(got);
    row.total++;
    if (hit) row.hits++;
    else row.others.set(`${got} ${s.size}`, (row.others.get(`${got} ${s.size}`) ?? 0) + 1);
    if (s.rounding !== undefined && QUADRILATERALS.has(s.name)) {
      const band = s.rounding < 0.08 ? "5-8 %" : s.rounding < 0.11 ? "8-11 %" : "11-15 %";
      const b = byRounding.get(band) ?? { total: 0, hits: 0 };
      byRounding.set(band, { total: b.total + 1, hits: b.hits + (hit ? 1 : 0) });
    }
  }

  describe(title, () => {
    it("has at least 30 strokes of every class at every speed", () => {
      expect(rows.size).toBe(26 * 3);
      for (const row of rows.values()) expect(row.total, `${row.name} ${row.speed}`).toBeGreaterThanOrEqual(30);
    });

    it("draws its ellipses clearly longer than wide, well clear of a circle's axis ratio", () => {
      const ellipses = strokes.filter((s) => s.name === "ellipse");
      expect(ellipses.length).toBeGreaterThan(0);
      for (const s of ellipses) expect(axisRatio(s.points), `${s.speed} ${s.size}`).toBeGreaterThanOrEqual(ELLIPSE_MIN_DRAWN_RATIO);
    });

    it("prints per class and speed the strokes recognised as drawn and what else came out", () => {
      const lines = [...rows.values()].map((r) => {
        const others = [...r.others].sort((a, b) => b[1] - a[1]).map(([k, n]) => `${n} ${k}`);
        return `${r.name.padEnd(16)} ${r.speed.padEnd(7)} ${String(r.hits).padStart(3)}/${r.total}  ${others.join(", ")}`;
      });
      const rounding = [...byRounding].map(([band, b]) => `corners rounded over ${band} of a side: ${b.hits}/${b.total} quadrilaterals as drawn`);
      console.log(`${title}\nclass            speed   as drawn  what else (outcome, size)\n${[...lines, ...rounding].join("\n")}`);
    });

    it.each([...rows.values()].map((r) => [`${r.name} drawn ${r.speed}`, r] as const))("%s meets its share, or keeps what it had", (_, row) => {
      const key = `${row.name} ${row.speed}`;
      const others = [...row.others].map(([k, n]) => `${n} ${k}`).join(", ");
      if (key in short) {
        expect(row.hits, others).toBeGreaterThanOrEqual(short[key]!);
        expect(row.hits / row.total, `${key} now meets its goal: take it off the short list`).toBeLessThan(goal(row.name));
      } else expect(row.hits / row.total, others).toBeGreaterThanOrEqual(goal(row.name));
    });
  });
}

corpusTable("the people-like corpus", handStrokes(), {});

corpusTable("the mouse corpus", mouseHandStrokes(), {});
