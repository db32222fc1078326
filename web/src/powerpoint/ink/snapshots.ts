// What the canvas page does with a slide's ink snapshot: check it against the editor's schema,
// merge it with ink drawn while it loaded, put it into the editor, and scale it to the canvas.
import {
  Box,
  CameraRecordType,
  InstancePageStateRecordType,
  TLDOCUMENT_ID,
  getIndicesBetween,
  loadSnapshot,
  reverseRecordsDiff,
  type Editor,
  type IndexKey,
  type RecordsDiff,
  type StoreSchema,
  type TLPage,
  type TLRecord,
  type TLShape,
  type TLStoreSnapshot,
} from "tldraw";
import { INK_ERASER_MASK, MASKABLE_TYPES, readInkEraserMask, scaleInkEraserMask } from "../../whiteboard-kit/eraser/mask";
import type { InkSnapshot } from "./annotation-text";
import { deepEqual } from "./deep-equal";

export const INVALID_ANNOTATION_SCHEMA = "INVALID_ANNOTATION_SCHEMA";
export const INVALID_ANNOTATION_ID = "INVALID_ANNOTATION_ID";
export const INVALID_ANNOTATION_DOCUMENT = "INVALID_ANNOTATION_DOCUMENT";
export const INVALID_ANNOTATION_VIEWPORT = "INVALID_ANNOTATION_VIEWPORT";

/** The document meta key holding the canvas size, in CSS pixels, that the ink was laid out in. */
export const VIEWPORT_KEY = "powerpointCanvasViewport";

export type Viewport = { width: number; height: number };
export type LoadResult = { mode: "content" | "append"; updatedRecords: number; removedRecords: number };

type AnyRecord = TLRecord & { [key: string]: unknown };
type ShapeLike = { id: string; typeName: "shape"; type: string; x: number; y: number; props: Record<string, unknown>; meta: Record<string, unknown> };

// ---- validation ---------------------------------------------------------------------------------

const validated = new WeakMap<object, { schema: StoreSchema<TLRecord, unknown>; records: TLRecord[] }>();

/**
 * The snapshot's document-scope records, migrated to the editor's schema, each under its own id,
 * with the document and a page. The records themselves are validated by the store when a load
 * puts them (it validates every record it is given, a new one as new, and a load that fails there
 * puts the old records back), so a slide's points are not validated twice on the way in; a
 * snapshot stored without being put is checked with `validateRecords`.
 */
export function validateSnapshot(editor: Editor, snapshot: InkSnapshot): TLRecord[] {
  const schema = editor.store.schema as StoreSchema<TLRecord, unknown>;
  const known = validated.get(snapshot);
  if (known && known.schema === schema) return known.records;
  let migrated: Record<string, unknown>;
  try {
    const result = schema.migrateStoreSnapshot(snapshot as unknown as TLStoreSnapshot);
    if (result.type !== "success") throw new Error(INVALID_ANNOTATION_SCHEMA);
    migrated = result.value as Record<string, unknown>;
  } catch {
    throw new Error(INVALID_ANNOTATION_SCHEMA);
  }
  const documentTypes = editor.store.scopedTypes.document;
  const records: TLRecord[] = [];
  for (const [id, value] of Object.entries(migrated)) {
    const record = value as TLRecord;
    if (!documentTypes.has(record?.typeName)) continue;
    if (record.id !== id) throw new Error(INVALID_ANNOTATION_ID);
    records.push(record);
  }
  if (!records.some((r) => r.id === TLDOCUMENT_ID) || !records.some((r) => r.typeName === "page")) {
    throw new Error(INVALID_ANNOTATION_DOCUMENT);
  }
  validated.set(snapshot, { schema, records });
  return records;
}

