// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createShapeId, type Editor } from "tldraw";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockBridge } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { headlessEditor } from "../../whiteboard-kit/testing/headless-editor";
import { serializeAnnotationText, type InkSnapshot } from "./annotation-text";
import type { AnnotationFiles } from "./annotation-files";
import { PresentationInk, SAVE_DEBOUNCE_MS } from "./binding";
import { createInkCodec, type WorkerFactory } from "./ink-codec";
import { documentIdOf } from "./keys";
import type { WorkerLike } from "./off-thread";
import { AnnotationRepository } from "./repository";
import { VIEWPORT_KEY } from "./snapshots";
import type { InkNotice } from "./unsaved-notice";

// The canvas's ink over a show, with a real headless editor, the real repository over an
// in-memory store, and the mock native side.

const DOC = "C:/decks/q3.pptx";
const VIEWPORT = { width: 1000, height: 800 };

const inlineWorkers: WorkerFactory = () => {
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    terminate() {},
    postMessage(message) {
      const m = message as { id: number; snapshot?: InkSnapshot };
      queueMicrotask(() => worker.onmessage?.({ data: { id: m.id, data: serializeAnnotationText(m.snapshot ?? null) } }));
    },
  };
  return worker;
};

function memoryFiles(initial: Record<number, string> = {}, listed = true) {
  const stored = new Map<number, string>(Object.entries(initial).map(([k, v]) => [Number(k), v]));
  const log: string[] = [];
  let gate: Promise<void> | undefined;
  let open: () => void = () => {};
  // Reads of single slides held back until released, each with its own gate.
  const gates = new Map<number, { promise: Promise<void>; open: () => void }>();
  const files: AnnotationFiles = {
    // Unlisted slides are never prefetched: only a binding reads them.
    list: async () => (listed ? [...stored.keys()] : []),
    async read(_d, slideId) {
      log.push(`read ${slideId}`);
      if (gate) await gate;
      await gates.get(slideId)?.promise;
      return { data: stored.get(slideId) ?? null, legacyAllowed: false };
    },
    async write(_d, slideId, data) {
      log.push(`write ${slideId}`);
      stored.set(slideId, data);
    },
    async clear(_d, slideId) {
      log.push(`clear ${slideId}`);
      if (slideId === null) stored.clear();
      else stored.delete(slideId);
    },
  };
  return {
    files,
    stored,
    log,
    hold() {
      gate = new Promise((r) => (open = r));
    },
    release() {
      gate = undefined;
      open();
    },
    holdSlide(slideId: number) {
      let release = () => {};
      const promise = new Promise<void>((r) => (release = r));
      gates.set(slideId, { promise, open: release });
    },
    releaseSlide(slideId: number) {
      gates.get(slideId)?.open();
      gates.delete(slideId);
    },
  };
}

const repoOver = (files: AnnotationFiles) => new AnnotationRepository({ files, legacy: { getItem: () => null }, codec: createInkCodec(inlineWorkers, () => {}), warn: () => {} });

/** Stored text of one slide holding the given shape ids (geo shapes, or a text shape). */
function storedSlide(ids: string[], text: string[] = [], laidOutFor?: typeof VIEWPORT): string {
  const other = headlessEditor();
  if (laidOutFor) other.updateDocumentSettings({ meta: { [VIEWPORT_KEY]: laidOutFor } });
  for (const id of ids) other.createShape({ id: createShapeId(id), type: "geo", x: 10, y: 10, props: { w: 50, h: 50 } });
  for (const id of text) other.createShape({ id: createShapeId(id), type: "text", x: 10, y: 10, props: { text: "hi" } });
  return serializeAnnotationText(other.store.getStoreSnapshot("document") as unknown as InkSnapshot);
}

const state = (slideId: number, extra: Record<string, unknown> = {}) =>
  ({ connected: true, sessionId: "s1", documentKey: DOC, persistent: true, slideId, pageEpoch: slideId, revision: slideId, ...extra }) as never;

