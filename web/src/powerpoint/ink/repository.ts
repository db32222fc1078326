// The canvas page's slide ink: a cache of slide snapshots in front of the native annotation store
// and, for slides it has not seen yet, the older store in local storage. Reads of one slide are
// shared; writes and clears run one after another in one queue; a clear bumps the epoch when it
// begins and ends, so a read that overlapped it notices and starts over.
import { logWarn } from "../../shell/log";
import { INVALID_ANNOTATIONS, type InkSnapshot } from "./annotation-text";
import { deepEqual } from "./deep-equal";
import { nativeAnnotationFiles, type AnnotationFiles } from "./annotation-files";
import { pageInkCodec, type InkCodec } from "./ink-codec";
import { cacheKeyOf, documentIdOf } from "./keys";

export const SAVE_FAILED = "SAVE_FAILED";

// The store's answers for a slide file that is there but damaged.
const DAMAGED_FILE = new Set([INVALID_ANNOTATIONS, "stream did not contain valid UTF-8"]);

/**
 * The store found the slide's file damaged. The slide reads as empty for new ink: the store
 * moves the damaged file aside when that ink is written, so later saves succeed.
 */
export class DamagedSlide extends Error {
  constructor() {
    super(INVALID_ANNOTATIONS);
  }
}

export type InkLoadSource = "cache" | "file" | "legacy" | "empty";

export type ReadInfo = {
  source: InkLoadSource;
  ioMs: number;
  parseMs: number;
  decodeMs: number;
  parser?: "page";
  bytes: number;
};

export type SnapshotRead = { snapshot: InkSnapshot | null; info: ReadInfo };

type Entry = {
  document: string;
  slideId: number;
  snapshot: InkSnapshot | null;
  bytes: number;
  persistent: boolean;
  dirty: boolean;
  /** Why the last write of this ink failed; the ink stays here for the next save. */
  failure?: string;
};

type SharedRead = { promise: Promise<SnapshotRead>; controller: AbortController; consumers: number };

export const PREFETCH_DELAY_MS = 300;
export const PREFETCH_PACE_MS = 32;
export const PREFETCH_MAX_READS = 64;
export const PREFETCH_MAX_BYTES = 16 * 1024 * 1024;
/** Slides whose write failed are tried again after this pause, doubled after each failed round. */
export const RETRY_FIRST_MS = 1000;
export const RETRY_MAX_MS = 60_000;

/** A slide whose ink the store has not taken, with the store's reason. */
export type UnsavedSlide = { documentKey: string; slideId: number; reason: string };

export type LegacyStore = Pick<Storage, "getItem">;

export type RepositoryOptions = {
  files?: AnnotationFiles;
  legacy?: LegacyStore;
  codec?: InkCodec;
  warn?: (line: string) => void;
};

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("aborted", "AbortError");
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The same ink: the same record ids, each record equal, and the same schema. Records are compared
 * by value where they are not the very same object: a load leaves the editor's own document and
 * page records in place when the stored ones are equal, so identity alone would rewrite every
 * slide the user merely looked at.
 */
function sameSnapshot(a: InkSnapshot | null, b: InkSnapshot | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const aIds = Object.keys(a.store);
  if (aIds.length !== Object.keys(b.store).length) return false;
  for (const id of aIds) {
    if (!(id in b.store) || !deepEqual(a.store[id], b.store[id])) return false;
  }
  return JSON.stringify(a.schema) === JSON.stringify(b.schema);
}

/** Whether a snapshot holds any ink: shapes, their bindings or assets. */
function holdsInk(snapshot: InkSnapshot | null): boolean {
  if (!snapshot) return false;
  return Object.values(snapshot.store).some((r) => {
    const type = (r as { typeName?: string } | null)?.typeName;
    return type === "shape" || type === "binding" || type === "asset";
  });
}

const now = () => performance.now();