/** Validates every record of the snapshot as a new record, as a load's store would; throws the kit's error. */
export function validateRecords(editor: Editor, snapshot: InkSnapshot): void {
  const schema = editor.store.schema as StoreSchema<TLRecord, unknown>;
  for (const record of validateSnapshot(editor, snapshot)) schema.validateRecord(editor.store, record, "createRecord", null);
}

/**
 * The editor's document as a snapshot. Its records are the editor's own, validated when they were
 * put, so it is remembered as validated: putting it back later (a cached slide) costs no second
 * pass over every point of every stroke.
 */
export function documentSnapshotOf(editor: Editor): InkSnapshot {
  const snapshot = editor.store.getStoreSnapshot("document") as unknown as InkSnapshot;
  const schema = editor.store.schema as StoreSchema<TLRecord, unknown>;
  validated.set(snapshot, { schema, records: Object.values(snapshot.store) as TLRecord[] });
  return snapshot;
}

const byIndex = (a: { index: string }, b: { index: string }) => (a.index < b.index ? -1 : a.index > b.index ? 1 : 0);
const pagesOf = (records: Iterable<unknown>) => [...records].filter((r): r is TLPage => (r as TLRecord)?.typeName === "page").sort(byIndex);
const isShape = (r: unknown): r is TLShape => (r as TLRecord)?.typeName === "shape";

// ---- merging ------------------------------------------------------------------------------------

/**
 * Stored ink under the ink drawn while it loaded: stored shapes go below every new one, and every
 * local edit (a record, or null for a deletion) wins.
 */
export function mergeStoredWithLocal(
  editor: Editor,
  stored: InkSnapshot,
  base: InkSnapshot,
  edits: ReadonlyMap<string, TLRecord | null | undefined>,
): InkSnapshot {
  const records = validateSnapshot(editor, stored);
  const pageA = pagesOf(records)[0];
  const pageB = pagesOf(Object.values(base.store))[0] ?? pageA;
  if (edits.size === 0 && pageA.id === pageB.id) return stored;

  const storedIds = new Set(records.map((r) => r.id as string));
  const added = [...edits.values()].filter((r): r is TLShape => isShape(r) && r.parentId === pageB.id && !storedIds.has(r.id));
  const kept = records.filter((r): r is TLShape => isShape(r) && r.parentId === pageA.id && !edits.has(r.id));
  const lowest = added.map((s) => s.index).sort()[0];
  const fresh = new Map<string, IndexKey>();
  if (lowest !== undefined && kept.some((s) => s.index >= lowest)) {
    const ordered = [...kept].sort(byIndex);
    const indexes = getIndicesBetween(undefined, lowest, ordered.length);
    ordered.forEach((s, i) => fresh.set(s.id, indexes[i]));
  }

  const renamed = pageA.id !== pageB.id;
  const store: Record<string, unknown> = {};
  for (const record of records) {
    let next = record as AnyRecord;
    if (renamed && record.id === pageA.id) next = { ...next, id: pageB.id } as AnyRecord;
    if (isShape(next)) {
      if (renamed && next.parentId === pageA.id) next = { ...next, parentId: pageB.id } as AnyRecord;
      const index = fresh.get(next.id);
      if (index !== undefined) next = { ...next, index } as AnyRecord;
    }
    store[next.id] = next;
  }
  for (const [id, record] of edits) {
    if (record) store[id] = record;
    else delete store[id];
  }
  return { store, schema: editor.store.schema.serialize() };
}

// ---- loading ------------------------------------------------------------------------------------

