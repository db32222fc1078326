// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageRecordType, TLDOCUMENT_ID, createShapeId, type Editor, type TLRecord, type TLShape } from "tldraw";
import { headlessEditor } from "../../whiteboard-kit/testing/headless-editor";
import type { InkSnapshot } from "./annotation-text";
import {
  VIEWPORT_KEY,
  ViewportNormalizer,
  appendRecords,
  fitSnapshotToViewport,
  loadContent,
  mergeStoredWithLocal,
  scaleShape,
  validateSnapshot,
  waitForPenIdle,
} from "./snapshots";

let editor: Editor;
beforeEach(() => {
  editor = headlessEditor();
});
afterEach(() => {
  editor.dispose();
  vi.useRealTimers();
});

const snapshotOf = (e: Editor) => e.store.getStoreSnapshot("document") as unknown as InkSnapshot;

/** A snapshot from a second editor, with the given shapes on its page and the document's viewport. */
function storedInk(shapes: Array<Partial<TLShape> & { type: string }>, viewport?: unknown, pageId?: string): InkSnapshot {
  const other = headlessEditor();
  if (pageId) {
    other.createPage({ id: pageId as never, name: "Slide" });
    other.setCurrentPage(pageId as never);
    other.deletePage(other.getPages().find((p) => p.id !== pageId)!.id);
  }
  other.createShapes(shapes as never);
  if (viewport !== undefined) other.updateDocumentSettings({ meta: { [VIEWPORT_KEY]: viewport } as never });
  const snapshot = snapshotOf(other);
  other.dispose();
  return snapshot;
}

const shapesIn = (s: InkSnapshot) => Object.values(s.store).filter((r) => (r as TLRecord).typeName === "shape") as TLShape[];
const mask = () => [{ points: [{ x: 10, y: 4 }], radiusX: 6, radiusY: 7.5, roundedRect: { xAxis: { x: 6, y: 0 }, yAxis: { x: 0, y: 7.5 } } }];