const shapeIds = (editor: Editor) => [...editor.getCurrentPageShapeIds()].map(String).sort();
const draw = (editor: Editor, id: string) => editor.createShape({ id: createShapeId(id), type: "geo", x: 100, y: 100, props: { w: 20, h: 20 } });
const settle = (ms = 20) => new Promise((r) => setTimeout(r, ms));

let bridge: MockBridge;
let editor: Editor;
let autoSave = true;

beforeEach(() => {
  bridge = installMockBridge({ answers: { powerpoint_page_ready: { value: true }, powerpoint_canvas_ready: { value: true }, powerpoint_set_capture_hint: { value: true }, powerpoint_annotations_saved: { value: true }, powerpoint_capture_prepared: { value: true } } }, {});
  useTransport(mockTransport(bridge as never));
  editor = headlessEditor();
  autoSave = true;
  vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  resetIpcForTests();
  vi.restoreAllMocks();
});

let zoomEnds = 0;
let notices: Array<{ notice: InkNotice; notify: boolean }> = [];
function binder(files: AnnotationFiles) {
  zoomEnds = 0;
  notices = [];
  return new PresentationInk(
    editor,
    { autoSaveInk: () => autoSave, memoryRepository: () => repoOver(memoryFiles().files), endZoomView: () => void (zoomEnds += 1), inkNotice: (notice, notify) => void notices.push({ notice, notify }) },
    repoOver(files),
  );
}
const payloads = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.payload);
type Hint = { slideId: number; pageEpoch: number; documentId: string | null; inkRevision: string };
const hintOf = (slideId: number, pageEpoch = slideId) =>
  (payloads("powerpoint_set_capture_hint") as Hint[]).filter((h) => h.slideId === slideId && h.pageEpoch === pageEpoch).at(-1);
const request = async (event: string, payload: Record<string, unknown>, answer: string) => {
  const before = payloads(answer).length;
  bridge.emit(event, payload);
  await vi.waitFor(() => expect(payloads(answer).length).toBe(before + 1));
  return payloads(answer).at(-1)!;
};