/** Puts `next` into the store as one remote change without side effects; on failure puts the old back. */
function applyAsOne(editor: Editor, next: Map<string, TLRecord>, removeMissing: boolean): { updated: number; removed: number } {
  const diff: RecordsDiff<TLRecord> = { added: {}, updated: {}, removed: {} };
  const current = new Map(editor.store.allRecords().map((r) => [r.id as string, r]));
  for (const [id, record] of next) {
    const before = current.get(id);
    if (!before) diff.added[id as TLRecord["id"]] = record;
    else if (!deepEqual(before, record)) diff.updated[id as TLRecord["id"]] = [before, record];
  }
  if (removeMissing) {
    for (const [id, record] of current) if (!next.has(id)) diff.removed[id as TLRecord["id"]] = record;
  }
  const apply = (d: RecordsDiff<TLRecord>) => editor.store.mergeRemoteChanges(() => editor.store.applyDiff(d, { runCallbacks: false }));
  try {
    apply(diff);
  } catch (error) {
    apply(reverseRecordsDiff(diff) as RecordsDiff<TLRecord>);
    throw error;
  }
  return { updated: Object.keys(diff.added).length + Object.keys(diff.updated).length, removed: Object.keys(diff.removed).length };
}

/** Replaces the editor's document with the snapshot's, keeping the user's tool and view. */
export function loadContent(editor: Editor, snapshot: InkSnapshot): LoadResult {
  const records = validateSnapshot(editor, snapshot);
  const pages = pagesOf(records);
  const pageIds = new Set<string>(pages.map((p) => p.id));
  const tool = editor.getCurrentToolId();
  const camera = editor.getCamera();
  editor.complete();

  const documentTypes = editor.store.scopedTypes.document;
  const next = new Map<string, TLRecord>();
  for (const record of editor.store.allRecords()) {
    if (documentTypes.has(record.typeName)) continue;
    if (record.typeName === "camera" && !pageIds.has(record.id.slice("camera:".length))) continue;
    if (record.typeName === "instance_page_state") {
      if (!pageIds.has(record.pageId)) continue;
      next.set(record.id, {
        ...record,
        selectedShapeIds: [],
        hintingShapeIds: [],
        erasingShapeIds: [],
        editingShapeId: null,
        hoveredShapeId: null,
        croppingShapeId: null,
        focusedGroupId: null,
      });
      continue;
    }
    next.set(record.id, record);
  }
  for (const record of records) next.set(record.id, record);

  const instance = [...next.values()].find((r) => r.typeName === "instance");
  let currentPageId = instance && instance.typeName === "instance" ? (instance.currentPageId as string) : pages[0].id;
  if (!pageIds.has(currentPageId)) {
    currentPageId = pages[0].id;
    if (instance) next.set(instance.id, { ...instance, currentPageId: pages[0].id } as TLRecord);
  }
  for (const page of pages) {
    const cameraId = CameraRecordType.createId(page.id);
    if (!next.has(cameraId)) {
      const at = page.id === currentPageId ? { x: camera.x, y: camera.y, z: camera.z } : {};
      next.set(cameraId, CameraRecordType.create({ id: cameraId, ...at }));
    }
    const stateId = InstancePageStateRecordType.createId(page.id);
    if (!next.has(stateId)) next.set(stateId, InstancePageStateRecordType.create({ id: stateId, pageId: page.id }));
  }

  const { updated, removed } = applyAsOne(editor, next, true);
  if (editor.getCurrentToolId() !== tool) editor.setCurrentTool(tool);
  return { mode: "content", updatedRecords: updated, removedRecords: removed };
}

/** Puts every record of the snapshot over the editor's record of its id; removes nothing. */
export function appendRecords(editor: Editor, snapshot: InkSnapshot): LoadResult {
  const records = validateSnapshot(editor, snapshot);
  const { updated } = applyAsOne(editor, new Map(records.map((r) => [r.id as string, r])), false);
  return { mode: "append", updatedRecords: updated, removedRecords: 0 };
}

/** Puts back the free-drawing canvas shown before a slide show, with the user's tool and styles. */
export function restoreOutsideShow(editor: Editor, snapshot: InkSnapshot): void {
  const tool = editor.getCurrentToolId();
  const camera = editor.getCamera();
  const { stylesForNextShape, opacityForNextShape, isToolLocked, isPenMode } = editor.getInstanceState();
  editor.cancel();
  loadSnapshot(editor.store, snapshot as unknown as TLStoreSnapshot);
  editor.updateInstanceState({ stylesForNextShape, opacityForNextShape, isToolLocked, isPenMode });
  editor.setCurrentTool(tool);
  editor.setCamera({ x: camera.x, y: camera.y, z: camera.z });
}

