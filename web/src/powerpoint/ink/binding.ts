import type { Editor, TLRecord } from "tldraw";
import type { PowerPointState } from "../../shell/command-types";
import { emit, invoke, listen } from "../../shell/ipc";
import type { InkSnapshot } from "./annotation-text";
import { documentIdOf, cacheKeyOf } from "./keys";
import { AnnotationRepository, DamagedSlide, errorText, type ReadInfo } from "./repository";
import {
  appendRecords,
  documentSnapshotOf,
  fitSnapshotToViewport,
  loadContent,
  mergeStoredWithLocal,
  resetViewport,
  restoreOutsideShow,
  validateRecords,
  ViewportNormalizer,
  waitForPenIdle,
  type Viewport,
} from "./snapshots";
import { INK_NOTICE_REQUEST, UnsavedInkNotices, type InkNotice, type SlideName } from "./unsaved-notice";

// The canvas page's ink over a slide show: one binding per page of the show. A cached page is
// shown at once; otherwise the stored ink is read in the background and merged under whatever
// the user drew meanwhile. Edits are saved 250 ms after they stop. The native side's save,
// reset and capture requests are answered for the bound page only. A turn is read ahead from its
// first notice, so the read overlaps leaving the old page.

export const SAVE_DEBOUNCE_MS = 250;
export const RAPID_MS = 300;
export const LOAD_DEFER_MIN_MS = 100;
const CAPTURE_FRAME_WAIT_MS = 80;

type Page = { sessionId: string; slideId: number; pageEpoch: number };
type Bundle = { repo: AnnotationRepository; pendingSaves: Map<string, Promise<void>>; sessionId?: string; persistent: boolean };
type RevisionBook = { session: string; namespace: string; next: number; pages: Map<string, { document: string; revision: string }> };
type PageRequest = Page & { requestId: string; scope?: string; onlyWithInk?: boolean };

