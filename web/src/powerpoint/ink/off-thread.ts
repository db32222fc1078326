// One job type run in a module worker, with a time limit per request and the page itself as the
// fallback for good once the worker has failed. The ink serialiser is one of these.

export type WorkerLike = {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessageerror?: ((event: unknown) => void) | null;
};

export type Answer<Out> = { ok: true; value: Out } | { ok: false; error: string };

export type OffThreadOptions<In, Out> = {
  start: () => WorkerLike;
  /** The text every waiting request gets when the worker times out or breaks. */
  unavailable: string;
  timeoutMs: number;
  message: (id: number, input: In) => unknown;
  /** The worker's reply for its request id, or undefined for a message that is not one. */
  answer: (data: unknown) => { id: number; answer: Answer<Out> } | undefined;
  /** Failures handed to the caller as they are; any other failure switches to the page for good. */
  passOn: (error: string) => boolean;
  onPage: (input: In) => Out;
  /** Logged once, when the page takes over. */
  fallbackLine: string;
  warn: (line: string) => void;
};

export type Ran<Out> = { value: Out; via: "worker" | "fallback" };

type Waiting<Out> = { resolve: (answer: Answer<Out>) => void; timer: ReturnType<typeof setTimeout> };

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("aborted", "AbortError");
}

export class OffThread<In, Out> {
  private worker: WorkerLike | undefined;
  private failed = false;
  private nextId = 1;
  private readonly waiting = new Map<number, Waiting<Out>>();

  constructor(private readonly options: OffThreadOptions<In, Out>) {}

  get hasFailed(): boolean {
    return this.failed;
  }

  async run(input: In, signal?: AbortSignal): Promise<Ran<Out>> {
    if (signal?.aborted) throw abortReason(signal);
    if (!this.failed) {
      const answer = await this.ask(input, signal);
      if (answer.ok) return { value: answer.value, via: "worker" };
      if (signal?.aborted) throw abortReason(signal);
      if (this.options.passOn(answer.error)) throw new Error(answer.error);
      this.fail();
    }
    return { value: this.options.onPage(input), via: "fallback" };
  }

  private fail(): void {
    if (this.failed) return;
    this.failed = true;
    this.stop(this.options.unavailable);
    this.options.warn(this.options.fallbackLine);
  }

  private ask(input: In, signal?: AbortSignal): Promise<Answer<Out>> {
    return new Promise((resolve) => {
      let worker: WorkerLike;
      try {
        worker = this.running();
      } catch {
        resolve({ ok: false, error: this.options.unavailable });
        return;
      }
      const id = this.nextId++;
      const onAbort = () => {
        const entry = this.waiting.get(id);
        if (!entry) return;
        clearTimeout(entry.timer);
        this.waiting.delete(id);
        resolve({ ok: false, error: "aborted" });
      };
      const timer = setTimeout(() => this.stop(this.options.unavailable), this.options.timeoutMs);
      this.waiting.set(id, {
        timer,
        resolve: (answer) => {
          signal?.removeEventListener("abort", onAbort);
          resolve(answer);
        },
      });
      signal?.addEventListener("abort", onAbort, { once: true });
      try {
        worker.postMessage(this.options.message(id, input));
      } catch {
        this.stop(this.options.unavailable);
      }
    });
  }

  private running(): WorkerLike {
    if (this.worker) return this.worker;
    const worker = this.options.start();
    worker.onmessage = (event) => {
      const reply = this.options.answer(event.data);
      if (!reply) return;
      const entry = this.waiting.get(reply.id);
      if (!entry) return;
      clearTimeout(entry.timer);
      this.waiting.delete(reply.id);
      entry.resolve(reply.answer);
    };
    worker.onerror = () => this.stop(this.options.unavailable);
    worker.onmessageerror = () => this.stop(this.options.unavailable);
    this.worker = worker;
    return worker;
  }

  /** Ends the worker and answers every waiting request with `error`. */
  private stop(error: string): void {
    this.terminate();
    const entries = [...this.waiting.values()];
    this.waiting.clear();
    for (const entry of entries) {
      clearTimeout(entry.timer);
      entry.resolve({ ok: false, error });
    }
  }

  private terminate(): void {
    const worker = this.worker;
    this.worker = undefined;
    if (!worker) return;
    worker.onmessage = null;
    worker.onerror = null;
    worker.onmessageerror = null;
    worker.terminate();
  }
}
