// Strokes drawn with Chromium's mouse and recorded (scripts/record-mouse-strokes.mjs): what the
// browser really delivers, uneven spacing and all, each with what the recogniser must make of it.
import { describe, expect, it } from "vitest";
import { mouseFixtures } from "./mouse-fixtures";
import { recognizeStroke, recognizeStrokes, type Recognized } from "./recognize";
import { classifyScribble } from "./scribble";

const fixtures = mouseFixtures();
// The hand's size is kept within a tenth; the clean shape is what the motion aimed at.
const SIZE_TOLERANCE = 0.1;

describe("strokes recorded from the mouse", () => {
  it("has the recorded set", () => {
    expect(fixtures.map((f) => f.name).sort()).toEqual(expect.arrayContaining(["rough-rectangle", "pentagram", "box-in-four-strokes", "handwritten-word", "zigzag-scribble"]));
  });

  it.each(fixtures.map((f) => [f.name, f] as const))("%s", (_, fixture) => {
    const strokes = fixture.strokes;
    const want = fixture.expect;
    const result: Recognized | null = want.strokes ? recognizeStrokes(strokes) : recognizeStroke(strokes[0]!);
    if (want.scribble !== undefined) expect(classifyScribble(strokes, 1)).toBe(want.scribble);
    if (want.ink) return expect(result).toBeNull();
    expect(result).not.toBeNull();
    if (want.line) {
      expect(result).toMatchObject({ kind: "line" });
      const line = result as Extract<Recognized, { kind: "line" }>;
      for (const [end, [x, y]] of [[line.start, want.line[0]], [line.end, want.line[1]]] as const) expect(Math.hypot(end.x - x, end.y - y)).toBeLessThan(4);
    } else if (want.polygon) {
      expect(result).toMatchObject({ kind: "polygon", polygon: want.polygon });
      expect((result as Extract<Recognized, { kind: "polygon" }>).vertices).toHaveLength(want.vertices!);
    } else {
      expect(result).toMatchObject({ kind: "geo", geo: want.geo });
      const geo = result as Extract<Recognized, { kind: "geo" }>;
      const [long, short] = [Math.max(geo.w, geo.h), Math.min(geo.w, geo.h)];
      expect(Math.abs(long - Math.max(want.w!, want.h!)) / Math.max(want.w!, want.h!)).toBeLessThan(SIZE_TOLERANCE);
      expect(Math.abs(short - Math.min(want.w!, want.h!)) / Math.min(want.w!, want.h!)).toBeLessThan(SIZE_TOLERANCE);
      if (want.circle) expect(geo.w).toBe(geo.h);
    }
  });
});
