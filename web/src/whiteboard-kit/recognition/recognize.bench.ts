// Recognition time of long strokes: `npx vitest bench src/whiteboard-kit/recognition`.
// The target is under 10 ms at the 95th percentile for 4096 points.
import { bench, describe } from "vitest";
import { ellipse, handwriting, regular, trace } from "./corpus";
import { recognizeStroke } from "./recognize";

const strokes = {
  "ellipse, 4096 points": ellipse(500, 500, 400, 300, { points: 4095 }),
  "hexagon, 4096 points": trace(regular(6, 500, 500, 400), { spacing: 0.6, wobble: 0.4 }).slice(0, 4096),
  "handwriting, 401 points": handwriting(9),
};

describe("recognizeStroke", () => {
  for (const [name, points] of Object.entries(strokes)) bench(name, () => void recognizeStroke(points));
});