describe("binding the canvas to slides", () => {
  it("a stroke drawn before the stored ink arrives stays on top and the merge is saved at once; the load line times the read alone", async () => {
    const store = memoryFiles({ 1: storedSlide(["old"]) });
    const ink = binder(store.files);
    store.hold();
    ink.follow(state(1), VIEWPORT);
    draw(editor, "mine");
    // The pen is still down for a while after the read: the merge waits for it.
    editor.inputs.isPointing = true;
    setTimeout(() => (editor.inputs.isPointing = false), 120);
    store.release();
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:mine", "shape:old"]));
    const mine = editor.getShape(createShapeId("mine"))!;
    const old = editor.getShape(createShapeId("old"))!;
    expect(mine.index > old.index).toBe(true);
    await vi.waitFor(() => expect(store.log).toContain("write 1"));
    expect(JSON.parse(store.stored.get(1)!).snapshot.store).toHaveProperty("shape:mine");
    expect(payloads("powerpoint_page_ready")[0]).toMatchObject({ sessionId: "s1", slideId: 1, pageEpoch: 1, timing: { source: "file" } });
    // The log's readMs is the read from the load's start (the held read here), not the whole load.
    await vi.waitFor(() => expect(vi.mocked(console.info).mock.calls.some(([l]) => String(l).startsWith("powerpoint.ink_load"))).toBe(true));
    const line = vi.mocked(console.info).mock.calls.map(([l]) => String(l)).find((l) => l.startsWith("powerpoint.ink_load"))!;
    const logged = JSON.parse(line.slice(line.indexOf("{"))) as { readMs: number; info: { source: string } };
    const timing = (payloads("powerpoint_page_ready")[0] as { timing: { readMs: number; pendingSaveMs: number } }).timing;
    expect(logged.info.source).toBe("file");
    expect(Math.abs(logged.readMs - (timing.readMs + timing.pendingSaveMs))).toBeLessThanOrEqual(1);
  });

  it("leaving 50 ms after drawing, before the load, writes the merge in the background and the page's next binding waits for it", async () => {
    const store = memoryFiles({ 1: storedSlide(["old"]) });
    const ink = binder(store.files);
    store.hold();
    ink.follow(state(1), VIEWPORT);
    draw(editor, "mine");
    await settle(50);
    ink.follow(state(2), VIEWPORT);
    expect(shapeIds(editor)).toEqual([]);
    // Back on slide 1, past the rapid window, while the write still waits for its read: a read
    // now would join that read and miss the stroke.
    await settle(350);
    ink.follow(state(1, { pageEpoch: 3, revision: 3 }), VIEWPORT);
    store.release();
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:mine", "shape:old"]));
    expect(store.log.indexOf("write 1")).toBeGreaterThan(-1);
    expect(store.log.filter((l) => l === "read 1")).toHaveLength(1);
  });

  it("a cached page comes back synchronously with source cache; a slide left within 100 ms is never read", async () => {
    // The rapid window on the fake clock: on a loaded machine a real 5 ms pause can outlast it.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "performance"] });
    const store = memoryFiles({ 1: storedSlide(["a"]), 2: storedSlide(["b"]), 3: storedSlide(["c"]) }, false);
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:a"]));
    ink.follow(state(2), VIEWPORT);
    ink.follow(state(3), VIEWPORT);
    await vi.advanceTimersByTimeAsync(5);
    ink.follow(state(1, { pageEpoch: 4, revision: 4 }), VIEWPORT);
    expect(shapeIds(editor)).toEqual(["shape:a"]);
    await vi.waitFor(() => expect(payloads("powerpoint_page_ready").at(-1)).toMatchObject({ slideId: 1, pageEpoch: 4, timing: { source: "cache" } }));
    await vi.advanceTimersByTimeAsync(400);
    // Slides 2 and 3 were left within the rapid window: neither was read.
    expect(store.log.filter((l) => l.startsWith("read"))).toEqual(["read 1"]);
  });

  it("a turn read ahead is read once: the binding joins the read begun at its notice; a rapid notice reads nothing, and one for a page never bound is dropped", async () => {
    const store = memoryFiles({ 1: storedSlide(["a"]), 2: storedSlide(["b"]), 3: storedSlide(["c"]) }, false);
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:a"]));
    // Within the rapid window of the last binding: the binding's deferral decides.
    ink.readAhead(state(2));
    expect(store.log).toEqual(["read 1"]);
    await settle(350);
    store.holdSlide(2);
    ink.readAhead(state(2));
    // Heard, not yet rendered: slide 1 is still shown while slide 2 is read.
    expect(store.log).toEqual(["read 1", "read 2"]);
    expect(shapeIds(editor)).toEqual(["shape:a"]);
    ink.follow(state(2), VIEWPORT);
    store.releaseSlide(2);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:b"]));
    expect(payloads("powerpoint_page_ready").at(-1)).toMatchObject({ slideId: 2, timing: { source: "file" } });
    // A notice of slide 3, then a turn elsewhere: that read is dropped, not cached, and read again.
    await settle(350);
    store.holdSlide(3);
    ink.readAhead(state(3));
    ink.follow(state(1, { pageEpoch: 4, revision: 4 }), VIEWPORT);
    store.releaseSlide(3);
    await settle(350);
    ink.follow(state(3, { pageEpoch: 5, revision: 5 }), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:c"]));
    expect(store.log.filter((l) => l.startsWith("read"))).toEqual(["read 1", "read 2", "read 3", "read 3"]);
  });

  it("stored ink that fails the kit's validation is neither put nor written back: shown, the page stays empty with a load error; left before it came, the strokes over it are not stored", async () => {
    const text = JSON.parse(storedSlide(["bad"]));
    (text.snapshot.store["shape:bad"] as { props: { w: unknown } }).props.w = "wide";
    const store = memoryFiles({ 1: JSON.stringify(text), 2: JSON.stringify(text) });
    const ink = binder(store.files);
    vi.spyOn(console, "error").mockImplementation(() => {});
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(bridge.calls).toContainEqual({ cmd: "plugin:event|emit", payload: { event: "powerpoint-storage-error", payload: "load" } }));
    expect(shapeIds(editor)).toEqual([]);
    draw(editor, "mine");
    await settle(350);
    store.holdSlide(2);
    ink.follow(state(2), VIEWPORT);
    draw(editor, "over");
    await settle(350);
    ink.follow(state(3), VIEWPORT);
    store.releaseSlide(2);
    await settle(300);
    expect(store.log.filter((l) => l.startsWith("write"))).toEqual([]);
    expect(store.stored.get(2)).toBe(JSON.stringify(text));
  });

  it("a clear during a read stops the load silently: nothing stale is shown or saved", async () => {
    const store = memoryFiles({ 1: storedSlide(["old"]) });
    const ink = binder(store.files);
    store.hold();
    ink.follow(state(1), VIEWPORT);
    await settle(5);
    const reset = request("powerpoint-reset-requested", { requestId: "r1", sessionId: "s1", slideId: 1, pageEpoch: 1, scope: "page" }, "powerpoint_annotations_saved");
    store.release();
    expect(await reset).toEqual({ requestId: "r1", saved: true });
    await settle(300);
    expect(shapeIds(editor)).toEqual([]);
    expect(store.stored.has(1)).toBe(false);
    expect(store.log).not.toContain("write 1");
  });
});

