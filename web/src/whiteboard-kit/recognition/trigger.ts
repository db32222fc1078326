// Recognition in an editor: strokes of the pen or the highlighter become clean shapes a second
// after the pen is lifted, as one undoable step; a new press postpones it.
import { getIndicesBetween, type Editor, type TLDrawShape, type TLHighlightShape, type TLShape, type TLShapeId, type TLShapePartial } from "tldraw";
import { customColourOf, CUSTOM_BRUSH_COLOR } from "../editor/custom-colour";
import { drawStrokeWidth, strokeWidth } from "../styles/widths";
import { rotate, type Vec } from "./geometry";
import { recognizeStroke, recognizeStrokes, type Recognized } from "./recognize";

export const RECOGNITION_DELAY_MS = 1000;
export const RECOGNIZED_HIGHLIGHT = "recognizedHighlight";

type Stroke = TLDrawShape | TLHighlightShape;

export type RecognitionOptions = {
  /** Whether strokes of the pen, and of the highlighter, are recognised; read at each stroke. */
  pen?: () => boolean;
  highlighter?: () => boolean;
  /** The drawing diagnostics' log: how many strokes were looked at, and how long it took. */
  log?: (label: "recognition", details: { pendingShapes: number; elapsedMs: number }) => void;
};

const isStroke = (shape: TLShape | undefined): shape is Stroke => shape?.type === "draw" || shape?.type === "highlight";

/** The stroke's points in its own frame (its position and rotation taken out). */
function framePoints(stroke: Stroke): Vec[] {
  return stroke.props.segments.flatMap((segment) => segment.points.map((p) => ({ x: p.x, y: p.y })));
}

function pagePoints(editor: Editor, stroke: Stroke): Vec[] {
  const transform = editor.getShapePageTransform(stroke);
  return framePoints(stroke).map((p) => transform.applyToPoint(p));
}

const styleKey = (s: Stroke) =>
  JSON.stringify([s.parentId, s.props.color, s.props.size, s.props.scale, s.opacity, s.type === "draw" ? s.props.dash : "solid", s.type === "draw" ? s.props.fill : "none", customColourOf(s.meta)]);

/** Watches the editor's strokes and replaces those that stand for shapes; returns the undo. */
export function installShapeRecognition(editor: Editor, options: RecognitionOptions = {}): () => void {
  const pending = new Set<TLShapeId>();
  let timer: ReturnType<typeof setTimeout> | undefined;

  const stopCreate = editor.sideEffects.registerAfterCreateHandler("shape", (shape, source) => {
    if (source !== "user") return;
    const tool = editor.getCurrentToolId();
    const pen = shape.type === "draw" && (tool === "draw" || tool === "independent-draw") && (options.pen?.() ?? true);
    const highlighter = shape.type === "highlight" && tool === "highlight" && (options.highlighter?.() ?? true);
    if (pen || highlighter) {
      pending.add(shape.id);
    }
  });
  const onEvent = (info: { type: string; name: string }) => {
    if (info.type !== "pointer") return;
    if (info.name === "pointer_down") {
      clearTimeout(timer);
      timer = undefined;
    } else if (info.name === "pointer_up" && pending.size > 0) {
      clearTimeout(timer);
      timer = setTimeout(run, RECOGNITION_DELAY_MS);
    }
  };
  editor.on("event", onEvent);

  function run() {
    timer = undefined;
    const started = performance.now();
    const strokes = [...pending].map((id) => editor.getShape(id)).filter((s): s is Stroke => isStroke(s) && !s.isLocked && s.props.isComplete);
    pending.clear();
    let joined = false;
    if (strokes.length >= 2 && strokes.length <= 4 && new Set(strokes.map(styleKey)).size === 1) {
      const result = recognizeStrokes(strokes.map((s) => pagePoints(editor, s)));
      if (result) {
        replace(editor, strokes, result, "page");
        joined = true;
      }
    }
    if (!joined) {
      for (const stroke of strokes) {
        const result = recognizeStroke(framePoints(stroke), stroke.type === "draw" && stroke.props.isClosed);
        if (result) replace(editor, [stroke], result, "frame");
      }
    }
    options.log?.("recognition", { pendingShapes: strokes.length, elapsedMs: Math.round(performance.now() - started) });
  }

  return () => {
    clearTimeout(timer);
    editor.off("event", onEvent);
    stopCreate();
  };
}

/** The stroke's width in a new shape: the new shape's scale that draws its line as wide as the pen's. */
function matchingScale(stroke: Stroke): number {
  const penWidth = stroke.type === "highlight" ? strokeWidth("highlight", stroke.props.size) : drawStrokeWidth(stroke.props.size);
  return (penWidth * stroke.props.scale) / strokeWidth("line", stroke.props.size);
}

function linePoints(points: readonly Vec[]) {
  const indexes = getIndicesBetween(undefined, undefined, points.length);
  return Object.fromEntries(points.map((p, i) => [indexes[i], { id: indexes[i], index: indexes[i], x: p.x - points[0].x, y: p.y - points[0].y }]));
}

/** Deletes the strokes and puts the recognised shape in their place, as one step of the history. */
function replace(editor: Editor, strokes: Stroke[], result: Recognized, space: "frame" | "page"): void {
  const first = strokes[0];
  const parentFromPage = editor.getShape(first.parentId as TLShapeId) ? editor.getShapePageTransform(first.parentId as TLShapeId).clone().invert() : undefined;
  // Single strokes are read in their own turned frame; several strokes on the page.
  const toParent = (p: Vec): Vec => {
    if (space === "frame") {
      const r = rotate(p, first.rotation);
      return { x: first.x + r.x, y: first.y + r.y };
    }
    return parentFromPage ? parentFromPage.applyToPoint(p) : p;
  };
  const baseRotation = space === "frame" ? first.rotation : 0;
  const style = {
    color: first.props.color,
    size: first.props.size,
    dash: first.type === "draw" ? first.props.dash : ("solid" as const),
    scale: matchingScale(first),
  };
  const common = {
    parentId: first.parentId,
    index: first.index,
    opacity: first.opacity,
    meta: {
      ...(first.type === "highlight" ? { [RECOGNIZED_HIGHLIGHT]: true } : {}),
      // A stroke in a custom colour becomes a shape in that colour.
      ...(customColourOf(first.meta) ? { [CUSTOM_BRUSH_COLOR]: customColourOf(first.meta) } : {}),
    },
  };
  let shape: TLShapePartial;
  if (result.kind === "geo") {
    const origin = toParent(result.origin);
    shape = {
      ...common,
      type: "geo",
      x: origin.x,
      y: origin.y,
      rotation: baseRotation + result.rotation,
      props: { geo: result.geo, w: result.w, h: result.h, fill: first.type === "draw" ? first.props.fill : "none", ...style },
    } as TLShapePartial;
  } else {
    const through = result.kind === "line" ? [result.start, result.end] : [...result.vertices, result.vertices[0]];
    const points = through.map(toParent);
    shape = { ...common, type: "line", x: points[0].x, y: points[0].y, rotation: 0, props: { ...style, spline: "line", points: linePoints(points) } } as TLShapePartial;
  }
  editor.mark("recognition");
  editor.run(() => {
    editor.deleteShapes(strokes.map((s) => s.id));
    editor.createShape(shape);
  });
}