describe("fitting ink to the canvas", () => {
  it("scales ink stored at width 1280 by 1.5 when shown at 1920 and records the new viewport", () => {
    const ids = { geo: createShapeId(), draw: createShapeId(), line: createShapeId(), arrow: createShapeId(), text: createShapeId() };
    const stored = storedInk(
      [
        { id: ids.geo, type: "geo", x: 100, y: 40, props: { w: 200, h: 80 } as never, meta: { inkEraserMask: mask() } },
        { id: ids.draw, type: "draw", x: 10, y: 20, props: { segments: [{ type: "free", points: [{ x: 0, y: 0, z: 0.5 }, { x: 30, y: 12, z: 0.5 }] }] } as never },
        { id: ids.line, type: "line", x: 0, y: 0, props: { points: { a1: { id: "a1", index: "a1", x: 0, y: 0 }, a2: { id: "a2", index: "a2", x: 40, y: 20 } } } as never },
        { id: ids.arrow, type: "arrow", x: 0, y: 0, props: { start: { x: 0, y: 0 }, end: { x: 60, y: 30 }, bend: 10 } as never },
        { id: ids.text, type: "text", x: 8, y: 8, props: { text: "hi", scale: 2 } as never },
      ],
      { width: 1280, height: 720 },
    );
    const fitted = fitSnapshotToViewport(stored, { width: 1920, height: 1000 });
    const byId = (id: string) => fitted.store[id] as TLShape & { props: Record<string, never>; meta: Record<string, never> };
    expect(byId(ids.geo)).toMatchObject({ x: 150, y: 60, props: { w: 300, h: 120 } });
    expect(byId(ids.geo).meta.inkEraserMask).toEqual([
      { points: [{ x: 15, y: 6 }], radiusX: 9, radiusY: 11.25, roundedRect: { xAxis: { x: 9, y: 0 }, yAxis: { x: 0, y: 11.25 } } },
    ]);
    expect(byId(ids.draw).props.segments).toMatchObject([{ points: [{ x: 0, y: 0 }, { x: 45, y: 18 }] }]);
    expect(byId(ids.line).props.points).toMatchObject({ a2: { x: 60, y: 30 } });
    expect(byId(ids.arrow).props).toMatchObject({ end: { x: 90, y: 45 }, bend: 15 });
    expect(byId(ids.text).props).toMatchObject({ scale: 3 });
    expect((fitted.store[TLDOCUMENT_ID] as { meta: Record<string, unknown> }).meta[VIEWPORT_KEY]).toEqual({ width: 1920, height: 1000 });
    // The stored snapshot itself is left as it was.
    expect((stored.store[ids.geo] as TLShape).x).toBe(100);
    // And the editor accepts what came out.
    expect(() => loadContent(editor, fitted)).not.toThrow();
    expect(editor.getShape(ids.geo)).toMatchObject({ x: 150, props: { w: 300 } });
  });

  it("leaves ink without a recorded viewport unscaled and records the current one", () => {
    const id = createShapeId();
    const stored = storedInk([{ id, type: "geo", x: 100, y: 40, props: { w: 200, h: 80 } as never }]);
    const fitted = fitSnapshotToViewport(stored, { width: 1920, height: 1080 });
    expect(fitted.store[id]).toMatchObject({ x: 100, props: { w: 200 } });
    expect((fitted.store[TLDOCUMENT_ID] as { meta: Record<string, unknown> }).meta[VIEWPORT_KEY]).toEqual({ width: 1920, height: 1080 });
  });

  it.each([
    ["a width of 0", { width: 0, height: 720 }],
    ["a height that is no number", { width: 1280, height: "720" }],
    ["no width at all", { height: 720 }],
  ])("refuses a stored viewport with %s", (_, viewport) => {
    const stored = storedInk([{ type: "geo", x: 0, y: 0 }], viewport);
    expect(() => fitSnapshotToViewport(stored, { width: 1920, height: 1080 })).toThrow("INVALID_ANNOTATION_VIEWPORT");
  });

  it("scales a damaged eraser mask not at all instead of failing the slide", () => {
    const shape = { id: "shape:a", typeName: "shape" as const, type: "geo", x: 1, y: 1, props: { w: 10, h: 10 }, meta: { inkEraserMask: [{ points: [{ x: "1", y: 2 }] }] } };
    const scaled = scaleShape(shape, 2);
    expect(scaled.props).toEqual({ w: 20, h: 20 });
    const stored = storedInk([{ type: "geo", x: 0, y: 0, meta: { inkEraserMask: [{ points: [{ x: Infinity, y: 0 }], radiusX: 1, radiusY: 1 }] } as never }], { width: 100, height: 100 });
    const fitted = fitSnapshotToViewport(stored, { width: 200, height: 100 });
    expect(shapesIn(fitted)[0].meta.inkEraserMask).toEqual(shapesIn(stored)[0].meta.inkEraserMask);
  });

  it("brings a late record that still has the old scale up to the current one", () => {
    const id = createShapeId();
    const stored = storedInk([{ id, type: "geo", x: 10, y: 10, props: { w: 100, h: 100 } as never }], { width: 1000, height: 500 });
    const normalizer = new ViewportNormalizer({ width: 1000, height: 500 });
    const resized = normalizer.resize(stored, { width: 2000, height: 900 });
    expect(resized.store[id]).toMatchObject({ props: { w: 200 } });
    // An undo hands back the record from before the resize.
    const late = normalizer.normalize(stored.store[id] as TLShape);
    expect(late).toMatchObject({ x: 20, props: { w: 200 } });
    // A record already at the current scale passes as it is.
    expect(normalizer.normalize(resized.store[id] as TLShape)).toBe(resized.store[id]);
  });
});

describe("checking and merging stored ink", () => {
  it("refuses a snapshot without a page, or with a record under another id", () => {
    const stored = storedInk([{ type: "geo", x: 0, y: 0 }]);
    const noPage = { ...stored, store: Object.fromEntries(Object.entries(stored.store).filter(([, r]) => (r as TLRecord).typeName !== "page" && (r as TLRecord).typeName !== "shape")) };
    expect(() => validateSnapshot(editor, noPage)).toThrow("INVALID_ANNOTATION_DOCUMENT");
    const shape = shapesIn(stored)[0];
    const misfiled = { ...stored, store: { ...stored.store, "shape:elsewhere": shape } };
    expect(() => validateSnapshot(editor, misfiled)).toThrow("INVALID_ANNOTATION_ID");
    expect(() => validateSnapshot(editor, { store: {}, schema: { schemaVersion: 99, sequences: {} } })).toThrow("INVALID_ANNOTATION_SCHEMA");
  });

  it("puts stored ink of a page with another id onto the editor's page, below ink drawn meanwhile", () => {
    const loadedId = createShapeId("loaded");
    const stored = storedInk([{ id: loadedId, type: "geo", x: 0, y: 0, index: "a9" as never }], undefined, PageRecordType.createId("other"));
    const base = snapshotOf(editor);
    const pageId = editor.getCurrentPageId();
    const drawnId = createShapeId("drawn");
    editor.createShapes([{ id: drawnId, type: "geo", x: 5, y: 5, index: "a1" as never }]);
    const edits = new Map<string, TLRecord | null>([[drawnId, editor.getShape(drawnId)!]]);

    const merged = mergeStoredWithLocal(editor, stored, base, edits);
    const loaded = merged.store[loadedId] as TLShape;
    const drawn = merged.store[drawnId] as TLShape;
    expect(loaded.parentId).toBe(pageId);
    expect(merged.store[PageRecordType.createId("other")]).toBeUndefined();
    expect(loaded.index < drawn.index).toBe(true);

    loadContent(editor, merged);
    expect(editor.getCurrentPageShapesSorted().map((s) => s.id)).toEqual([loadedId, drawnId]);
  });
});

