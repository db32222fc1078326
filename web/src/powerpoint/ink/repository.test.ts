import { afterEach, describe, expect, it, vi } from "vitest";
import { serializeAnnotationText, type InkSnapshot } from "./annotation-text";
import type { AnnotationFiles, AnnotationRead } from "./annotation-files";
import { createInkCodec, type WorkerFactory } from "./ink-codec";
import { cacheKeyOf, documentIdOf } from "./keys";
import { md5Hex } from "../../shell/md5";
import type { WorkerLike } from "./off-thread";
import { AnnotationRepository, DamagedSlide, type ReadInfo } from "./repository";

const DOC = "c:\\talks\\launch.pptx";
const snap = (n: number): InkSnapshot => ({ store: { [`shape:${n}`]: { id: `shape:${n}`, n } }, schema: { schemaVersion: 2 } });

type Call = { cmd: keyof AnnotationFiles; args: unknown[] };

/** An annotation store in memory that records every command it is given. */
function memoryFiles(initial: Record<string, string> = {}, options: { legacyAllowed?: boolean } = {}) {
  const stored = new Map(Object.entries(initial));
  const calls: Call[] = [];
  const gates: Array<() => void> = [];
  let hold = false;
  const failWrites = new Set<number>();
  const files: AnnotationFiles = {
    async list(documentId) {
      calls.push({ cmd: "list", args: [documentId] });
      return [...stored.keys()].filter((k) => k.startsWith(`${documentId}/`)).map((k) => Number(k.split("/")[1])).sort((a, b) => a - b);
    },
    async read(documentId, slideId, signal) {
      calls.push({ cmd: "read", args: [documentId, slideId, signal] });
      if (hold) await new Promise<void>((r) => gates.push(r));
      return { data: stored.get(`${documentId}/${slideId}`) ?? null, legacyAllowed: options.legacyAllowed ?? false } satisfies AnnotationRead;
    },
    async write(documentId, slideId, data) {
      calls.push({ cmd: "write", args: [documentId, slideId, data] });
      if (failWrites.has(slideId)) throw "ANNOTATIONS_CHANGED";
      stored.set(`${documentId}/${slideId}`, data);
    },
    async clear(documentId, slideId) {
      calls.push({ cmd: "clear", args: [documentId, slideId] });
      for (const k of [...stored.keys()]) if (k === `${documentId}/${slideId}` || (slideId === null && k.startsWith(`${documentId}/`))) stored.delete(k);
    },
  };
  return {
    files,
    stored,
    calls,
    failWrites,
    holdReads() {
      hold = true;
    },
    releaseReads() {
      hold = false;
      gates.splice(0).forEach((g) => g());
    },
    count: (cmd: keyof AnnotationFiles) => calls.filter((c) => c.cmd === cmd).length,
  };
}

const key = (slideId: number) => `${documentIdOf(DOC)}/${slideId}`;
const text = (n: number) => serializeAnnotationText(snap(n));

/** A serialiser worker that runs in this thread, answering like the real one, or never. */
function inlineWorkers(mode: "answer" | "silent" = "answer") {
  let started = 0;
  const factory: WorkerFactory = () => {
    started += 1;
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate() {},
      postMessage(message) {
        if (mode === "silent") return;
        const m = message as { id: number; snapshot?: InkSnapshot };
        queueMicrotask(() => worker.onmessage?.({ data: { id: m.id, data: serializeAnnotationText(m.snapshot ?? null) } }));
      },
    };
    return worker;
  };
  return { factory, started: () => started };
}

function repository(files: AnnotationFiles, legacy: Record<string, string> = {}, warn: (line: string) => void = () => {}) {
  return new AnnotationRepository({
    files,
    legacy: { getItem: (k) => legacy[k] ?? null },
    codec: createInkCodec(inlineWorkers().factory, warn),
    warn,
  });
}