/** Lets every chain of work that is already under way run to its end (the mock answers on a timer of 0). */
const drain = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

describe("an older slide's load that ends after the turn", () => {
  // Slide 1 holds stored ink whose read is held back; the user turns to slide 2 before it ends.
  it.each([
    { what: "to a slide with no stored ink", slide2: null, drawnOn1: false, releaseFirst: 1 },
    { what: "to a stored slide read before the older one ends", slide2: ["two"], drawnOn1: false, releaseFirst: 2 },
    { what: "to a stored slide read after the older one ends", slide2: ["two"], drawnOn1: false, releaseFirst: 1 },
    { what: "after a stroke on the older slide, whose merge is written in the background", slide2: ["two"], drawnOn1: true, releaseFirst: 1 },
  ])("$what: the new page shows only its own ink", async ({ slide2, drawnOn1, releaseFirst }) => {
    const initial: Record<number, string> = { 1: storedSlide(["one-a", "one-b"]) };
    if (slide2) initial[2] = storedSlide(slide2);
    const store = memoryFiles(initial, false);
    const ink = binder(store.files);
    store.holdSlide(1);
    store.holdSlide(2);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(store.log).toContain("read 1"));
    if (drawnOn1) draw(editor, "mine");
    // A quick turn: slide 2's read is put off a little, and both reads are then under way.
    ink.follow(state(2), VIEWPORT);
    await vi.waitFor(() => expect(store.log).toContain("read 2"), { timeout: 5_000 });
    // From the turn on, slide 1's shapes must never be on the page again, not even for a moment.
    const seen = new Set<string>();
    const stop = editor.store.listen(() => {
      for (const id of editor.getCurrentPageShapeIds()) if (String(id).startsWith("shape:one") || id === createShapeId("mine")) seen.add(String(id));
    });
    expect(shapeIds(editor)).toEqual([]);
    const order = releaseFirst === 1 ? [1, 2] : [2, 1];
    for (const slideId of order) {
      store.releaseSlide(slideId);
      await drain();
    }
    await vi.waitFor(() => expect(payloads("powerpoint_page_ready").filter((p) => (p as { slideId: number }).slideId === 2)).toHaveLength(1));
    if (drawnOn1) await vi.waitFor(() => expect(store.log).toContain("write 1"));
    await drain();
    stop();
    expect(shapeIds(editor)).toEqual((slide2 ?? []).map((id) => `shape:${id}`));
    expect([...seen]).toEqual([]);
    // Slide 1 was never bound when its read ended: it reports nothing.
    expect(payloads("powerpoint_page_ready").filter((p) => (p as { slideId: number }).slideId === 1)).toEqual([]);
    if (drawnOn1) expect(Object.keys(JSON.parse(store.stored.get(1)!).snapshot.store).filter((k) => k.startsWith("shape:")).sort()).toEqual(["shape:mine", "shape:one-a", "shape:one-b"]);
    ink.dispose();
  });
});