describe("loading ink into the editor", () => {
  it("keeps the user's tool and empties the selection of the page it keeps", () => {
    const mine = createShapeId();
    editor.createShapes([{ id: mine, type: "geo", x: 0, y: 0 }]);
    editor.select(mine);
    editor.setCurrentTool("draw");
    const stored = snapshotOf(editor);
    const result = loadContent(editor, stored);
    expect(result.mode).toBe("content");
    expect(editor.getCurrentToolId()).toBe("draw");
    expect(editor.getSelectedShapeIds()).toEqual([]);
    expect(editor.getShape(mine)).toBeDefined();
  });

  it("counts what it added and removed, and loading does not enter the undo history", () => {
    const old = createShapeId();
    editor.createShapes([{ id: old, type: "geo", x: 0, y: 0 }]);
    editor.mark("before-load");
    const stored = storedInk([{ type: "geo", x: 1, y: 1 }, { type: "geo", x: 2, y: 2 }]);
    // Both editors start on the same default page: the two shapes arrive, the old shape goes.
    const result = loadContent(editor, stored);
    expect(result).toEqual({ mode: "content", updatedRecords: 2, removedRecords: 1 });
    expect(editor.getShape(old)).toBeUndefined();
    expect(editor.getCurrentPageShapes()).toHaveLength(2);
    editor.undo();
    expect(editor.getCurrentPageShapes()).toHaveLength(2);
  });

  it("leaves every record as it was when applying the load fails half way", () => {
    const mine = createShapeId();
    editor.createShapes([{ id: mine, type: "geo", x: 0, y: 0 }]);
    const before = editor.store.allRecords();
    const stored = storedInk([{ type: "geo", x: 3, y: 3 }]);
    const remove = editor.store.remove.bind(editor.store);
    let calls = 0;
    vi.spyOn(editor.store, "remove").mockImplementation((ids) => {
      if (++calls === 1) throw new Error("store refused");
      remove(ids);
    });
    expect(() => loadContent(editor, stored)).toThrow("store refused");
    const after = new Map(editor.store.allRecords().map((r) => [r.id, r]));
    expect(after.size).toBe(before.length);
    for (const record of before) expect(after.get(record.id)).toEqual(record);
  });

  it("appends records over those of the same id and removes nothing", () => {
    const mine = createShapeId();
    editor.createShapes([{ id: mine, type: "geo", x: 0, y: 0 }]);
    const pageId = editor.getCurrentPageId();
    const incoming = createShapeId();
    const stored = snapshotOf(editor);
    const extra = { ...(stored.store[mine] as TLShape), id: incoming, x: 50 };
    const result = appendRecords(editor, { ...stored, store: { ...stored.store, [incoming]: extra } });
    expect(result).toMatchObject({ mode: "append", removedRecords: 0, updatedRecords: 1 });
    expect(editor.getShape(mine)).toBeDefined();
    expect(editor.getShape(incoming)).toMatchObject({ x: 50, parentId: pageId });
  });
});

describe("waiting for the pen", () => {
  it("settles at once with the pen up, and only after the pen is lifted during a stroke", async () => {
    let settled = false;
    await waitForPenIdle(editor).then(() => (settled = true));
    expect(settled).toBe(true);

    vi.useFakeTimers();
    editor.inputs.isPointing = true;
    settled = false;
    const waiting = waitForPenIdle(editor).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(200);
    expect(settled).toBe(false);
    editor.inputs.isPointing = false;
    window.dispatchEvent(new Event("pointerup"));
    await vi.advanceTimersByTimeAsync(16);
    await waiting;
    expect(settled).toBe(true);
  });
});