async function readInfo(repo: AnnotationRepository, slideId: number, persistent = true, signal?: AbortSignal) {
  let info: ReadInfo | undefined;
  const snapshot = await repo.read(DOC, slideId, persistent, (i) => (info = i), signal);
  return { snapshot, info: info! };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("slide names", () => {
  it("hashes the UTF-8 bytes, so non-ASCII paths name the same document every time", () => {
    // Digests from md5sum over the UTF-8 bytes; hashing UTF-16 units would give others.
    expect(md5Hex("é")).toBe("66ddcd97cfdeabb2f6fb8a999b4bc76f");
    expect(documentIdOf("c:\\演示\\launch.pptx")).toBe("ebe6b642ed15857fa8c7e77509b5f352");
    expect(cacheKeyOf("unsaved:7", 3)).toBe("powerpoint.annotations.v1.2d7f481d4e245c715477c8079a900609");
  });
});

// Generous limits: a loaded machine runs the 64-slide prefetch slowly even on fake timers.
describe("annotation repository", { timeout: 30_000 }, () => {
  it("never calls the store when it is not persistent", async () => {
    const store = memoryFiles({ [key(1)]: text(1) });
    const repo = repository(store.files);
    expect((await readInfo(repo, 1, false)).info.source).toBe("empty");
    await repo.write(DOC, 2, false, snap(2));
    expect(await repo.read(DOC, 2, false)).toEqual(snap(2));
    await repo.clear(DOC, false);
    expect(repo.isCached(DOC, 2)).toBe(false);
    await repo.flush(DOC, 0);
    expect(store.calls).toEqual([]);
  });

  it("moves a slide of the older store into the file store once, and serves it from the cache after", async () => {
    const store = memoryFiles({}, { legacyAllowed: true });
    const repo = repository(store.files, { [cacheKeyOf(DOC, 4)]: text(4) });
    const first = await readInfo(repo, 4);
    expect(first.info.source).toBe("legacy");
    expect(first.snapshot).toEqual(snap(4));
    await repo.flush(DOC, 4);
    expect(store.stored.get(key(4))).toBe(text(4));
    const second = await readInfo(repo, 4);
    expect(second.info.source).toBe("cache");
    expect(store.count("read")).toBe(1);
  });

  it("does not use the older store's entry once the native side says the document was cleared", async () => {
    const store = memoryFiles({}, { legacyAllowed: false });
    const repo = repository(store.files, { [cacheKeyOf(DOC, 4)]: text(4) });
    const read = await readInfo(repo, 4);
    expect(read.info.source).toBe("empty");
    expect(read.snapshot).toBeNull();
  });

  it("shares one store read between two readers, and aborts it only when both give up", async () => {
    const store = memoryFiles({ [key(1)]: text(1) });
    const repo = repository(store.files);
    store.holdReads();
    const a = new AbortController();
    const first = repo.read(DOC, 1, true, undefined, a.signal);
    const second = repo.read(DOC, 1, true);
    await Promise.resolve();
    a.abort("left the slide");
    store.releaseReads();
    await expect(first).rejects.toBe("left the slide");
    expect(await second).toEqual(snap(1));
    expect(store.count("read")).toBe(1);

    store.holdReads();
    const c = new AbortController();
    const d = new AbortController();
    const third = repo.read(DOC, 2, true, undefined, c.signal);
    const fourth = repo.read(DOC, 2, true, undefined, d.signal);
    await Promise.resolve();
    const storeSignal = store.calls.at(-1)!.args[2] as AbortSignal;
    c.abort("gone");
    expect(storeSignal.aborted).toBe(false);
    d.abort("gone");
    expect(storeSignal.aborted).toBe(true);
    store.releaseReads();
    await expect(third).rejects.toBe("gone");
    await expect(fourth).rejects.toBe("gone");
    expect(repo.isCached(DOC, 2)).toBe(false);
  });

  it("starts a read that overlapped a clear over, and reports what the second read found", async () => {
    const store = memoryFiles({ [key(1)]: text(1) });
    const repo = repository(store.files);
    store.holdReads();
    const reading = readInfo(repo, 1);
    await Promise.resolve();
    const clearing = repo.clear(DOC, true);
    store.releaseReads();
    await clearing;
    const { snapshot, info } = await reading;
    expect(info.source).toBe("empty");
    expect(snapshot).toBeNull();
    expect(store.count("read")).toBe(2);
    expect(repo.wasClearedSince(0, DOC, 1)).toBe(true);
  });

  it("protects a slide whose stored text it cannot read until the slide is cleared", async () => {
    const store = memoryFiles({ [key(3)]: '{"version":2,"snapshot":null}' });
    const repo = repository(store.files);
    await expect(repo.read(DOC, 3, true)).rejects.toThrow("INVALID_ANNOTATIONS");
    await expect(repo.write(DOC, 3, true, snap(3))).rejects.toThrow("INVALID_ANNOTATIONS");
    expect(store.stored.get(key(3))).toBe('{"version":2,"snapshot":null}');
    await repo.clear(DOC, true, 3);
    await repo.write(DOC, 3, true, snap(3));
    expect(store.stored.get(key(3))).toBe(text(3));
  });

  it("keeps a slide whose write failed in memory, fails only that slide's flush with the reason, and retries it with the next save", async () => {
    const store = memoryFiles();
    const repo = repository(store.files);
    store.failWrites.add(2);
    const writes = [1, 2, 3].map((n) => repo.write(DOC, n, true, snap(n)).catch((e) => e));
    expect(await writes[1]).toBe("ANNOTATIONS_CHANGED");
    await expect(repo.flush(DOC, 2)).rejects.toThrow("ANNOTATIONS_CHANGED");
    // Another slide's leave is not held up by it, and a flush writes nothing again.
    const before = store.count("write");
    await expect(repo.flush(DOC, 3)).resolves.toBeUndefined();
    await expect(repo.flush(DOC, 9)).resolves.toBeUndefined();
    expect(store.count("write")).toBe(before);
    expect(repo.failureOf(DOC, 2)).toBe("ANNOTATIONS_CHANGED");
    expect(await repo.read(DOC, 2, true)).toEqual(snap(2));
    store.failWrites.clear();
    await repo.write(DOC, 4, true, snap(4));
    await repo.flush(DOC, 2);
    expect(store.stored.get(key(2))).toBe(text(2));
    expect(repo.failureOf(DOC, 2)).toBeUndefined();
  });

  it("tries a refused slide again by itself, the pause doubling from 1 s to 60 s, until the store takes it; unsaved() names it with the reason meanwhile", async () => {
    vi.useFakeTimers();
    const store = memoryFiles();
    const repo = repository(store.files);
    const heard: number[] = [];
    repo.onUnsavedChange(() => heard.push(repo.unsaved().length));
    store.failWrites.add(2);
    await expect(repo.write(DOC, 2, true, snap(2))).rejects.toBe("ANNOTATIONS_CHANGED");
    expect(repo.unsaved()).toEqual([{ documentKey: DOC, slideId: 2, reason: "ANNOTATIONS_CHANGED" }]);
    for (const pause of [1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000]) {
      const before = store.count("write");
      await vi.advanceTimersByTimeAsync(pause - 1);
      expect([pause, store.count("write")]).toEqual([pause, before]);
      await vi.advanceTimersByTimeAsync(1);
      expect([pause, store.count("write")]).toEqual([pause, before + 1]);
    }
    store.failWrites.clear();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(store.stored.get(key(2))).toBe(text(2));
    expect(repo.unsaved()).toEqual([]);
    expect(heard).toEqual([1, 0]);
    // Stored: nothing is tried again, and a later refusal starts from 1 s.
    const writes = store.count("write");
    await vi.advanceTimersByTimeAsync(300_000);
    expect(store.count("write")).toBe(writes);
    store.failWrites.add(3);
    await expect(repo.write(DOC, 3, true, snap(3))).rejects.toBe("ANNOTATIONS_CHANGED");
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.count("write")).toBe(writes + 2);
  });

  it("a refused slide that is cleared is no longer due and no longer tried", async () => {
    vi.useFakeTimers();
    const store = memoryFiles();
    const repo = repository(store.files);
    store.failWrites.add(2);
    await expect(repo.write(DOC, 2, true, snap(2))).rejects.toBe("ANNOTATIONS_CHANGED");
    await repo.clear(DOC, true, 2);
    expect(repo.unsaved()).toEqual([]);
    const writes = store.count("write");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(store.count("write")).toBe(writes);
  });

  it("takes new ink on a slide the store reports damaged, so the store can start that slide over", async () => {
    const store = memoryFiles();
    const damaged = { ...store.files, read: async () => Promise.reject("INVALID_ANNOTATIONS") };
    const repo = repository(damaged);
    await expect(repo.read(DOC, 3, true)).rejects.toBeInstanceOf(DamagedSlide);
    await repo.write(DOC, 3, true, snap(3));
    expect(store.stored.get(key(3))).toBe(text(3));
  });

  it("skips a write of the very ink it already stored", async () => {
    const store = memoryFiles();
    const repo = repository(store.files);
    const ink = snap(5);
    await repo.write(DOC, 5, true, ink);
    await repo.write(DOC, 5, true, { store: { ...ink.store }, schema: { schemaVersion: 2 } });
    expect(store.count("write")).toBe(1);
    await repo.write(DOC, 5, true, { store: { ...ink.store, "shape:x": { id: "shape:x" } }, schema: ink.schema });
    expect(store.count("write")).toBe(2);
  });

  it("stores a slide whose ink was all erased as a cleared slide, since the store refuses no ink as data", async () => {
    const store = memoryFiles({ [key(6)]: text(6) });
    const repo = repository(store.files);
    await repo.read(DOC, 6, true);
    await repo.write(DOC, 6, true, null);
    await repo.flush(DOC, 6);
    expect(store.calls.filter((c) => c.cmd === "write" || c.cmd === "clear").map((c) => [c.cmd, ...c.args])).toEqual([["clear", documentIdOf(DOC), 6]]);
    expect(store.stored.has(key(6))).toBe(false);
  });

  it("prefetches at most 64 slides, 32 ms apart, and stops once the cache holds 16 MiB", async () => {
    vi.useFakeTimers();
    const many: Record<string, string> = {};
    for (let n = 1; n <= 100; n++) many[key(n)] = text(n);
    const store = memoryFiles(many);
    const repo = repository(store.files);
    const readTimes: number[] = [];
    const read = store.files.read;
    store.files.read = (...args) => {
      readTimes.push(Date.now());
      return read(...args);
    };
    repo.prefetch(DOC, 1, true);
    await vi.advanceTimersByTimeAsync(299);
    expect(store.count("list")).toBe(0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(readTimes).toHaveLength(64);
    expect(store.calls.some((c) => c.cmd === "read" && c.args[1] === 1)).toBe(false);
    for (let i = 1; i < readTimes.length; i++) expect(readTimes[i] - readTimes[i - 1]).toBeGreaterThanOrEqual(32);

    const big = "x".repeat(3 * 1024 * 1024);
    const heavy: Record<string, string> = {};
    for (let n = 1; n <= 10; n++) heavy[key(n)] = serializeAnnotationText({ store: { pad: big }, schema: {} });
    const heavyStore = memoryFiles(heavy);
    const heavyRepo = repository(heavyStore.files);
    heavyRepo.prefetch(DOC, 99, true);
    await vi.advanceTimersByTimeAsync(10_000);
    // 6 MiB counted per slide (two bytes per character): the third read reaches 18 MiB, then it stops.
    expect(heavyStore.count("read")).toBe(3);
  });

  it("stops prefetching when cancelled", async () => {
    vi.useFakeTimers();
    const store = memoryFiles({ [key(2)]: text(2), [key(3)]: text(3) });
    const repo = repository(store.files);
    const cancel = repo.prefetch(DOC, 1, true);
    await vi.advanceTimersByTimeAsync(100);
    cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.calls).toEqual([]);
  });
});

