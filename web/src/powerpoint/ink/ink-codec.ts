// The page's ink parser and serialiser: module workers, so that large ink never stalls the page.
import { logWarn } from "../../shell/log";
import { INVALID_ANNOTATIONS, parseAnnotationText, serializeAnnotationText, type InkSnapshot } from "./annotation-text";
import { OffThread, type WorkerLike } from "./off-thread";

export const WORKER_LIMIT_MS = 15_000;
export const ANNOTATION_WORKER_UNAVAILABLE = "ANNOTATION_WORKER_UNAVAILABLE";
export const ANNOTATION_SERIALIZER_UNAVAILABLE = "ANNOTATION_SERIALIZER_UNAVAILABLE";
export const ANNOTATION_SERIALIZE_FAILED = "ANNOTATION_SERIALIZE_FAILED";

export type Parsed = { snapshot: InkSnapshot | null; parseMs: number; decodeMs: number; parser: "worker" | "fallback" };

export type InkCodec = {
  parse(raw: string, signal?: AbortSignal): Promise<Parsed>;
  /** Starts the parser while a slide's text is still being read. */
  prepareParse(): void;
  serialize(snapshot: InkSnapshot | null): Promise<string>;
};

export type WorkerFactory = (kind: "parser" | "serializer") => WorkerLike;

const browserWorkers: WorkerFactory = (kind) =>
  kind === "parser"
    ? (new Worker(new URL("./ink-parser.worker.ts", import.meta.url), { type: "module", name: "ppt-ink-parser" }) as unknown as WorkerLike)
    : (new Worker(new URL("./ink-save.worker.ts", import.meta.url), { type: "module", name: "ppt-ink-save" }) as unknown as WorkerLike);

type ParserOut = { snapshot: InkSnapshot | null; parseMs: number };

export function createInkCodec(workers: WorkerFactory = browserWorkers, warn: (line: string) => void = logWarn): InkCodec {
  const parser = new OffThread<string, ParserOut>({
    start: () => workers("parser"),
    unavailable: ANNOTATION_WORKER_UNAVAILABLE,
    timeoutMs: WORKER_LIMIT_MS,
    message: (id, raw) => ({ id, raw }),
    answer: (data) => {
      const m = data as { id?: unknown; ok?: unknown; result?: ParserOut; error?: unknown };
      if (typeof m?.id !== "number") return undefined;
      return m.ok === true && m.result
        ? { id: m.id, answer: { ok: true, value: m.result } }
        : { id: m.id, answer: { ok: false, error: String(m.error ?? INVALID_ANNOTATIONS) } };
    },
    passOn: (error) => error === INVALID_ANNOTATIONS,
    stopWhenIdle: true,
    onPage: (raw) => {
      const started = performance.now();
      const snapshot = parseAnnotationText(raw);
      return { snapshot, parseMs: performance.now() - started };
    },
    fallbackLine: "powerpoint.ink_parser worker_unavailable fallback=main",
    warn,
  });
  const serializer = new OffThread<InkSnapshot | null, string>({
    start: () => workers("serializer"),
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
    stopWhenIdle: false,
    onPage: serializeAnnotationText,
    fallbackLine: "powerpoint.ink_serializer worker_unavailable fallback=main",
    warn,
  });
  return {
    async parse(raw, signal) {
      const started = performance.now();
      const { value, via } = await parser.run(raw, signal);
      return { snapshot: value.snapshot, parseMs: value.parseMs, decodeMs: performance.now() - started, parser: via };
    },
    prepareParse: () => parser.prepare(),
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