export class AnnotationRepository {
  private readonly cache = new Map<string, Entry>();
  private readonly reads = new Map<string, SharedRead>();
  private readonly blocked = new Map<string, string>();
  private readonly failed = new Set<string>();
  private queue: Promise<void> = Promise.resolve();
  private epoch = 0;
  private resetting = 0;
  private readonly documentClears = new Map<string, number>();
  private readonly pageClears = new Map<string, number>();
  private readonly files: AnnotationFiles;
  private readonly legacy: LegacyStore | undefined;
  private readonly codec: InkCodec;
  private readonly warn: (line: string) => void;
  private retryPause = RETRY_FIRST_MS;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private retrying = false;
  private readonly unsavedListeners = new Set<() => void>();

  constructor(options: RepositoryOptions = {}) {
    this.files = options.files ?? nativeAnnotationFiles;
    this.legacy = options.legacy ?? (typeof localStorage === "undefined" ? undefined : localStorage);
    this.codec = options.codec ?? pageInkCodec();
    this.warn = options.warn ?? logWarn;
  }

  get isResetting(): boolean {
    return this.resetting > 0;
  }

  get version(): number {
    return this.epoch;
  }

  isCached(documentKey: string, slideId: number): boolean {
    return !this.isResetting && this.cache.has(cacheKeyOf(documentKey, slideId));
  }

  peek(documentKey: string, slideId: number): SnapshotRead | undefined {
    if (this.isResetting) return undefined;
    const entry = this.cache.get(cacheKeyOf(documentKey, slideId));
    return entry && fromCache(entry);
  }

  wasClearedSince(epoch: number, documentKey: string, slideId: number): boolean {
    return (this.documentClears.get(documentKey) ?? -1) > epoch || (this.pageClears.get(cacheKeyOf(documentKey, slideId)) ?? -1) > epoch;
  }

  protectUnreadable(documentKey: string, slideId: number): void {
    this.blocked.set(cacheKeyOf(documentKey, slideId), documentKey);
  }

  async read(
    documentKey: string,
    slideId: number,
    persistent: boolean,
    onInfo?: (info: ReadInfo) => void,
    signal?: AbortSignal,
  ): Promise<InkSnapshot | null> {
    const { snapshot, info } = await this.readWithInfo(documentKey, slideId, persistent, signal);
    onInfo?.(info);
    return snapshot;
  }

  private async readWithInfo(documentKey: string, slideId: number, persistent: boolean, signal?: AbortSignal): Promise<SnapshotRead> {
    while (this.isResetting) await this.queue;
    if (signal?.aborted) throw abortReason(signal);
    return this.readPage(documentKey, slideId, persistent, signal);
  }

  private readPage(documentKey: string, slideId: number, persistent: boolean, signal?: AbortSignal): Promise<SnapshotRead> {
    const key = cacheKeyOf(documentKey, slideId);
    const cached = this.cache.get(key);
    if (cached) return Promise.resolve(fromCache(cached));
    if (!persistent) {
      return Promise.resolve({ snapshot: null, info: { source: "empty", ioMs: 0, parseMs: 0, decodeMs: 0, bytes: 0 } });
    }
    const inFlight = this.reads.get(key);
    if (inFlight && !inFlight.controller.signal.aborted) return joinRead(inFlight, signal);

    const controller = new AbortController();
    const shared: SharedRead = { controller, consumers: 0, promise: this.sharedRead(key, documentKey, slideId, controller) };
    this.reads.set(key, shared);
    const forget = () => {
      if (this.reads.get(key) === shared) this.reads.delete(key);
    };
    shared.promise.then(forget, forget);
    return joinRead(shared, signal);
  }

