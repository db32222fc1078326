// The partial eraser: a rounded-rectangle eraser that masks away the parts of shapes it passes
// over instead of deleting them; a shape erased all over is deleted.
import { StateNode, type Editor, type TLEventHandlers, type TLPointerEventInfo, type TLShape, type TLShapeId, type TLShapePartial, type TLStateNodeConstructor } from "tldraw";
import { coversRect } from "./coverage";
import { strokeMargin } from "./margins";
import { INK_ERASER_MASK, MASKABLE_TYPES, readInkEraserMask, type EraserPath, type Vec } from "./mask";
import { segmentPolygons, unmaskedGeometry } from "./mask-render";

export const PARTIAL_ERASER = "partial-eraser";
export const DEFAULT_ERASER_SIZE = 24;
export const MIN_ERASER_SIZE = 12;
export const MAX_ERASER_SIZE = 72;
const SKIP_SAMPLE = 0.075;
const COLLINEAR = 0.005;

const sizes = new WeakMap<Editor, number>();

/** The eraser's size in screen pixels: 12 to 72, rounded; anything else gives 24. */
export function normaliseEraserSize(size: unknown): number {
  if (typeof size !== "number" || !Number.isFinite(size)) return DEFAULT_ERASER_SIZE;
  return Math.min(MAX_ERASER_SIZE, Math.max(MIN_ERASER_SIZE, Math.round(size)));
}

export function setPartialEraserSize(editor: Editor, size: unknown): void {
  sizes.set(editor, normaliseEraserSize(size));
}

export const partialEraserSize = (editor: Editor) => sizes.get(editor) ?? DEFAULT_ERASER_SIZE;

type Touched = { original: TLShape; paths: EraserPath[]; current?: EraserPath; lastHit: boolean };
type Candidate = { shape: TLShape; minX: number; minY: number; maxX: number; maxY: number };

class Idle extends StateNode {
  static override id = "idle";

  override onEnter = () => this.editor.setCursor({ type: "cross", rotation: 0 });

  override onPointerDown: TLEventHandlers["onPointerDown"] = (info) => {
    if (info.button !== 0 || this.editor.getInstanceState().isReadonly) return;
    this.parent.transition("erasing", info);
  };
}

class Erasing extends StateNode {
  static override id = "erasing";

  private pageId = "";
  private halfX = 0;
  private halfY = 0;
  private candidates: Candidate[] = [];
  private touched = new Map<TLShapeId, Touched>();
  private samples: Vec[] = [];
  private last: Vec | undefined;
  private frame = 0;
  private outline: HTMLDivElement | undefined;
  private stopDeleteWatch: (() => void) | undefined;

  override onEnter = (info: TLPointerEventInfo) => {
    const editor = this.editor;
    const size = partialEraserSize(editor);
    const zoom = editor.getZoomLevel();
    this.pageId = editor.getCurrentPageId();
    this.halfX = size / (2 * zoom);
    this.halfY = (this.halfX * 5) / 4;
    this.touched = new Map();
    this.samples = [];
    this.last = undefined;
    // Each candidate with its page bounds grown by what can still hit it, so that a sweep far
    // from a shape costs one box test.
    const reach = Math.hypot(this.halfX, this.halfY);
    this.candidates = editor
      .getCurrentPageShapes()
      .filter((s) => {
        if (s.isLocked || !MASKABLE_TYPES.has(s.type)) return false;
        if (s.type === "draw" || s.type === "highlight") return (s.props as { segments: Array<{ points: unknown[] }> }).segments.some((g) => g.points.length > 0);
        return true;
      })
      .flatMap((shape) => {
        const box = editor.getShapePageBounds(shape);
        if (!box) return [];
        const grow = reach + strokeMargin(shape);
        return [{ shape, minX: box.minX - grow, minY: box.minY - grow, maxX: box.maxX + grow, maxY: box.maxY + grow }];
      });
    this.showOutline(size);
    // Deleting a shape the eraser may touch ends the erasing.
    this.stopDeleteWatch = editor.sideEffects.registerAfterDeleteHandler("shape", (shape) => {
      if (MASKABLE_TYPES.has(shape.type)) this.reset();
    });
    this.queue(editor.inputs.currentPagePoint, true);
    void info;
  };