describe("parsing and writing the stored text", { timeout: 30_000 }, () => {
  it("parses a slide's text on the page, starting no worker, and the read reports it", async () => {
    const store = memoryFiles({ [key(1)]: text(1) });
    const workers = inlineWorkers();
    const repo = new AnnotationRepository({ files: store.files, legacy: { getItem: () => null }, codec: createInkCodec(workers.factory, () => {}), warn: () => {} });
    const { snapshot, info } = await readInfo(repo, 1);
    expect(snapshot).toEqual(snap(1));
    expect(info).toMatchObject({ source: "file", parser: "page" });
    expect(workers.started()).toBe(0);
  });

  it.each([
    ["not JSON", "{not json"],
    ["another version", JSON.stringify({ version: 2, snapshot: null })],
    ["a store that is a list", JSON.stringify({ version: 1, snapshot: { store: [], schema: {} } })],
  ])("refuses a text that is %s as INVALID_ANNOTATIONS, and parses the next good one", async (_what, bad) => {
    const codec = createInkCodec(inlineWorkers().factory, () => {});
    await expect(codec.parse(bad)).rejects.toThrow("INVALID_ANNOTATIONS");
    expect((await codec.parse(text(1))).snapshot).toEqual(snap(1));
  });

  it("an aborted read's text is not parsed: the abort reason is the answer", async () => {
    const codec = createInkCodec(inlineWorkers().factory, () => {});
    const controller = new AbortController();
    controller.abort("turned away");
    await expect(codec.parse(text(1), controller.signal)).rejects.toBe("turned away");
  });

  it("writes on the page for good when the serialiser stays silent for 15 s, logging it once", async () => {
    vi.useFakeTimers();
    const workers = inlineWorkers("silent");
    const warn = vi.fn();
    const codec = createInkCodec(workers.factory, warn);
    const waiting = [codec.serialize(snap(1)), codec.serialize(snap(2))];
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    void Promise.all(waiting).then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await Promise.all(waiting)).toEqual([text(1), text(2)]);
    expect(warn.mock.calls).toEqual([["powerpoint.ink_serializer worker_unavailable fallback=main"]]);
    expect(await codec.serialize(snap(3))).toBe(text(3));
    expect(workers.started()).toBe(1);
  });

  it("serialises on the page when no worker can start", async () => {
    const warn = vi.fn();
    const codec = createInkCodec(() => {
      throw new Error("no workers here");
    }, warn);
    expect(await codec.serialize(snap(1))).toBe(text(1));
    expect(warn).toHaveBeenCalledWith("powerpoint.ink_serializer worker_unavailable fallback=main");
  });
});