describe("the native side's requests", () => {
  it("save and capture answer only for the bound page; capture with onlyWithInk on an empty page is null; a capture of the bound page ends a zoom view first", async () => {
    const store = memoryFiles();
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(payloads("powerpoint_page_ready")).toHaveLength(1));
    expect(await request("powerpoint-save-requested", { requestId: "x", sessionId: "s1", slideId: 9, pageEpoch: 1 }, "powerpoint_annotations_saved")).toEqual({ requestId: "x", saved: false });
    expect(await request("powerpoint-capture-requested", { requestId: "c0", sessionId: "s1", slideId: 9, pageEpoch: 1, onlyWithInk: false }, "powerpoint_capture_prepared")).toEqual({ requestId: "c0", documentId: null });
    expect(zoomEnds).toBe(0);
    expect(await request("powerpoint-capture-requested", { requestId: "c1", sessionId: "s1", slideId: 1, pageEpoch: 1, onlyWithInk: true }, "powerpoint_capture_prepared")).toEqual({ requestId: "c1", documentId: null });
    expect(await request("powerpoint-capture-requested", { requestId: "c2", sessionId: "s1", slideId: 1, pageEpoch: 1, onlyWithInk: false }, "powerpoint_capture_prepared")).toEqual({ requestId: "c2", documentId: documentIdOf(DOC) });
    expect(zoomEnds).toBe(2);
    draw(editor, "mine");
    expect(await request("powerpoint-save-requested", { requestId: "y", sessionId: "s1", slideId: 1, pageEpoch: 1 }, "powerpoint_annotations_saved")).toEqual({ requestId: "y", saved: true });
    expect(store.stored.has(1)).toBe(true);
  });

  it("an unreadable slide reports a load error, is never saved, and a save request with no edits still answers true", async () => {
    const store = memoryFiles({ 1: "not json" });
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(bridge.calls).toContainEqual({ cmd: "plugin:event|emit", payload: { event: "powerpoint-storage-error", payload: "load" } }));
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await request("powerpoint-save-requested", { requestId: "s", sessionId: "s1", slideId: 1, pageEpoch: 1 }, "powerpoint_annotations_saved")).toEqual({ requestId: "s", saved: true });
    draw(editor, "mine");
    await settle(300);
    expect(store.log).not.toContain("write 1");
    expect(store.stored.get(1)).toBe("not json");
  });

  it("a disk that refuses fails only the drawn slide's save, with the store's reason, and a slide without ink saves at once", async () => {
    const store = memoryFiles({ 2: storedSlide(["old"], [], VIEWPORT) });
    const refusing = { ...store.files, write: async () => Promise.reject("Access is denied. (os error 5)") };
    const ink = binder(refusing);
    vi.spyOn(console, "error").mockImplementation(() => {});
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(hintOf(1)).toBeDefined());
    draw(editor, "mine");
    expect(await request("powerpoint-save-requested", { requestId: "a", sessionId: "s1", slideId: 1, pageEpoch: 1 }, "powerpoint_annotations_saved")).toEqual({ requestId: "a", saved: false });
    expect(bridge.calls).toContainEqual({ cmd: "plugin:event|emit", payload: { event: "powerpoint-storage-error", payload: { kind: "save", reason: "Access is denied. (os error 5)" } } });
    // Turning to a slide only looked at: its save request is not held up by slide 1's ink.
    ink.follow(state(2), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:old"]));
    expect(await request("powerpoint-save-requested", { requestId: "b", sessionId: "s1", slideId: 2, pageEpoch: 2 }, "powerpoint_annotations_saved")).toEqual({ requestId: "b", saved: true });
    ink.follow(state(3), VIEWPORT);
    await vi.waitFor(() => expect(hintOf(3)).toBeDefined());
    expect(await request("powerpoint-save-requested", { requestId: "c", sessionId: "s1", slideId: 3, pageEpoch: 3 }, "powerpoint_annotations_saved")).toEqual({ requestId: "c", saved: true });
    // Slide 1's ink stayed in memory.
    ink.follow(state(1, { pageEpoch: 4 }), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:mine"]));
  });

  it("a slide the store reports damaged shows empty with a load error, and ink drawn on it is saved", async () => {
    const store = memoryFiles();
    let damaged = true;
    const files = { ...store.files, read: async (d: string, slideId: number) => (damaged && slideId === 1 ? Promise.reject("INVALID_ANNOTATIONS") : store.files.read(d, slideId)) };
    const ink = binder(files);
    vi.spyOn(console, "error").mockImplementation(() => {});
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(bridge.calls).toContainEqual({ cmd: "plugin:event|emit", payload: { event: "powerpoint-storage-error", payload: "load" } }));
    draw(editor, "mine");
    expect(await request("powerpoint-save-requested", { requestId: "d", sessionId: "s1", slideId: 1, pageEpoch: 1 }, "powerpoint_annotations_saved")).toEqual({ requestId: "d", saved: true });
    expect(Object.keys(JSON.parse(store.stored.get(1)!).snapshot.store)).toContain("shape:mine");
    // As the store has moved the damaged file aside, the slide reads back with that ink.
    damaged = false;
    const again = binder(files);
    again.follow(state(1, { sessionId: "s2", pageEpoch: 9 }), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:mine"]));
    again.dispose();
  });

  it("page_non_text keeps only text shapes and saves; document clears every slide and pages shown afterwards get new revisions", async () => {
    const store = memoryFiles({ 1: storedSlide(["g"], ["t"]), 2: storedSlide(["h"]) });
    const ink = binder(store.files);
    ink.follow(state(2), VIEWPORT);
    await vi.waitFor(() => expect(hintOf(2)).toBeDefined());
    const slide2Before = hintOf(2)!.inkRevision;
    await settle(350);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:g", "shape:t"]));
    expect(await request("powerpoint-reset-requested", { requestId: "r", sessionId: "s1", slideId: 1, pageEpoch: 1, scope: "page_non_text" }, "powerpoint_annotations_saved")).toEqual({ requestId: "r", saved: true });
    expect(shapeIds(editor)).toEqual(["shape:t"]);
    expect(Object.keys(JSON.parse(store.stored.get(1)!).snapshot.store).filter((k) => k.startsWith("shape:"))).toEqual(["shape:t"]);
    const hints = payloads("powerpoint_set_capture_hint").length;
    expect(await request("powerpoint-reset-requested", { requestId: "d", sessionId: "s1", slideId: 1, pageEpoch: 1, scope: "document" }, "powerpoint_annotations_saved")).toEqual({ requestId: "d", saved: true });
    expect(store.log).toContain("clear null");
    expect(store.stored.size).toBe(0);
    expect(shapeIds(editor)).toEqual([]);
    const hint = payloads("powerpoint_set_capture_hint").slice(hints).at(-1) as { inkRevision: string; documentId: unknown };
    expect(hint.documentId).toBeNull();
    // Slide 2 was cleared with the document: it comes back empty under a revision of its own.
    await settle(350);
    ink.follow(state(2, { pageEpoch: 7, revision: 7 }), VIEWPORT);
    await vi.waitFor(() => expect(hintOf(2, 7)).toBeDefined());
    expect(shapeIds(editor)).toEqual([]);
    expect(hintOf(2, 7)!.inkRevision).not.toBe(slide2Before);
    expect(hintOf(2, 7)!.inkRevision).not.toBe(hint.inkRevision);
  });
});