const now = () => performance.now();
const ms = (v: number) => Math.round(v);
const newNamespace = () => (typeof crypto !== "undefined" && "randomUUID" in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random()}`);

/** The editor's document without ink: its pages and document record only. */
function emptyPageOf(snapshot: InkSnapshot): InkSnapshot {
  const store: Record<string, unknown> = {};
  for (const [id, record] of Object.entries(snapshot.store)) {
    const type = (record as { typeName?: string }).typeName;
    if (type !== "shape" && type !== "binding" && type !== "asset") store[id] = record;
  }
  return { store, schema: snapshot.schema };
}

export type InkEnvironment = {
  /** "powerpoint.autoSaveInk", read when a session starts. */
  autoSaveInk(): boolean;
  /** A repository for a session kept in memory only (tests give their own store). */
  memoryRepository(): AnnotationRepository;
  /** Ends a screen-zoom view of the canvas, so that a capture sees the slide as it is. */
  endZoomView?(): void;
  /** Slide ink not stored after a show, or stored at last; `notify` when the presenter is to be told. */
  inkNotice?(notice: InkNotice, notify: boolean): void;
};

class Binding {
  loaded = false;
  disposed = false;
  unreadable = false;
  readonly edits = new Map<string, TLRecord | null>();
  readonly loadAbort = new AbortController();
  resizeAbort: AbortController | undefined;
  /** A user change of ink since the last completed operation: the page needs a new revision. */
  inkChanged = false;
  debounce: ReturnType<typeof setTimeout> | undefined;
  deferral: ReturnType<typeof setTimeout> | undefined;
  load: Promise<void> | undefined;
  startLoad: (() => Promise<void>) | undefined;
  cachedRead: { snapshot: InkSnapshot | null; info: ReadInfo } | undefined;
  lastHint: string | undefined;
  stopPrefetch: () => void = () => {};
  stopListening: () => void = () => {};
  readonly started = now();
  constructor(
    readonly page: Page,
    readonly documentKey: string,
    readonly bundle: Bundle,
    public epoch: number,
    public viewport: Viewport,
    public base: InkSnapshot,
    public revision: string,
    readonly normalizer: ViewportNormalizer,
  ) {}
  get cacheKey() {
    return cacheKeyOf(this.documentKey, this.page.slideId);
  }
  names(p: Page | undefined): boolean {
    return !!p && !this.disposed && p.sessionId === this.page.sessionId && p.slideId === this.page.slideId && p.pageEpoch === this.page.pageEpoch;
  }
}

export class PresentationInk {
  private readonly persistentBundle: Bundle;
  private current: Bundle | undefined;
  private book: RevisionBook | undefined;
  private binding: Binding | undefined;
  private saved: { snapshot: InkSnapshot; camera: { x: number; y: number; z: number } } | undefined;
  private lastBinding: { sessionId: string; at: number } | undefined;
  private lastLoad: { sessionId: string; started: number } | undefined;
  /** The read started at a turn's notice, held until the page's binding has joined it. */
  private ahead: { key: string; controller: AbortController } | undefined;
  private readonly listenersReady: Promise<void>;
  private readonly stops: Array<() => void> = [];
  private readonly base: InkSnapshot;
  /** The slides of stored sessions as the presenter knows them, by cache key, for the notices. */
  private readonly slideNames = new Map<string, SlideName>();
  private readonly notices: UnsavedInkNotices;

  constructor(
    private readonly editor: Editor,
    private readonly env: InkEnvironment,
    persistentRepository: AnnotationRepository = new AnnotationRepository(),
  ) {
    this.persistentBundle = { repo: persistentRepository, pendingSaves: new Map(), persistent: true };
    this.base = emptyPageOf(documentSnapshotOf(editor));
    const answer = <T>(event: string, run: (p: PageRequest) => Promise<T>, reply: (id: string, v: T) => Promise<unknown>, none: T) =>
      listen<PageRequest>(event, ({ payload }) => {
        void run(payload)
          .catch((e) => {
            console.error(`${event} failed`, e);
            return none;
          })
          .then((v) => reply(payload.requestId, v))
          .catch((e) => console.error(`${event} answer failed`, e));
      });
    this.stops.push(
      answer("powerpoint-capture-requested", (p) => this.capture(p), (requestId, documentId) => invoke("powerpoint_capture_prepared", { requestId, documentId }), null as string | null),
      answer("powerpoint-save-requested", (p) => this.saveRequest(p), (requestId, saved) => invoke("powerpoint_annotations_saved", { requestId, saved }), false),
      answer("powerpoint-reset-requested", (p) => this.reset(p), (requestId, saved) => invoke("powerpoint_annotations_saved", { requestId, saved }), false),
    );
    this.notices = new UnsavedInkNotices(persistentRepository, this.slideNames, (notice, notify) => this.env.inkNotice?.(notice, notify));
    // A page opened later (the settings window) asks for the notice it missed.
    this.stops.push(
      () => this.notices.dispose(),
      listen(INK_NOTICE_REQUEST, () => {
        const notice = this.notices.current;
        if (notice) this.env.inkNotice?.(notice, false);
      }),
    );
    // Local registration is immediate; the native side hears of it with the next calls.
    this.listenersReady = Promise.resolve();
  }

  dispose(): void {
    this.releaseAhead();
    this.leave();
    for (const stop of this.stops.splice(0)) stop();
  }

  get bound(): Page | undefined {
    return this.binding && !this.binding.disposed ? this.binding.page : undefined;
  }

  /** Follows the state: binds a new page, leaves the old one, and ends the show. */
  follow(state: PowerPointState | undefined, viewport: Viewport | undefined): void {
    if (!state?.connected) {
      this.leave();
      this.endOfShow();
      void this.notices.showEnded(this.persistentBundle.pendingSaves.values());
      return;
    }
    if (!viewport) return;
    const b = this.binding;
    if (b && !b.disposed && b.page.sessionId === state.sessionId && b.page.slideId === state.slideId && b.page.pageEpoch === state.pageEpoch && b.documentKey === state.documentKey) {
      if (b.viewport.width !== viewport.width || b.viewport.height !== viewport.height) void this.resize(b, viewport);
      return;
    }
    this.readAhead(state);
    this.leave();
    this.bind(state, viewport);
  }

  /**
   * A turn, noticed before the page renders it: the new page's stored ink is read from now on and
   * its binding joins that read. Nothing is read for a page already cached or bound, a session
   * kept in memory, a save of the page still under way (the binding waits for it), or a rapid turn,
   * whose load the binding puts off on purpose.
   */
  readAhead(state: PowerPointState | undefined): void {
    if (!state?.connected) return;
    const b = this.binding;
    if (b && !b.disposed && b.documentKey === state.documentKey && b.names(state)) return;
    const key = cacheKeyOf(state.documentKey, state.slideId);
    if (this.ahead?.key === key) return;
    this.releaseAhead();
    const bundle = this.current?.sessionId === state.sessionId ? this.current : state.persistent && this.env.autoSaveInk() ? this.persistentBundle : undefined;
    const rapid = this.lastBinding?.sessionId === state.sessionId && now() - this.lastBinding.at < RAPID_MS;
    if (!bundle?.persistent || rapid || bundle.pendingSaves.has(key) || bundle.repo.isResetting || bundle.repo.isCached(state.documentKey, state.slideId)) return;
    const controller = new AbortController();
    this.ahead = { key, controller };
    // Failures are the binding's to report: its load joins this read or reads again.
    bundle.repo.read(state.documentKey, state.slideId, true, undefined, controller.signal).catch(() => {});
  }

  /** Leaves the read started ahead; it goes on for the binding that joined it, else it stops. */
  private releaseAhead(): void {
    this.ahead?.controller.abort();
    this.ahead = undefined;
  }

  private bundleFor(state: PowerPointState): Bundle {
    if (this.current?.sessionId === state.sessionId) return this.current;
    const bundle: Bundle =
      state.persistent && this.env.autoSaveInk()
        ? this.persistentBundle
        : { repo: this.env.memoryRepository(), pendingSaves: new Map(), persistent: false };
    bundle.sessionId = state.sessionId;
    this.current = bundle;
    return bundle;
  }

  private newRevision(key: string, documentKey: string): string {
    const book = this.book!;
    book.next += 1;
    const revision = `${book.namespace}:${book.next}`;
    book.pages.set(key, { document: documentKey, revision });
    return revision;
  }

  private bind(state: PowerPointState, viewport: Viewport): void {
    const editor = this.editor;
    if (!this.saved) this.saved = { snapshot: documentSnapshotOf(editor), camera: { ...editor.getCamera() } };
    const bundle = this.bundleFor(state);
    const key = cacheKeyOf(state.documentKey, state.slideId);
    const pending = bundle.pendingSaves.get(key);
    if (bundle.persistent) this.slideNames.set(key, { presentation: state.presentationName, number: state.slideIndex });
    this.notices.showStarted();
    if (this.book?.session !== state.sessionId) this.book = { session: state.sessionId, namespace: newNamespace(), next: 0, pages: new Map() };
    const revision = this.book.pages.get(key)?.revision ?? this.newRevision(key, state.documentKey);
    const base = fitSnapshotToViewport(this.base, viewport);
    const page = { sessionId: state.sessionId, slideId: state.slideId, pageEpoch: state.pageEpoch };
    const b = new Binding(page, state.documentKey, bundle, bundle.repo.version, viewport, base, revision, new ViewportNormalizer(viewport));
    const rapid = this.lastBinding?.sessionId === state.sessionId && b.started - this.lastBinding.at < RAPID_MS;
    this.lastBinding = { sessionId: state.sessionId, at: b.started };
    this.binding = b;

    let cached = false;
    try {
      const peek = pending ? undefined : bundle.repo.peek(state.documentKey, state.slideId);
      if (peek) {
        const stored = peek.snapshot ? fitSnapshotToViewport(peek.snapshot, viewport) : base;
        loadContent(editor, mergeStoredWithLocal(editor, stored, base, new Map()));
        b.cachedRead = peek;
        b.loaded = true;
        cached = true;
      } else loadContent(editor, base);
    } catch (e) {
      console.warn("powerpoint.ink cached restore failed", e);
      loadContent(editor, base);
    }
    resetViewport(editor);
    editor.clearHistory();
    const bindMs = ms(now() - b.started);

    b.stopListening = this.hook(b);

    void this.listenersReady.then(() => {
      if (b.disposed) return;
      const listenerMs = ms(now() - b.started) - bindMs;
      invoke("powerpoint_canvas_ready", { ...page, timing: { bindMs, listenerMs } }).catch((e) => console.warn("powerpoint_canvas_ready failed", e));
    });

    b.startLoad = () => {
      if (b.deferral !== undefined) clearTimeout(b.deferral);
      b.deferral = undefined;
      b.load ??= this.runLoad(b, pending);
      return b.load;
    };
    if (rapid && !cached) {
      const sinceLoad = this.lastLoad ? now() - this.lastLoad.started : RAPID_MS;
      b.deferral = setTimeout(() => void b.startLoad!(), Math.max(LOAD_DEFER_MIN_MS, RAPID_MS - sinceLoad));
    } else void b.startLoad();
    // The load has joined a read started ahead for this page (it asks the repository at once).
    this.releaseAhead();
  }

  /** The editor hooks and the store listener of a binding; answers their removal. */
  private hook(b: Binding): () => void {
    const editor = this.editor;
    const effects = editor.sideEffects;
    const n = b.normalizer;
    const inkTypes = ["shape", "asset", "binding"] as const;
    const stops = [
      // Records that come back late (undo, redo) are brought to the canvas's current scale.
      effects.registerBeforeCreateHandler("shape", (r) => n.normalize(r)),
      effects.registerBeforeChangeHandler("shape", (prev, next) => {
        n.remember(prev);
        return n.normalize(next);
      }),
      effects.registerBeforeChangeHandler("document", (_prev, next) => n.normalize(next)),
      effects.registerBeforeDeleteHandler("shape", (r) => void n.remember(r)),
      ...inkTypes.flatMap((type) => {
        const mark = (source: "user" | "remote") => {
          if (source === "user") b.inkChanged = true;
        };
        return [
          effects.registerAfterCreateHandler(type, (_r, source) => mark(source)),
          effects.registerAfterDeleteHandler(type, (_r, source) => mark(source)),
          effects.registerAfterChangeHandler(type, (_p, _r, source) => mark(source)),
        ];
      }),
      // One new revision per finished user operation (a stroke, an erase), not per pointer move.
      effects.registerOperationCompleteHandler((source) => {
        if (source !== "user" || !b.inkChanged) return;
        b.inkChanged = false;
        b.revision = this.newRevision(b.cacheKey, b.documentKey);
        this.sendHint(b);
      }),
      // User edits of the document: kept as local edits, hinted, and saved after a pause.
      editor.store.listen(
        ({ changes }) => {
          for (const r of Object.values(changes.added)) b.edits.set(r.id, n.normalize(r));
          for (const [, r] of Object.values(changes.updated)) b.edits.set(r.id, n.normalize(r));
          for (const r of Object.values(changes.removed)) b.edits.set(r.id, null);
          this.sendHint(b);
          this.scheduleSave(b);
        },
        { source: "user", scope: "document" },
      ),
    ];
    return () => stops.forEach((stop) => stop());
  }

  private scheduleSave(b: Binding): void {
    if (b.debounce !== undefined) clearTimeout(b.debounce);
    b.debounce = setTimeout(() => {
      b.debounce = undefined;
      if (b.loaded && !b.bundle.repo.isResetting) void this.save(b);
    }, SAVE_DEBOUNCE_MS);
  }

  /**
   * The canvas changed size while bound: once the pen is up, the page's ink is laid out for the
   * new size, so a slide keeps its strokes where they were on it.
   */
  private async resize(b: Binding, viewport: Viewport): Promise<void> {
    b.resizeAbort?.abort();
    const abort = new AbortController();
    b.resizeAbort = abort;
    await waitForPenIdle(this.editor, abort.signal);
    if (b.disposed || abort.signal.aborted || (b.viewport.width === viewport.width && b.viewport.height === viewport.height)) return;
    const editor = this.editor;
    editor.complete();
    try {
      const resized = b.normalizer.resize(documentSnapshotOf(editor), viewport);
      for (const [id, r] of b.edits) if (r) b.edits.set(id, b.normalizer.normalize(r));
      b.viewport = { ...viewport };
      b.base = fitSnapshotToViewport(this.base, viewport);
      appendRecords(editor, resized);
    } catch (e) {
      console.error("powerpoint.ink resize failed", e);
      return;
    }
    b.revision = this.newRevision(b.cacheKey, b.documentKey);
    this.sendHint(b);
    if (b.loaded) void this.save(b);
  }

  private async runLoad(b: Binding, pending: Promise<void> | undefined): Promise<void> {
    const editor = this.editor;
    const repo = b.bundle.repo;
    const loadStart = now();
    this.lastLoad = { sessionId: b.page.sessionId, started: loadStart };
    const signal = b.loadAbort.signal;
    const cleared = () => repo.wasClearedSince(b.epoch, b.documentKey, b.page.slideId);
    try {
      let pendingSaveMs = 0;
      if (pending) {
        const t = now();
        await pending.catch(() => {});
        pendingSaveMs = now() - t;
      }
      if (signal.aborted) return;
      let info: ReadInfo | undefined = b.cachedRead?.info;
      // A damaged file: the page shows empty and takes new ink, which starts the slide over.
      let damaged = false;
      const stored = b.cachedRead
        ? b.cachedRead.snapshot
        : await repo.read(b.documentKey, b.page.slideId, b.bundle.persistent, (i) => (info = i), signal).catch((e: unknown) => {
            if (!(e instanceof DamagedSlide) || signal.aborted) throw e;
            damaged = true;
            return null;
          });
      const readEnd = now();
      const readMs = readEnd - loadStart - pendingSaveMs;
      if (cleared()) return;
      let penIdleMs = 0;
      if (!b.disposed && !b.cachedRead) {
        const t = now();
        await waitForPenIdle(editor, signal);
        penIdleMs = now() - t;
        if (signal.aborted || cleared()) return;
      }
      let mergeMs = 0;
      let restoreMs = 0;
      let updatedRecords = 0;
      if (!b.cachedRead) {
        const t = now();
        const merged = mergeStoredWithLocal(editor, stored ? fitSnapshotToViewport(stored, b.viewport) : b.base, b.base, b.edits);
        mergeMs = now() - t;
        if (b.disposed) {
          // Left before the ink arrived: the user's strokes over the stored ink go to the store,
          // checked as a load would have checked them.
          if (b.edits.size > 0) {
            validateRecords(editor, merged);
            await repo.write(b.documentKey, b.page.slideId, b.bundle.persistent, merged).catch((e) => this.storageError("save", e));
          }
          return;
        }
        const r = now();
        editor.store.mergeRemoteChanges(() => void (updatedRecords = appendRecords(editor, merged).updatedRecords));
        restoreMs = now() - r;
      }
      if (b.disposed) return;
      b.loaded = true;
      if (damaged) {
        console.error("powerpoint.ink stored slide is damaged; new ink starts it over", b.page.slideId);
        this.storageError("load");
      }
      this.sendHint(b);
      if (b.edits.size > 0) void this.save(b);
      const timing = {
        source: info?.source ?? "empty",
        settleMs: ms(loadStart - b.started),
        pendingSaveMs: ms(pendingSaveMs),
        readMs: ms(readMs),
        penIdleMs: ms(penIdleMs),
        mergeMs: ms(mergeMs),
        restoreMs: ms(restoreMs),
        readyMs: ms(now() - b.started),
        updatedRecords,
      };
      const accepted = await invoke("powerpoint_page_ready", { ...b.page, timing }).catch((e) => {
        console.warn("powerpoint_page_ready failed", e);
        return false;
      });
      console.info(`powerpoint.ink_load ${JSON.stringify({ slideId: b.page.slideId, pageEpoch: b.page.pageEpoch, info, settleMs: timing.settleMs, readMs: ms(readEnd - loadStart), restoreMs: timing.restoreMs, readyMs: timing.readyMs, accepted })}`);
      if (!b.disposed && accepted !== false) b.stopPrefetch = repo.prefetch(b.documentKey, b.page.slideId, b.bundle.persistent);
    } catch (e) {
      if (signal.aborted || cleared()) return;
      b.unreadable = true;
      repo.protectUnreadable(b.documentKey, b.page.slideId);
      this.storageError("load");
      console.error("powerpoint.ink load failed", e);
    }
  }

  /** Tells the other pages; a failed save carries the store's reason. */
  private storageError(kind: "load" | "save" | "reset" | "", error?: unknown): void {
    const payload = kind === "save" && error !== undefined ? { kind, reason: errorText(error) } : kind;
    emit("powerpoint-storage-error", payload).catch(() => {});
  }

  private sendHint(b: Binding): void {
    if (!b.loaded || b.disposed) return;
    const hasInk = this.editor.getCurrentPageShapeIds().size > 0;
    const mark = `${hasInk}:${b.revision}`;
    if (mark === b.lastHint) return;
    b.lastHint = mark;
    invoke("powerpoint_set_capture_hint", { ...b.page, documentId: hasInk ? documentIdOf(b.documentKey) : null, inkRevision: b.revision }).catch((e) =>
      console.warn("powerpoint_set_capture_hint failed", e),
    );
  }

  /** Writes the bound page; false when there is nothing trustworthy to write. */
  private async save(b: Binding): Promise<boolean> {
    if (b.debounce !== undefined) clearTimeout(b.debounce);
    b.debounce = undefined;
    const repo = b.bundle.repo;
    if (repo.isResetting) return false;
    if (!b.loaded) await b.startLoad?.();
    // An unreadable page with no edits has nothing to save: that is not a failure, and answering
    // false would stop every leave and end of show while that slide is up.
    if (b.unreadable) return b.edits.size === 0 && !b.disposed;
    if (!b.loaded || b.disposed) return false;
    try {
      await repo.write(b.documentKey, b.page.slideId, b.bundle.persistent, documentSnapshotOf(this.editor));
      return true;
    } catch (e) {
      console.error("powerpoint.ink save failed", e);
      this.storageError("save", e);
      return false;
    }
  }

  private async capture(p: PageRequest): Promise<string | null> {
    const b = this.binding;
    if (!b?.names(p) || !b.loaded || b.unreadable) return null;
    this.env.endZoomView?.();
    this.editor.complete();
    this.sendHint(b);
    if (p.onlyWithInk && this.editor.getCurrentPageShapeIds().size === 0) return null;
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, CAPTURE_FRAME_WAIT_MS);
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      });
    });
    return b.names(p) ? documentIdOf(b.documentKey) : null;
  }

  private async withReadonly<T>(work: () => Promise<T>): Promise<T> {
    const was = this.editor.getInstanceState().isReadonly;
    this.editor.updateInstanceState({ isReadonly: true });
    try {
      return await work();
    } finally {
      this.editor.updateInstanceState({ isReadonly: was });
    }
  }

  private async saveRequest(p: PageRequest): Promise<boolean> {
    const b = this.binding;
    if (!b?.names(p) || b.bundle.repo.isResetting) return false;
    this.editor.complete();
    return this.withReadonly(async () => {
      if (!(await this.save(b)) || !b.names(p)) return false;
      try {
        await b.bundle.repo.flush(b.documentKey, b.page.slideId);
        this.storageError("");
        return true;
      } catch (e) {
        console.error("powerpoint.ink flush failed", e);
        this.storageError("save", e);
        return false;
      }
    });
  }

  private async reset(p: PageRequest): Promise<boolean> {
    const b = this.binding;
    const editor = this.editor;
    if (!b?.names(p) || b.bundle.repo.isResetting) return false;
    if (p.scope === "page_non_text" || p.scope === "page_non_image") {
      await b.startLoad?.();
      if (!b.names(p) || !b.loaded || b.unreadable) return false;
      editor.complete();
      const keep = p.scope === "page_non_text" ? "text" : "image";
      const doomed = editor.getCurrentPageShapes().filter((s) => s.type !== keep);
      editor.run(
        () => {
          for (const s of editor.getCurrentPageShapes()) if (s.type === keep && s.parentId !== editor.getCurrentPageId()) editor.reparentShapes([s.id], editor.getCurrentPageId());
          editor.deleteShapes(doomed.map((s) => s.id));
        },
        { ignoreShapeLock: true },
      );
      b.revision = this.newRevision(b.cacheKey, b.documentKey);
      this.sendHint(b);
      const saved = await this.save(b);
      if (saved) this.storageError("");
      return saved;
    }
    if (b.debounce !== undefined) clearTimeout(b.debounce);
    b.debounce = undefined;
    editor.complete();
    return this.withReadonly(async () => {
      try {
        const pageOnly = p.scope === "page";
        await b.bundle.repo.clear(b.documentKey, b.bundle.persistent, pageOnly ? b.page.slideId : undefined);
        b.loadAbort.abort();
        if (b.deferral !== undefined) clearTimeout(b.deferral);
        b.deferral = undefined;
        b.edits.clear();
        if (!pageOnly && this.book) for (const [key, entry] of [...this.book.pages]) if (entry.document === b.documentKey) this.book.pages.delete(key);
        b.revision = this.newRevision(b.cacheKey, b.documentKey);
        b.epoch = b.bundle.repo.version;
        b.loaded = true;
        b.unreadable = false;
        if (!b.disposed) {
          editor.store.mergeRemoteChanges(() => loadContent(editor, b.base));
          editor.clearHistory();
          this.sendHint(b);
          invoke("powerpoint_page_ready", { ...b.page }).catch((e) => console.warn("powerpoint_page_ready failed", e));
        }
        this.storageError("");
        return true;
      } catch (e) {
        console.error("powerpoint.ink reset failed", e);
        this.storageError("reset");
        return false;
      }
    });
  }

  /** Ends the bound page: a loaded page is saved now; edits made before its ink arrived are merged in the background. */
  leave(): void {
    const b = this.binding;
    if (!b || b.disposed) return;
    const editor = this.editor;
    const tool = editor.getCurrentToolId();
    editor.complete();
    b.stopListening();
    b.disposed = true;
    b.stopPrefetch();
    b.resizeAbort?.abort();
    if (b.debounce !== undefined) clearTimeout(b.debounce);
    if (b.deferral !== undefined) clearTimeout(b.deferral);
    b.debounce = b.deferral = undefined;
    const cleared = b.bundle.repo.wasClearedSince(b.epoch, b.documentKey, b.page.slideId);
    if (b.loaded) {
      if (!b.unreadable)
        void b.bundle.repo.write(b.documentKey, b.page.slideId, b.bundle.persistent, documentSnapshotOf(editor)).catch((e) => this.storageError("save", e));
    } else if (b.edits.size > 0 && !cleared) {
      const write = (b.load ?? b.startLoad!()).finally(() => {
        if (b.bundle.pendingSaves.get(b.cacheKey) === write) b.bundle.pendingSaves.delete(b.cacheKey);
      });
      b.bundle.pendingSaves.set(b.cacheKey, write);
    } else b.loadAbort.abort();
    if (editor.getCurrentToolId() !== tool) editor.setCurrentTool(tool);
  }

  private endOfShow(): void {
    if (!this.saved) return;
    restoreOutsideShow(this.editor, this.saved.snapshot);
    this.editor.setCamera(this.saved.camera);
    this.editor.clearHistory();
    this.saved = undefined;
    this.current = undefined;
    this.binding = undefined;
  }
}
