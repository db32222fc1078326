// Scribble erase in an editor: rubbing the pen over ink erases the scribble and what it covers,
// half a second after the pen is lifted, unless something changed meanwhile.
import type { Editor, TLDrawShape, TLShape, TLShapeId } from "tldraw";
import { drawStrokeWidth, strokeWidth } from "../styles/widths";
import { setPenGestureHook } from "../tools/independent-draw-tool";
import { INK_ERASER_MASK, readInkEraserMask } from "../eraser/mask";
import { arrowHeadDiscs, maskTester } from "../eraser/mask-hit";
import { bounds, distanceToSegment, pathLength, segmentsCross, type Box, type Vec } from "./geometry";
import { classifyScribble, resample, type ScribbleKind } from "./scribble";

export const SCRIBBLE_ERASE_DELAY_MS = 500;
export const HIT_SHARE = 0.6;
export const TARGET_SAMPLE_SCREEN_SPACING = 3;
export const TARGET_SAMPLE_MAX = 256;

export type ScribbleEraseOptions = { enabled: () => boolean };

type Polyline = Vec[];

function segmentDistance(a: Vec, b: Vec, c: Vec, d: Vec): number {
  if (segmentsCross(a, b, c, d)) return 0;
  return Math.min(distanceToSegment(a, c, d), distanceToSegment(b, c, d), distanceToSegment(c, a, b), distanceToSegment(d, a, b));
}

function nearPolyline(p: Vec, line: Polyline, within: number): boolean {
  for (let i = 1; i < line.length; i++) if (distanceToSegment(p, line[i - 1], line[i]) <= within) return true;
  return line.length === 1 && Math.hypot(p.x - line[0].x, p.y - line[0].y) <= within;
}

/** The runs of a polyline outside the erased areas. */
function visibleRuns(line: Polyline, erased: ((p: Vec) => boolean) | undefined): Polyline[] {
  if (!erased) return [line];
  const runs: Polyline[] = [];
  let run: Polyline = [];
  for (const p of line) {
    if (!erased(p)) {
      run.push(p);
      continue;
    }
    if (run.length) runs.push(run);
    run = [];
  }
  if (run.length) runs.push(run);
  return runs;
}

/** The drawn paths of a shape on the page, less what its mask erased: free-hand segments, or the outline of its geometry. */
function pagePaths(editor: Editor, shape: TLShape): Polyline[] {
  const transform = editor.getShapePageTransform(shape);
  const geometry = editor.getShapeGeometry(shape);
  const mask = readInkEraserMask(shape.meta[INK_ERASER_MASK]);
  const erased = mask && mask.length ? maskTester(mask, arrowHeadDiscs(shape, geometry)) : undefined;
  const local =
    shape.type === "draw"
      ? (shape as TLDrawShape).props.segments.map((s) => s.points.map((p) => ({ x: p.x, y: p.y })))
      : [geometry.isClosed && geometry.vertices.length > 1 ? [...geometry.vertices, geometry.vertices[0]] : geometry.vertices];
  return local.flatMap((line) => visibleRuns(line, erased)).map((line) => line.map((p) => transform.applyToPoint(p)));
}

/** Half the drawn width of a shape's line, in page units. */
function strokeRadius(shape: TLShape): number {
  const props = shape.props as { size?: string; scale?: number };
  const scale = typeof props.scale === "number" ? props.scale : 1;
  const width = shape.type === "draw" ? drawStrokeWidth(props.size) : strokeWidth(shape.type, props.size);
  return (width * scale) / 2;
}

const inside = (inner: Box, outer: Box) => inner.minX >= outer.minX && inner.minY >= outer.minY && inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;

/** Whether the scribble, of this kind, erases the shape whose paths these are. */
export function scribbleHits(kind: ScribbleKind, scribble: Polyline, paths: Polyline[], within: number, zoom: number): boolean {
  if (kind === "gesture") {
    for (const path of paths) {
      for (let i = 0; i < path.length; i++) {
        const a = path[i];
        const b = path[Math.min(i + 1, path.length - 1)];
        for (let j = 1; j < scribble.length; j++) if (segmentDistance(a, b, scribble[j - 1], scribble[j]) <= within) return true;
      }
    }
    return false;
  }
  const length = paths.reduce((total, p) => total + pathLength(p), 0);
  const spacing = Math.max(TARGET_SAMPLE_SCREEN_SPACING / zoom, length / 250);
  const samples = paths.flatMap((p) => (p.length > 1 ? resample(p, spacing, TARGET_SAMPLE_MAX) : p)).slice(0, TARGET_SAMPLE_MAX);
  if (samples.length > 0 && samples.filter((p) => nearPolyline(p, scribble, within)).length >= HIT_SHARE * samples.length) return true;
  if (kind !== "crossings") return false;
  // Crossed back and forth: at least two crossings of one of the shape's segments.
  for (const path of paths) {
    for (let i = 1; i < path.length; i++) {
      let crossings = 0;
      for (let j = 1; j < scribble.length; j++) if (segmentsCross(path[i - 1], path[i], scribble[j - 1], scribble[j])) crossings++;
      if (crossings >= 2) return true;
    }
  }
  return false;
}

