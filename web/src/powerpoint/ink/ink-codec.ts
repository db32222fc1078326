// The page's ink parser and serialiser. Stored ink is parsed on the page itself: a worker has to
// hand the parsed graph back as a structured clone, which costs the page about as much as the
// parse it saves, and a cold start of the worker came on top of that for a slide's first read.
// Saving keeps its worker; only the text comes back from it.
import { logWarn } from "../../shell/log";
import { parseAnnotationText, serializeAnnotationText, type InkSnapshot } from "./annotation-text";
import { OffThread, type WorkerLike } from "./off-thread";

export const WORKER_LIMIT_MS = 15_000;
export const ANNOTATION_SERIALIZER_UNAVAILABLE = "ANNOTATION_SERIALIZER_UNAVAILABLE";
export const ANNOTATION_SERIALIZE_FAILED = "ANNOTATION_SERIALIZE_FAILED";

export type Parsed = { snapshot: InkSnapshot | null; parseMs: number; decodeMs: number; parser: "page" };

export type InkCodec = {
  /** The snapshot of a stored text; throws INVALID_ANNOTATIONS, or the abort reason. */
  parse(raw: string, signal?: AbortSignal): Promise<Parsed>;
  serialize(snapshot: InkSnapshot | null): Promise<string>;
};

export type WorkerFactory = () => WorkerLike;

const browserWorker: WorkerFactory = () =>
  new Worker(new URL("./ink-save.worker.ts", import.meta.url), { type: "module", name: "ppt-ink-save" }) as unknown as WorkerLike;

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("aborted", "AbortError");
}

export function createInkCodec(workers: WorkerFactory = browserWorker, warn: (line: string) => void = logWarn): InkCodec {
  const serializer = new OffThread<InkSnapshot | null, string>({
    start: workers,
    unavailable: ANNOTATION_SERIALIZER_UNAVAILABLE,
    timeoutMs: WORKER_LIMIT_MS,
    message: (id, snapshot) => ({ id, snapshot }),
    answer: (data) => {
      const m = data as { id?: unknown; data?: unknown; error?: unknown };
      if (typeof m?.id !== "number") return undefined;
      return typeof m.data === "string"
        ? { id: m.id, answer: { ok: true, value: m.data } }
        : { id: m.id, answer: { ok: false, error: String(m.error ?? ANNOTATION_SERIALIZE_FAILED) } };
    },
    passOn: () => false,
    onPage: serializeAnnotationText,
    fallbackLine: "powerpoint.ink_serializer worker_unavailable fallback=main",
    warn,
  });
  return {
    async parse(raw, signal) {
      if (signal?.aborted) throw abortReason(signal);
      const started = performance.now();
      const snapshot = parseAnnotationText(raw);
      const parseMs = performance.now() - started;
      return { snapshot, parseMs, decodeMs: parseMs, parser: "page" };
    },
    async serialize(snapshot) {
      return (await serializer.run(snapshot)).value;
    },
  };
}

let shared: InkCodec | undefined;

/** The page's one parser and serialiser, started on first use. */
export function pageInkCodec(): InkCodec {
  shared ??= createInkCodec();
  return shared;
}
