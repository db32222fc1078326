// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createShapeId, type Editor, type TLGeoShape, type TLLineShape } from "tldraw";
import { headlessEditor } from "../testing/headless-editor";
import { trace } from "./corpus";
import type { Vec } from "./geometry";
import { installShapeRecognition } from "./trigger";

let editor: Editor;
let uninstall: () => void;
const log = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  editor = headlessEditor();
  uninstall = installShapeRecognition(editor, { log });
  log.mockClear();
});
afterEach(() => {
  uninstall();
  editor.dispose();
  vi.useRealTimers();
});

const pointer = (name: "pointer_down" | "pointer_up") => editor.emit("event", { type: "pointer", name } as never);

/** A finished pen stroke through the points, made as the pen makes one. */
function stroke(points: Vec[], at: Vec = { x: 0, y: 0 }, rotation = 0, type: "draw" | "highlight" = "draw") {
  const id = createShapeId();
  editor.setCurrentTool(type === "draw" ? "draw" : "highlight");
  pointer("pointer_down");
  editor.createShape({ id, type, x: at.x, y: at.y, rotation, props: { segments: [{ type: "free", points: points.map((p) => ({ ...p, z: 0.5 })) }], isComplete: true } });
  pointer("pointer_up");
  return id;
}

const box = (w: number, h: number) => trace([{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }], { overshoot: 4 });
const shapes = () => editor.getCurrentPageShapes();

describe("recognition in the editor", () => {
  it("turns a rough rectangle into a geo rectangle a second after the pen is lifted, and undo brings the ink back", () => {
    const id = stroke(box(120, 80), { x: 200, y: 100 });
    vi.advanceTimersByTime(999);
    expect(shapes().map((s) => s.type)).toEqual(["draw"]);
    vi.advanceTimersByTime(1);
    const [geo] = shapes() as TLGeoShape[];
    expect(geo).toMatchObject({ type: "geo", props: { geo: "rectangle" } });
    expect(Math.abs(geo.x - 200)).toBeLessThan(4);
    expect(Math.abs(geo.props.w - 120)).toBeLessThan(5);
    expect(log).toHaveBeenCalledWith("recognition", expect.objectContaining({ pendingShapes: 1 }));
    editor.undo();
    expect(shapes().map((s) => s.id)).toEqual([id]);
  });

  it("waits while the pen is pressed again within the second", () => {
    stroke(box(120, 80));
    vi.advanceTimersByTime(600);
    pointer("pointer_down");
    vi.advanceTimersByTime(2000);
    expect(shapes().map((s) => s.type)).toEqual(["draw"]);
    pointer("pointer_up");
    vi.advanceTimersByTime(1000);
    expect(shapes().map((s) => s.type)).toEqual(["geo"]);
  });

  it("places a turned stroke's shape in the stroke's own frame", () => {
    stroke(box(120, 80), { x: 300, y: 300 }, Math.PI / 6);
    vi.advanceTimersByTime(1000);
    const [geo] = shapes() as TLGeoShape[];
    expect(geo.type).toBe("geo");
    const turned = ((geo.rotation % Math.PI) + Math.PI) % Math.PI;
    expect(Math.min(Math.abs(turned - Math.PI / 6), Math.abs(turned - (Math.PI / 6 + Math.PI / 2)))).toBeLessThan(0.05);
    const centre = editor.getShapePageBounds(geo)!.center;
    const expected = { x: 300 + 60 * Math.cos(Math.PI / 6) - 40 * Math.sin(Math.PI / 6), y: 300 + 60 * Math.sin(Math.PI / 6) + 40 * Math.cos(Math.PI / 6) };
    expect(Math.hypot(centre.x - expected.x, centre.y - expected.y)).toBeLessThan(5);
  });

  it("joins four strokes of one style into one rectangle, and leaves strokes of different colours to themselves", () => {
    const sides: Vec[][] = [
      [{ x: 4, y: 0 }, { x: 116, y: 0 }],
      [{ x: 120, y: 4 }, { x: 120, y: 96 }],
      [{ x: 116, y: 100 }, { x: 4, y: 100 }],
      [{ x: 0, y: 96 }, { x: 0, y: 4 }],
    ];
    for (const side of sides) stroke(trace(side, { closed: false }));
    vi.advanceTimersByTime(1000);
    expect(shapes().map((s) => s.type)).toEqual(["geo"]);

    editor.deleteShapes(shapes().map((s) => s.id));
    for (const [i, side] of sides.entries()) {
      const id = stroke(trace(side, { closed: false }));
      if (i === 0) editor.updateShape({ id, type: "draw", props: { color: "red" } });
    }
    vi.advanceTimersByTime(1000);
    // Apart, each side is a straight stroke: four lines.
    expect(shapes().map((s) => s.type)).toEqual(["line", "line", "line", "line"]);
  });

  it("leaves the pen's strokes as ink while recognition for the pen is switched off", () => {
    uninstall();
    let on = false;
    uninstall = installShapeRecognition(editor, { pen: () => on });
    stroke(box(120, 80));
    vi.advanceTimersByTime(1000);
    expect(shapes().map((s) => s.type)).toEqual(["draw"]);
    on = true;
    stroke(box(120, 80), { x: 300, y: 0 });
    vi.advanceTimersByTime(1000);
    expect(shapes().map((s) => s.type).sort()).toEqual(["draw", "geo"]);
  });

  it("keeps a highlighter stroke's width and marks its shape as a highlight", () => {
    stroke(box(120, 80), { x: 0, y: 0 }, 0, "highlight");
    vi.advanceTimersByTime(1000);
    const [shape] = shapes() as TLGeoShape[];
    expect(shape.meta).toMatchObject({ recognizedHighlight: true });
    // Highlight width at m (24 × 1.12) over the line width at m (3.5).
    expect(shape.props.scale).toBeCloseTo((24 * 1.12) / 3.5, 6);
  });

  it("keeps a stroke's custom colour on the shape it becomes", () => {
    const id = stroke(box(120, 80));
    editor.updateShape({ id, type: "draw", meta: { customBrushColor: "#12ab34" } });
    vi.advanceTimersByTime(1000);
    const [shape] = shapes();
    expect([shape?.type, shape?.meta.customBrushColor]).toEqual(["geo", "#12ab34"]);
  });

  it("draws a straight stroke as a two-point line where the stroke was", () => {
    stroke(trace([{ x: 0, y: 0 }, { x: 200, y: 10 }], { closed: false, wobble: 0.3 }), { x: 50, y: 50 });
    vi.advanceTimersByTime(1000);
    const [line] = shapes() as TLLineShape[];
    expect(line.type).toBe("line");
    const points = Object.values(line.props.points);
    expect(points).toHaveLength(2);
    expect(Math.abs(line.x - 50)).toBeLessThan(1);
    expect(Math.abs(points[1].x - 200)).toBeLessThan(1);
  });
});