  override onExit = () => {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.outline?.remove();
    this.outline = undefined;
    this.stopDeleteWatch?.();
    this.stopDeleteWatch = undefined;
  };

  override onPointerMove: TLEventHandlers["onPointerMove"] = () => {
    if (this.editor.getCurrentPageId() !== this.pageId) return this.reset();
    this.moveOutline();
    this.queue(this.editor.inputs.currentPagePoint, false);
  };

  override onPointerUp: TLEventHandlers["onPointerUp"] = () => this.finish();
  override onComplete: TLEventHandlers["onComplete"] = () => this.finish();
  override onCancel: TLEventHandlers["onCancel"] = () => this.reset();

  private queue(point: { x: number; y: number }, first: boolean) {
    const p = { x: point.x, y: point.y };
    const previous = this.samples[this.samples.length - 1] ?? this.last;
    if (!first && previous && Math.hypot(p.x - previous.x, p.y - previous.y) < SKIP_SAMPLE * this.halfY) {
      this.pendingLast = p;
      return;
    }
    this.pendingLast = undefined;
    this.samples.push(p);
    if (!this.frame) this.frame = requestAnimationFrame(() => this.flush());
  }

  private pendingLast: Vec | undefined;

  /** Tests the swept segments against the candidates and extends the touched shapes' paths. */
  private flush() {
    this.frame = 0;
    const editor = this.editor;
    const samples = this.samples;
    this.samples = [];
    const reach = Math.hypot(this.halfX, this.halfY);
    const changed = new Set<TLShapeId>();
    for (const point of samples) {
      const from = this.last ?? point;
      this.last = point;
      const [minX, maxX] = from.x < point.x ? [from.x, point.x] : [point.x, from.x];
      const [minY, maxY] = from.y < point.y ? [from.y, point.y] : [point.y, from.y];
      for (const candidate of this.candidates) {
        const shape = candidate.shape;
        if (maxX < candidate.minX || minX > candidate.maxX || maxY < candidate.minY || minY > candidate.maxY) {
          // Out of reach: this sample does not hit it, so a later hit starts a new path.
          const entry = this.touched.get(shape.id);
          if (entry) entry.lastHit = false;
          continue;
        }
        const current = editor.getShape(shape.id);
        if (!current) continue;
        const toLocal = editor.getShapePageTransform(current).clone().invert();
        const a = toLocal.applyToPoint(from);
        const b = toLocal.applyToPoint(point);
        // Swept over what is already erased too: paths that add nothing are dropped at the end.
        const geometry = unmaskedGeometry(editor, current) as unknown as Outline & { isFilled: boolean; hitTestPoint(p: Vec, margin: number, inside: boolean): boolean };
        const margin = strokeMargin(current);
        // A filled shape is hit from inside too.
        const fill = (current.props as { fill?: unknown }).fill;
        const filled = geometry.isFilled || (typeof fill === "string" && fill !== "none");
        const hit = distanceToOutline(geometry, a, b) <= reach + margin || (filled && geometry.hitTestPoint(b, 0, true));
        const entry = this.touched.get(shape.id) ?? { original: current, paths: [], lastHit: false };
        if (hit) {
          if (entry.lastHit && entry.current) this.extend(entry.current, b);
          else {
            const rotation = editor.getShapePageTransform(current).rotation();
            const xAxis = rotateVec({ x: this.halfX, y: 0 }, -rotation);
            const yAxis = rotateVec({ x: 0, y: this.halfY }, -rotation);
            entry.current = {
              points: a.x === b.x && a.y === b.y ? [{ x: b.x, y: b.y }] : [{ x: a.x, y: a.y }, { x: b.x, y: b.y }],
              radiusX: Math.abs(xAxis.x) + Math.abs(yAxis.x),
              radiusY: Math.abs(xAxis.y) + Math.abs(yAxis.y),
              roundedRect: { xAxis, yAxis },
            };
            entry.paths.push(entry.current);
          }
          this.touched.set(shape.id, entry);
          changed.add(shape.id);
        }
        entry.lastHit = hit;
      }
    }
    this.preview(changed);
  }