// ---- scaling ------------------------------------------------------------------------------------

const positive = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n) && n > 0;
const scalePoint = <P extends { x: number; y: number }>(p: P, f: number): P => ({ ...p, x: p.x * f, y: p.y * f });

/** The shape at `factor` times its size: position, sizes, and every point it is drawn through. */
export function scaleShape<S extends ShapeLike | TLShape>(shape: S, factor: number): S {
  const props = { ...(shape.props as Record<string, unknown>) };
  if (shape.type === "text" || shape.type === "note") {
    if (typeof props.scale === "number") props.scale *= factor;
  } else {
    for (const key of ["w", "h", "growY", "bend"]) if (typeof props[key] === "number") props[key] = (props[key] as number) * factor;
  }
  if ((shape.type === "draw" || shape.type === "highlight") && Array.isArray(props.segments)) {
    props.segments = (props.segments as Array<{ points?: Array<{ x: number; y: number }> }>).map((segment) => ({
      ...segment,
      points: Array.isArray(segment.points) ? segment.points.map((p) => scalePoint(p, factor)) : segment.points,
    }));
  } else if (shape.type === "line" && props.points && typeof props.points === "object") {
    props.points = Object.fromEntries(
      Object.entries(props.points as Record<string, { x: number; y: number }>).map(([k, p]) => [k, scalePoint(p, factor)]),
    );
  } else if (shape.type === "arrow") {
    for (const end of ["start", "end"]) {
      const terminal = props[end] as { x?: unknown; y?: unknown } | undefined;
      if (terminal && typeof terminal.x === "number" && typeof terminal.y === "number") props[end] = scalePoint(terminal as { x: number; y: number }, factor);
    }
  }
  return { ...shape, x: shape.x * factor, y: shape.y * factor, props } as S;
}

/** The shape with its partial-eraser mask at `factor` times its size; a damaged mask stays as it is. */
export function scaleEraserMask<S extends ShapeLike | TLShape>(shape: S, factor: number): S {
  if (factor === 1 || !MASKABLE_TYPES.has(shape.type)) return shape;
  const mask = readInkEraserMask((shape.meta as Record<string, unknown> | undefined)?.[INK_ERASER_MASK]);
  if (!mask) return shape;
  return { ...shape, meta: { ...shape.meta, [INK_ERASER_MASK]: scaleInkEraserMask(mask, factor, factor) } } as S;
}

const fitted = new WeakMap<object, { width: number; height: number; result: InkSnapshot }>();

/** The snapshot laid out for a canvas of `viewport`'s width; records the viewport it now fits. */
export function fitSnapshotToViewport(snapshot: InkSnapshot, viewport: Viewport): InkSnapshot {
  const known = fitted.get(snapshot);
  if (known && known.width === viewport.width && known.height === viewport.height) return known.result;
  const document = snapshot.store[TLDOCUMENT_ID] as { meta?: Record<string, unknown> } | undefined;
  if (!document) return snapshot;
  const stored = document.meta?.[VIEWPORT_KEY] as { width?: unknown; height?: unknown } | undefined;
  if (stored !== undefined && (!positive(stored?.width) || !positive(stored?.height))) throw new Error(INVALID_ANNOTATION_VIEWPORT);
  if (stored && stored.width === viewport.width && stored.height === viewport.height) return snapshot;
  const factor = stored ? viewport.width / (stored.width as number) : 1;
  if (!positive(factor)) throw new Error(INVALID_ANNOTATION_VIEWPORT);
  const store: Record<string, unknown> = {};
  for (const [id, record] of Object.entries(snapshot.store)) {
    store[id] = factor !== 1 && isShape(record) ? scaleEraserMask(scaleShape(record, factor), factor) : record;
  }
  store[TLDOCUMENT_ID] = { ...document, meta: { ...document.meta, [VIEWPORT_KEY]: { width: viewport.width, height: viewport.height } } };
  const result = { ...snapshot, store };
  fitted.set(snapshot, { width: viewport.width, height: viewport.height, result });
  return result;
}