  private async sharedRead(key: string, documentKey: string, slideId: number, controller: AbortController): Promise<SnapshotRead> {
    const epoch = this.epoch;
    const started = now();
    // Undefined while this read still stands; else what the slide reads as now.
    const overtaken = (): "restart" | SnapshotRead | undefined => {
      if (controller.signal.aborted) throw abortReason(controller.signal);
      // A clear ran meanwhile: what was read may be gone, so read again once it is done.
      if (this.epoch !== epoch) return "restart";
      const entry = this.cache.get(key);
      return entry && fromCache(entry);
    };
    let result: "restart" | SnapshotRead | undefined;
    try {
      result = await this.readStored(key, documentKey, slideId, controller, started, overtaken);
    } catch (error) {
      result = overtaken();
      if (!result) {
        if (!(error instanceof DamagedSlide)) this.blocked.set(key, documentKey);
        throw error;
      }
    }
    return result === "restart" ? this.readWithInfo(documentKey, slideId, true, controller.signal) : result;
  }

  private async readStored(
    key: string,
    documentKey: string,
    slideId: number,
    controller: AbortController,
    started: number,
    overtaken: () => "restart" | SnapshotRead | undefined,
  ): Promise<"restart" | SnapshotRead> {
    const reply = await this.files.read(documentIdOf(documentKey), slideId, controller.signal).catch((error: unknown) => {
      throw DAMAGED_FILE.has(errorText(error)) ? new DamagedSlide() : error;
    });
    const ioMs = now() - started;
    const early = overtaken();
    if (early) return early;
    let raw: string | null = reply.data;
    let source: InkLoadSource = raw === null ? "empty" : "file";
    if (raw === null && reply.legacyAllowed) {
      raw = this.legacy?.getItem(key) ?? null;
      if (raw !== null) source = "legacy";
    }
    const parsed = raw === null ? undefined : await this.codec.parse(raw, controller.signal);
    const late = overtaken();
    if (late) return late;
    const snapshot = parsed?.snapshot ?? null;
    const entry: Entry = {
      document: documentKey,
      slideId,
      snapshot,
      bytes: raw === null ? 0 : raw.length * 2,
      persistent: true,
      dirty: source === "legacy" && snapshot !== null,
    };
    this.cache.set(key, entry);
    if (entry.dirty) {
      // Moves the slide from the older store into the file store; the old entry stays.
      this.enqueue(() => this.writeStep(key, entry)).catch(() => {});
    }
    return {
      snapshot,
      info: { source, ioMs, parseMs: parsed?.parseMs ?? 0, decodeMs: parsed?.decodeMs ?? 0, parser: parsed?.parser, bytes: entry.bytes },
    };
  }

  async write(documentKey: string, slideId: number, persistent: boolean, snapshot: InkSnapshot | null): Promise<void> {
    if (this.isResetting) return;
    const key = cacheKeyOf(documentKey, slideId);
    const previous = this.cache.get(key);
    if (previous && !previous.dirty && previous.persistent === persistent) {
      if (previous.snapshot && sameSnapshot(previous.snapshot, snapshot)) return;
      // A slide never stored and still without ink: nothing to write, so nothing that can fail.
      if (previous.snapshot === null && !holdsInk(snapshot)) return;
    }
    const entry: Entry = { document: documentKey, slideId, snapshot, bytes: previous?.bytes ?? 0, persistent, dirty: persistent };
    this.cache.set(key, entry);
    if (!persistent) return;
    this.retryFailed(key);
    await this.enqueue(() => this.writeStep(key, entry));
  }

  /**
   * Slides whose last write failed are tried again with the next save, not with every leave, and
   * by themselves after a pause that grows while the store keeps refusing them.
   */
  private retryFailed(except?: string): Promise<void>[] {
    const tries: Promise<void>[] = [];
    for (const key of this.failed) {
      const entry = this.cache.get(key);
      if (key === except || !entry?.dirty) continue;
      const retry = this.enqueue(async () => {
        if (this.cache.get(key) === entry && entry.dirty) await this.writeStep(key, entry);
      });
      retry.catch(() => {});
      tries.push(retry);
    }
    return tries;
  }