  private extend(path: EraserPath, p: Vec) {
    const points = path.points;
    const n = points.length;
    if (n >= 2) {
      const a = points[n - 2];
      const b = points[n - 1];
      const crossing = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      if (Math.abs(crossing) / Math.max(1e-9, Math.hypot(p.x - a.x, p.y - a.y)) <= COLLINEAR * this.halfY) {
        points[n - 1] = { x: p.x, y: p.y };
        return;
      }
    }
    points.push({ x: p.x, y: p.y });
  }

  /** Shows the pending paths on the shapes touched just now at once, outside the history. */
  private preview(changed: ReadonlySet<TLShapeId>) {
    const updates: TLShapePartial[] = [];
    for (const id of changed) {
      const entry = this.touched.get(id)!;
      const base = readInkEraserMask(entry.original.meta[INK_ERASER_MASK]) ?? [];
      updates.push({ id, type: entry.original.type, meta: { ...entry.original.meta, [INK_ERASER_MASK]: [...base, ...clonePaths(entry.paths)] } });
    }
    if (updates.length) this.editor.run(() => this.editor.updateShapes(updates), { history: "ignore" });
  }

  private revertPreview() {
    // Put whole records back: a partial update would merge the meta and keep the preview's mask.
    const records: TLShape[] = [];
    for (const [id, entry] of this.touched) {
      const now = this.editor.getShape(id);
      if (now) records.push({ ...now, meta: entry.original.meta });
    }
    if (records.length) this.editor.run(() => this.editor.store.put(records), { history: "ignore" });
  }

  private finish() {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    if (this.pendingLast) this.samples.push(this.pendingLast);
    this.pendingLast = undefined;
    if (this.samples.length) this.flush();
    const editor = this.editor;
    const touched = [...this.touched];
    this.revertPreview();
    this.touched = new Map();
    const deletions: TLShapeId[] = [];
    const updates: TLShapePartial[] = [];
    for (const [id, entry] of touched) {
      const now = editor.getShape(id);
      // Changed by someone else meanwhile: leave it as it is now.
      if (!now || now.x !== entry.original.x || now.y !== entry.original.y || now.props !== entry.original.props || now.rotation !== entry.original.rotation) continue;
      const existing = readInkEraserMask(now.meta[INK_ERASER_MASK]) ?? [];
      const fresh = entry.paths.filter((p) => !coveredBy(p, existing));
      if (fresh.length === 0) continue;
      const bounds = editor.getShapeGeometry(now).bounds;
      const margin = strokeMargin(now);
      const rect = { x: bounds.x - margin, y: bounds.y - margin, w: bounds.w + 2 * margin, h: bounds.h + 2 * margin };
      const pieces = [...existing, ...fresh].flatMap(segmentPolygons);
      if (coversRect(rect, pieces) && !hasText(now)) deletions.push(id);
      else updates.push({ id, type: now.type, meta: { ...now.meta, [INK_ERASER_MASK]: [...existing, ...fresh] } });
    }
    if (deletions.length || updates.length) {
      editor.mark("partial erase");
      editor.run(() => {
        if (updates.length) editor.updateShapes(updates);
        if (deletions.length) editor.deleteShapes(deletions);
      });
      editor.mark("partial erase end");
    }
    this.parent.transition("idle");
  }

  private reset() {
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.revertPreview();
    this.touched = new Map();
    this.samples = [];
    this.parent.transition("idle");
  }