describe("sessions and the end of the show", () => {
  it.each([
    ["autoSaveInk off", false, true],
    ["an unsaved deck", true, false],
  ])("with %s nothing is written, yet a slide's ink is back within the session", async (_name, autoSaveInk, persistent) => {
    autoSave = autoSaveInk;
    const store = memoryFiles();
    const ink = binder(store.files);
    ink.follow(state(1, { persistent }), VIEWPORT);
    await vi.waitFor(() => expect(payloads("powerpoint_page_ready")).toHaveLength(1));
    draw(editor, "mine");
    await settle(300);
    ink.follow(state(2, { persistent }), VIEWPORT);
    ink.follow(state(1, { pageEpoch: 5, revision: 5, persistent }), VIEWPORT);
    expect(shapeIds(editor)).toEqual(["shape:mine"]);
    expect(store.log).toEqual([]);
  });

  it("ending the show puts back the free drawing made before it, with its camera", async () => {
    editor.setCurrentTool("select");
    const ink = binder(memoryFiles().files);
    draw(editor, "free");
    editor.setCamera({ x: -40, y: 12, z: 1 });
    ink.follow(state(1), VIEWPORT);
    expect(shapeIds(editor)).toEqual([]);
    ink.follow({ connected: false } as never, VIEWPORT);
    expect(shapeIds(editor)).toEqual(["shape:free"]);
    expect(editor.getCamera()).toMatchObject({ x: -40, y: 12, z: 1 });
  });
});