/** Installs scribble erase on the editor's pen; returns the undo. */
export function installScribbleErase(editor: Editor, options: ScribbleEraseOptions): () => void {
  let collecting: Set<TLShapeId> | undefined;
  let pending: { timer: ReturnType<typeof setTimeout>; stop: () => void } | undefined;

  const cancelPending = () => {
    if (!pending) return;
    clearTimeout(pending.timer);
    pending.stop();
    pending = undefined;
  };

  const stopCreate = editor.sideEffects.registerAfterCreateHandler("shape", (shape, source) => {
    if (collecting && source === "user" && shape.type === "draw") collecting.add(shape.id);
  });

  setPenGestureHook(editor, {
    onStrokeStart(_, info) {
      if (!options.enabled() || info.button !== 0) return;
      cancelPending();
      collecting = new Set();
    },
    onStrokeEnd() {
      const ids = collecting;
      collecting = undefined;
      if (!ids || ids.size === 0 || !options.enabled()) return;
      consider([...ids]);
    },
  });

  function consider(ids: TLShapeId[]) {
    const pageId = editor.getCurrentPageId();
    const strokes = ids.map((id) => editor.getShape(id));
    if (strokes.some((s) => !s || s.type !== "draw" || editor.getAncestorPageId(s) !== pageId || !(s as TLDrawShape).props.isComplete)) return;
    if (!editor.isIn("independent-draw.idle")) return;
    const zoom = editor.getZoomLevel();
    const scribbleLines = strokes.flatMap((s) => pagePaths(editor, s!));
    const kind = classifyScribble(scribbleLines, zoom);
    if (!kind) return;
    const scribble = scribbleLines.flat();
    const r = Math.max(...strokes.map((s) => strokeRadius(s!))) + 1 / zoom;
    const box = bounds(scribble);
    const reach = { minX: box.minX - r, minY: box.minY - r, maxX: box.maxX + r, maxY: box.maxY + r };
    const own = new Set<string>(ids);
    const targets = editor.getCurrentPageShapes().filter((shape) => {
      if (own.has(shape.id) || shape.isLocked) return false;
      if (kind !== "gesture" && shape.type !== "draw" && shape.type !== "line" && shape.type !== "geo") return false;
      const pageBounds = editor.getShapePageBounds(shape);
      if (!pageBounds) return false;
      const margin = strokeRadius(shape);
      if (!inside({ minX: pageBounds.minX - margin, minY: pageBounds.minY - margin, maxX: pageBounds.maxX + margin, maxY: pageBounds.maxY + margin }, reach)) return false;
      return scribbleHits(kind, scribble, pagePaths(editor, shape), r + margin, zoom);
    });
    if (targets.length === 0) return;

    // Anything that changes the document meanwhile (an undo included) calls the erase off.
    const readonly = editor.getInstanceState().isReadonly;
    const snapshot = new Map([...ids, ...targets.map((t) => t.id)].map((id) => [id, editor.getShape(id)]));
    let changed = false;
    const stop = editor.store.listen(() => (changed = true), { scope: "document" });
    const timer = setTimeout(() => {
      stop();
      pending = undefined;
      const still =
        !changed &&
        options.enabled() &&
        editor.isIn("independent-draw") &&
        editor.getCurrentPageId() === pageId &&
        editor.getInstanceState().isReadonly === readonly &&
        [...snapshot].every(([id, shape]) => editor.getShape(id) === shape && !shape?.isLocked);
      if (!still) return;
      editor.mark("scribble erase");
      editor.deleteShapes([...snapshot.keys()]);
    }, SCRIBBLE_ERASE_DELAY_MS);
    pending = { timer, stop };
  }

  return () => {
    cancelPending();
    setPenGestureHook(editor, null);
    stopCreate();
  };
}