  private showOutline(size: number) {
    const container = this.editor.getContainer();
    const div = document.createElement("div");
    div.dataset.partialEraserOutline = "";
    Object.assign(div.style, {
      position: "absolute",
      width: `${size}px`,
      height: `${(size * 5) / 4}px`,
      border: "1px solid #333",
      boxShadow: "0 0 0 1px #fff",
      borderRadius: "20%",
      pointerEvents: "none",
      zIndex: "1000",
      transform: "translate(-50%, -50%)",
    });
    container.appendChild(div);
    this.outline = div;
    this.moveOutline();
  }

  private moveOutline() {
    if (!this.outline) return;
    const p = this.editor.inputs.currentScreenPoint;
    const box = this.editor.getViewportScreenBounds();
    this.outline.style.left = `${p.x - box.x}px`;
    this.outline.style.top = `${p.y - box.y}px`;
  }
}

type Outline = { vertices: Vec[]; isClosed: boolean; isLabel?: boolean; children?: Outline[] };

function segmentToSegment(a: Vec, b: Vec, c: Vec, d: Vec): number {
  const cross = (o: Vec, p: Vec, q: Vec) => (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  const d1 = cross(a, b, c);
  const d2 = cross(a, b, d);
  const d3 = cross(c, d, a);
  const d4 = cross(c, d, b);
  if (d1 * d2 < 0 && d3 * d4 < 0) return 0;
  const toSegment = (p: Vec, s: Vec, e: Vec) => {
    const dx = e.x - s.x;
    const dy = e.y - s.y;
    const l2 = dx * dx + dy * dy;
    const t = l2 === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - s.x) * dx + (p.y - s.y) * dy) / l2));
    return Math.hypot(p.x - (s.x + dx * t), p.y - (s.y + dy * t));
  };
  return Math.min(toSegment(a, c, d), toSegment(b, c, d), toSegment(c, a, b), toSegment(d, a, b));
}

/** The exact distance from the segment a→b to a shape's drawn outline, labels left out. */
function distanceToOutline(geometry: Outline, a: Vec, b: Vec): number {
  if (geometry.children) return Math.min(Infinity, ...geometry.children.filter((c) => !c.isLabel).map((c) => distanceToOutline(c, a, b)));
  const v = geometry.vertices;
  if (v.length === 1) return segmentToSegment(a, b, v[0], v[0]);
  let best = Infinity;
  const edges = geometry.isClosed ? v.length : v.length - 1;
  for (let i = 0; i < edges; i++) best = Math.min(best, segmentToSegment(a, b, v[i], v[(i + 1) % v.length]));
  return best;
}

const rotateVec = (v: Vec, angle: number): Vec => ({ x: v.x * Math.cos(angle) - v.y * Math.sin(angle), y: v.x * Math.sin(angle) + v.y * Math.cos(angle) });
const clonePaths = (paths: EraserPath[]) => paths.map((p) => ({ ...p, points: [...p.points] }));

/** A geo or an arrow with text is only ever masked: its label must stay. */
function hasText(shape: TLShape): boolean {
  if (shape.type !== "geo" && shape.type !== "arrow") return false;
  const text = (shape.props as { text?: unknown }).text;
  return typeof text === "string" && text.trim().length > 0;
}

/** Whether the masks already there erase all of this new path. */
function coveredBy(path: EraserPath, existing: EraserPath[]): boolean {
  if (existing.length === 0 || !path.roundedRect) return false;
  const pieces = existing.flatMap(segmentPolygons);
  return segmentPolygons(path).every((polygon) => {
    const xs = polygon.map((p) => p.x);
    const ys = polygon.map((p) => p.y);
    const rect = { x: Math.min(...xs), y: Math.min(...ys), w: Math.max(...xs) - Math.min(...xs), h: Math.max(...ys) - Math.min(...ys) };
    return coversRect(rect, pieces);
  });
}

/** The partial eraser tool. */
export class PartialEraserTool extends StateNode {
  static override id = PARTIAL_ERASER;
  static override initial = "idle";
  static override children = (): TLStateNodeConstructor[] => [Idle, Erasing as unknown as TLStateNodeConstructor];
}