describe("ink the store refused, after the show", () => {
  beforeEach(() => editor.setCurrentTool("select"));

  it("is told once the show has ended, naming each slide with the reason, not before; told again with the time once stored; and told again without a notification to a page that asks", async () => {
    const store = memoryFiles();
    let refuse = true;
    const disk = { ...store.files, write: async (d: string, slideId: number, data: string) => (refuse ? Promise.reject("Access is denied. (os error 5)") : store.files.write(d, slideId, data)) };
    const ink = binder(disk);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const named = { presentationName: "q3.pptx" };
    ink.follow(state(1, { ...named, slideIndex: 4 }), VIEWPORT);
    await vi.waitFor(() => expect(hintOf(1)).toBeDefined());
    draw(editor, "mine");
    expect(await request("powerpoint-save-requested", { requestId: "a", sessionId: "s1", slideId: 1, pageEpoch: 1 }, "powerpoint_annotations_saved")).toEqual({ requestId: "a", saved: false });
    ink.follow(state(2, { ...named, slideIndex: 5 }), VIEWPORT);
    await vi.waitFor(() => expect(hintOf(2)).toBeDefined());
    draw(editor, "theirs");
    await settle(SAVE_DEBOUNCE_MS + 50);
    // Still in the show: the controls bars say it; nothing is told outside.
    expect(notices).toEqual([]);
    ink.follow({ connected: false } as never, VIEWPORT);
    const reason = "Access is denied. (os error 5)";
    await vi.waitFor(() => expect(notices).toHaveLength(1));
    expect(notices[0]).toEqual({
      notify: true,
      notice: { kind: "unsaved", slides: [{ presentation: "q3.pptx", number: 4, reason }, { presentation: "q3.pptx", number: 5, reason }] },
    });
    const before = Date.now();
    refuse = false;
    await vi.waitFor(() => expect(notices.at(-1)?.notice.kind).toBe("saved"), { timeout: 5_000 });
    // The slides come in one after the other: a notice of what is still due may come between,
    // with no notification; the saved one names every slide told.
    const saved = notices.at(-1)!;
    expect(notices.slice(1, -1).every((n) => !n.notify && n.notice.kind === "unsaved")).toBe(true);
    expect(saved).toMatchObject({ notify: true, notice: { kind: "saved", slides: notices[0]!.notice.slides } });
    expect((saved.notice as { savedAt: number }).savedAt).toBeGreaterThanOrEqual(before);
    expect(store.stored.has(1) && store.stored.has(2)).toBe(true);
    const told = notices.length;
    bridge.emit("powerpoint-ink-notice-requested", null);
    await vi.waitFor(() => expect(notices).toHaveLength(told + 1));
    expect(notices.at(-1)).toEqual({ notify: false, notice: saved.notice });
  });

  it("a show whose ink was all stored tells nothing, nor does a session kept in memory", async () => {
    for (const saveInk of [true, false]) {
      autoSave = saveInk;
      const store = memoryFiles();
      const ink = binder(store.files);
      ink.follow(state(1, { presentationName: "q3.pptx", slideIndex: 1 }), VIEWPORT);
      await vi.waitFor(() => expect(hintOf(1)).toBeDefined());
      draw(editor, "mine");
      ink.follow({ connected: false } as never, VIEWPORT);
      await settle(50);
      expect([saveInk, store.stored.has(1), notices]).toEqual([saveInk, saveInk, []]);
      ink.dispose();
    }
  });
});