/** Keeps records that come back late (undo, redo, late edits) at the canvas's current scale. */
export class ViewportNormalizer {
  private readonly widths = new WeakMap<object, number>();

  constructor(public viewport: Viewport) {}

  remember(shape: ShapeLike | TLShape): void {
    if (!this.widths.has(shape.props)) this.widths.set(shape.props, this.viewport.width);
    const mask = (shape.meta as Record<string, unknown> | undefined)?.[INK_ERASER_MASK];
    if (typeof mask === "object" && mask !== null && !this.widths.has(mask)) this.widths.set(mask, this.viewport.width);
  }

  normalize<R extends TLRecord>(record: R): R {
    const width = this.viewport.width;
    if (record.id === TLDOCUMENT_ID) {
      const meta = (record as { meta?: Record<string, unknown> }).meta ?? {};
      const stored = meta[VIEWPORT_KEY] as Viewport | undefined;
      if (stored && stored.width === width && stored.height === this.viewport.height) return record;
      return { ...record, meta: { ...meta, [VIEWPORT_KEY]: { ...this.viewport } } };
    }
    if (!isShape(record)) return record;
    let shape: TLShape = record;
    const shapeWidth = this.widths.get(shape.props) ?? width;
    if (shapeWidth !== width) shape = scaleShape(shape, width / shapeWidth);
    const mask = (shape.meta as Record<string, unknown>)[INK_ERASER_MASK];
    const maskWidth = typeof mask === "object" && mask !== null ? (this.widths.get(mask) ?? width) : width;
    if (maskWidth !== width) shape = scaleEraserMask(shape, width / maskWidth);
    this.remember(shape);
    return shape as unknown as R;
  }

  resize(snapshot: InkSnapshot, viewport: Viewport): InkSnapshot {
    for (const record of Object.values(snapshot.store)) if (isShape(record)) this.remember(record);
    const result = fitSnapshotToViewport(snapshot, viewport);
    this.viewport = { ...viewport };
    for (const record of Object.values(result.store)) if (isShape(record)) this.remember(record);
    return result;
  }
}

// ---- the pen and the view -----------------------------------------------------------------------

/** Settles once the pen is up (at once when it is), the editor is read-only or `signal` aborts. */
export function waitForPenIdle(editor: Editor, signal?: AbortSignal): Promise<void> {
  const idle = () => !editor.inputs.isPointing || editor.getInstanceState().isReadonly || signal?.aborted === true;
  if (idle()) return Promise.resolve();
  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout>;
    const done = () => {
      clearTimeout(timer);
      window.removeEventListener("pointerup", restart, true);
      window.removeEventListener("pointercancel", restart, true);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const check = () => (idle() ? done() : (timer = setTimeout(check, 16)));
    function restart() {
      clearTimeout(timer);
      timer = setTimeout(check, 16);
    }
    window.addEventListener("pointerup", restart, true);
    window.addEventListener("pointercancel", restart, true);
    signal?.addEventListener("abort", done, { once: true });
    timer = setTimeout(check, 16);
  });
}

/** Fits the editor to its container and puts the camera at the origin, at 100 %. */
export function resetViewport(editor: Editor): void {
  const rect = editor.getContainer().getBoundingClientRect();
  if (!(rect.width > 0 && rect.height > 0)) return;
  editor.updateViewportScreenBounds(new Box(rect.left, rect.top, rect.width, rect.height));
  editor.setCamera({ x: 0, y: 0, z: 1 });
}
