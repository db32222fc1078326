// Recognition time of long strokes: `npx vitest bench src/whiteboard-kit/recognition`.
// The target is under 10 ms at the 95th percentile for 4096 points.
import { bench, describe } from "vitest";
import { ellipse, handwriting, pentagram, regular, trace } from "./corpus";
import { mouseFixtures } from "./mouse-fixtures";
import { recognizeStroke, recognizeStrokes } from "./recognize";

const strokes = {
  "ellipse, 4096 points": ellipse(500, 500, 400, 300, { points: 4095 }),
  "hexagon, 4096 points": trace(regular(6, 500, 500, 400), { spacing: 0.6, wobble: 0.4 }).slice(0, 4096),
  "star, 4096 points": trace(pentagram(500, 500, 400), { spacing: 0.93, wobble: 0.5 }).slice(0, 4096),
  "handwriting, 401 points": handwriting(9),
};
const recorded = mouseFixtures().map((f) => ({ many: Boolean(f.expect.strokes), strokes: f.strokes }));

describe("recognizeStroke", () => {
  for (const [name, points] of Object.entries(strokes)) bench(name, () => void recognizeStroke(points));
  // One pass over every gesture recorded from the mouse: divide by their number for one stroke.
  bench(`the ${recorded.length} recorded mouse gestures`, () => {
    for (const r of recorded) void (r.many ? recognizeStrokes(r.strokes) : recognizeStroke(r.strokes[0]!));
  });
});