describe("saving and the canvas's size", () => {
  it.each([
    { what: "a slide only looked at is not written again when the user turns away", drawn: false, writes: 0 },
    { what: "a slide drawn on is written once when the user turns away", drawn: true, writes: 1 },
  ])("$what", async ({ drawn, writes }) => {
    const store = memoryFiles({ 1: storedSlide(["a"], [], VIEWPORT) }, false);
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(shapeIds(editor)).toEqual(["shape:a"]));
    if (drawn) draw(editor, "mine");
    ink.follow(state(2), VIEWPORT);
    await settle(400);
    expect(store.log.filter((l) => l === "write 1")).toHaveLength(writes);
  });

  it("a burst of strokes 40 ms apart is written once, 250 ms after its last stroke, and each later burst once more", async () => {
    const store = memoryFiles();
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(payloads("powerpoint_page_ready")).toHaveLength(1));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const writes = () => store.log.filter((l) => l === "write 1").length;
    for (const burst of [1, 2, 3]) {
      for (let i = 0; i < 5; i++) {
        if (i > 0) await vi.advanceTimersByTimeAsync(40);
        draw(editor, `b${burst}-${i}`);
      }
      // The pause: nothing is written until a full 250 ms has passed since the last stroke.
      await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS - 1);
      expect(writes()).toBe(burst - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(writes()).toBe(burst);
      // A long pause writes nothing more.
      await vi.advanceTimersByTimeAsync(2_000);
      expect(writes()).toBe(burst);
    }
    vi.useRealTimers();
    expect(Object.keys(JSON.parse(store.stored.get(1)!).snapshot.store).filter((k) => k.startsWith("shape:"))).toHaveLength(15);
  });

  it("a new canvas size lays the slide's ink out anew and saves it; an undo afterwards comes back at the new scale", async () => {
    const store = memoryFiles();
    const ink = binder(store.files);
    ink.follow(state(1), VIEWPORT);
    await vi.waitFor(() => expect(payloads("powerpoint_page_ready")).toHaveLength(1));
    const id = createShapeId("mine");
    draw(editor, "mine");
    editor.mark("move");
    editor.updateShape({ id, type: "geo", x: 300 });
    await settle(300);
    const hints = payloads("powerpoint_set_capture_hint").length;
    ink.follow(state(1), { width: 2000, height: 1600 });
    await vi.waitFor(() => expect(editor.getShape(id)).toMatchObject({ x: 600, y: 200, props: { w: 40, h: 40 } }));
    await vi.waitFor(() => {
      const saved = JSON.parse(store.stored.get(1)!).snapshot.store;
      expect(saved["shape:mine"]).toMatchObject({ x: 600, props: { w: 40 } });
      expect(saved["document:document"].meta.powerpointCanvasViewport).toEqual({ width: 2000, height: 1600 });
    });
    // The ink changed: a new revision is hinted.
    expect(payloads("powerpoint_set_capture_hint").length).toBeGreaterThan(hints);
    // The move back comes from the history, recorded at the old size: it lands scaled.
    editor.undo();
    expect(editor.getShape(id)).toMatchObject({ x: 200, y: 200, props: { w: 40, h: 40 } });
  });
});