  private scheduleRetry(): void {
    if (this.retryTimer !== undefined || this.retrying || this.failed.size === 0) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      void this.retryRound();
    }, this.retryPause);
  }

  private async retryRound(): Promise<void> {
    this.retrying = true;
    try {
      await Promise.allSettled(this.retryFailed());
    } finally {
      this.retrying = false;
    }
    if (this.failed.size === 0) {
      this.retryPause = RETRY_FIRST_MS;
      return;
    }
    this.retryPause = Math.min(this.retryPause * 2, RETRY_MAX_MS);
    this.scheduleRetry();
  }

  /** Slides whose ink is not stored because the store refused it, with its reason. */
  unsaved(): UnsavedSlide[] {
    const out: UnsavedSlide[] = [];
    for (const key of this.failed) {
      const entry = this.cache.get(key);
      if (entry?.dirty && entry.persistent) out.push({ documentKey: entry.document, slideId: entry.slideId, reason: entry.failure ?? SAVE_FAILED });
    }
    return out;
  }

  /** Calls `listener` whenever a slide joins or leaves `unsaved()`; answers its removal. */
  onUnsavedChange(listener: () => void): () => void {
    this.unsavedListeners.add(listener);
    return () => this.unsavedListeners.delete(listener);
  }

  /** Settles once every write and clear asked for so far, and those they led to, have run. */
  async settled(): Promise<void> {
    let seen: Promise<void> | undefined;
    while (seen !== this.queue) {
      seen = this.queue;
      await seen;
    }
  }

  private setFailed(key: string, failed: boolean): void {
    if (this.failed.has(key) === failed) return;
    if (failed) this.failed.add(key);
    else this.failed.delete(key);
    if (failed) this.scheduleRetry();
    else if (this.failed.size === 0) {
      clearTimeout(this.retryTimer);
      this.retryTimer = undefined;
      this.retryPause = RETRY_FIRST_MS;
    }
    for (const listener of [...this.unsavedListeners]) listener();
  }

  /** Why the slide's ink is not stored, while it is not; else undefined. */
  failureOf(documentKey: string, slideId: number): string | undefined {
    const entry = this.cache.get(cacheKeyOf(documentKey, slideId));
    return entry?.dirty ? (entry.failure ?? SAVE_FAILED) : undefined;
  }

  /** Stores `entry` unless a newer write or a clear replaced it meanwhile. */
  private async writeStep(key: string, entry: Entry): Promise<void> {
    try {
      await this.storeEntry(key, entry);
      if (!entry.dirty || this.cache.get(key) !== entry) this.setFailed(key, false);
    } catch (error) {
      if (this.cache.get(key) === entry) {
        entry.failure = errorText(error);
        this.setFailed(key, true);
      }
      throw error;
    }
  }

  private async storeEntry(key: string, entry: Entry): Promise<void> {
    if (this.cache.get(key) !== entry) return;
    if (this.blocked.has(key)) throw new Error(INVALID_ANNOTATIONS);
    if (entry.snapshot === null) {
      // The store takes no ink as a clear of the slide, which writes the very text a write of none
      // would; it refuses that text as data.
      await this.files.clear(documentIdOf(entry.document), entry.slideId);
      if (this.cache.get(key) === entry) entry.dirty = false;
      return;
    }
    const text = await this.codec.serialize(entry.snapshot);
    if (this.cache.get(key) !== entry) return;
    entry.bytes = text.length * 2;
    await this.files.write(documentIdOf(entry.document), entry.slideId, text);
    if (this.cache.get(key) === entry) entry.dirty = false;
  }

  /**
   * Waits for the writes under way; fails with the reason when this slide's ink is not stored.
   * Other slides' failed writes do not fail it: they are retried with the next save.
   */
  async flush(documentKey: string, slideId: number): Promise<void> {
    await this.queue;
    const failure = this.failureOf(documentKey, slideId);
    if (failure !== undefined) throw new Error(failure);
  }

  clear(documentKey: string, persistent: boolean, slideId?: number): Promise<void> {
    this.resetting += 1;
    this.epoch += 1;
    const clearEpoch = this.epoch;
    this.reads.clear();
    const pageKey = slideId === undefined ? undefined : cacheKeyOf(documentKey, slideId);
    return this.enqueue(async () => {
      try {
        if (persistent) await this.files.clear(documentIdOf(documentKey), slideId ?? null);
        if (pageKey === undefined) this.documentClears.set(documentKey, clearEpoch);
        else this.pageClears.set(pageKey, clearEpoch);
        for (const [key, entry] of [...this.cache]) {
          if (entry.document === documentKey && (pageKey === undefined || key === pageKey)) {
            this.cache.delete(key);
            // Cleared ink is no longer due anywhere.
            this.setFailed(key, false);
          }
        }
        for (const [key, document] of [...this.blocked]) {
          if (document === documentKey && (pageKey === undefined || key === pageKey)) this.blocked.delete(key);
        }
      } finally {
        this.epoch += 1;
        this.resetting -= 1;
      }
    });
  }

  /** Loads the document's other slides into the cache in the background; returns a cancel function. */
  prefetch(documentKey: string, currentSlideId: number, persistent: boolean): () => void {
    if (!persistent) return () => {};
    const startEpoch = this.epoch;
    const controller = new AbortController();
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let wake: (() => void) | undefined;
    const sleep = (ms: number) =>
      new Promise<void>((resolve) => {
        wake = resolve;
        timer = setTimeout(resolve, ms);
      });
    const invalid = () => cancelled || this.epoch !== startEpoch;
    const run = async () => {
      await sleep(PREFETCH_DELAY_MS);
      if (cancelled) return;
      let slides: number[];
      try {
        slides = (await this.files.list(documentIdOf(documentKey))).filter((id) => id !== currentSlideId);
      } catch (error) {
        this.warn(`powerpoint.ink_prefetch listing_failed=${errorText(error)}`);
        return;
      }
      let started = 0;
      for (const slideId of slides) {
        if (invalid() || this.isResetting || started >= PREFETCH_MAX_READS || this.cachedBytes() >= PREFETCH_MAX_BYTES) return;
        if (!this.cache.has(cacheKeyOf(documentKey, slideId))) {
          started += 1;
          try {
            await this.read(documentKey, slideId, true, undefined, controller.signal);
          } catch (error) {
            if (!invalid()) this.warn(`powerpoint.ink_prefetch slide=${slideId} failed=${errorText(error)}`);
          }
        }
        await sleep(PREFETCH_PACE_MS);
      }
    };
    void run();
    return () => {
      cancelled = true;
      controller.abort();
      clearTimeout(timer);
      wake?.();
    };
  }

  private cachedBytes(): number {
    let total = 0;
    for (const entry of this.cache.values()) total += entry.bytes;
    return total;
  }

  private enqueue(step: () => Promise<void>): Promise<void> {
    const run = this.queue.then(step);
    this.queue = run.catch(() => {});
    return run;
  }
}

function fromCache(entry: Entry): SnapshotRead {
  return { snapshot: entry.snapshot, info: { source: "cache", ioMs: 0, parseMs: 0, decodeMs: 0, bytes: entry.bytes } };
}

/** One more consumer of a shared read; when the last consumer gives up, the read is aborted. */
function joinRead(shared: SharedRead, signal?: AbortSignal): Promise<SnapshotRead> {
  shared.consumers += 1;
  return new Promise((resolve, reject) => {
    let left = false;
    const leave = () => {
      left = true;
      shared.consumers -= 1;
      if (shared.consumers === 0) shared.controller.abort(signal!.reason);
      reject(abortReason(signal!));
    };
    if (signal?.aborted) return leave();
    signal?.addEventListener("abort", leave, { once: true });
    shared.promise.then(
      (result) => {
        signal?.removeEventListener("abort", leave);
        if (!left) resolve(result);
      },
      (error) => {
        signal?.removeEventListener("abort", leave);
        if (!left) reject(error);
      },
    );
  });
}
