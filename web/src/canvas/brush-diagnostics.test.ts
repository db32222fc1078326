import { describe, expect, it } from "vitest";
import { BrushDiagnostics } from "./brush-diagnostics";

function session() {
  let now = 1000;
  const lines: Array<[string, Record<string, unknown>]> = [];
  const pending: Array<() => void> = [];
  let resources = 0;
  const d = new BrushDiagnostics(
    {
      now: () => now,
      line: (event, fields) => lines.push([event, fields]),
      resources: () => {
        resources += 1;
        return new Promise((done) => pending.push(() => done(null)));
      },
      counts: () => ({ shapes: 1, inkShapes: 1, inkPoints: 12 }),
      context: () => ({ surface: "desktop", zoom: false, ppt: false, presentationApp: null, recognition: true, scribbleErase: false }),
    },
    "draw",
  );
  return {
    d,
    lines,
    events: () => lines.map(([e]) => e),
    at: (t: number) => (now = t),
    resources: () => resources,
    answer: async () => {
      pending.shift()?.();
      await new Promise((done) => setTimeout(done, 0));
    },
  };
}

describe("brush diagnostics", () => {
  it("counts only drawing frames and samples them with their p95", () => {
    const s = session();
    s.d.frame(900); // before the stroke: not counted
    s.d.strokeStart("pointer");
    s.d.frame(1000);
    for (let i = 1; i <= 20; i++) {
      s.at(1000 + 16 * i);
      s.d.pointerMove(i);
      s.d.frame(1000 + 16 * i);
    }
    // The pointer holds still: a frame 40 ms on still counts (and is slow), one 200 ms later does not.
    s.at(1360);
    s.d.frame(1360);
    s.at(1560);
    s.d.frame(1560);
    s.d.strokeEnd();
    s.d.frame(1600);
    s.at(6000);
    s.d.tick();
    const sample = s.lines.find(([e]) => e === "sample")![1];
    expect(sample).toMatchObject({ reason: "interval", windowMs: 5000, strokes: 1, pointerMoves: 20, frames: 21, slowFrames: 1, p95Ms: 16, p95Capped: false, maxFrameMs: 40, peakStrokePoints: 20, shapes: 1, inkPoints: 12 });
    expect(sample).toMatchObject({ session: s.d.session, tool: "draw", context: { surface: "desktop" } });
    expect(s.d.session).toMatch(/^[0-9a-f]{32}$/);
  });

  it("logs one stall per window and the first stroke once", () => {
    const s = session();
    s.d.strokeStart("pen");
    s.d.frame(1000);
    for (const t of [1060, 1200, 1216]) {
      s.at(t);
      s.d.pointerMove();
      s.d.frame(t);
    }
    s.d.strokeEnd();
    s.d.strokeStart("pointer");
    expect(s.events()).toEqual(["enter", "first-stroke", "stall"]);
    expect(s.lines[1]![1]).toMatchObject({ input: "pen" });
    expect(s.lines[2]![1]).toMatchObject({ frameMs: 60 });
  });

  it("never asks for two resource samples at once", async () => {
    const s = session();
    s.d.strokeStart("pointer");
    expect(s.resources()).toBe(1);
    s.at(7000);
    s.d.pointerMove();
    s.d.tick();
    expect(s.resources()).toBe(1);
    await s.answer();
    s.at(13000);
    s.d.pointerMove();
    s.d.tick();
    expect(s.resources()).toBe(2);
  });

  it("samples at exit only when something happened", () => {
    const quiet = session();
    quiet.d.end();
    expect(quiet.events()).toEqual(["enter", "exit"]);
    const busy = session();
    busy.d.strokeStart("pointer");
    busy.d.end();
    busy.d.end();
    expect(busy.events()).toEqual(["enter", "first-stroke", "sample", "exit"]);
    expect(busy.lines[2]![1]).toMatchObject({ reason: "exit" });
  });
});
