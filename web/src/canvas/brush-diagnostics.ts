import { FrameHistogram } from "./frame-histogram";

export const SAMPLE_INTERVAL_MS = 5_000;
export const STALL_MS = 50;
/** Frames within this long after a pointer move still count as drawing frames. */
export const MOVE_GRACE_MS = 100;

export type ShapeCounts = { shapes: number; inkShapes: number; inkPoints: number };
export type BrushContext = { surface: "desktop" | "whiteboard"; zoom: boolean; ppt: boolean; presentationApp: string | null; recognition: boolean; scribbleErase: boolean };

export type BrushDeps = {
  now(): number;
  line(event: string, fields: Record<string, unknown>): void;
  resources(session: string): Promise<unknown>;
  counts(): ShapeCounts;
  context(): BrushContext;
};

export function newSessionId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * One drawing session's diagnostics: enter and exit lines, the first stroke, a sample of the
 * drawing frames every interval, stalls, and the native resource sample (never two at once).
 */
export class BrushDiagnostics {
  readonly session = newSessionId();
  private readonly started: number;
  private readonly histogram = new FrameHistogram();
  private windowStart: number;
  private strokes = 0;
  private pointerMoves = 0;
  private inStroke = false;
  private firstStroke = false;
  private moved = false;
  private lastMove = -Infinity;
  private lastFrame: number | null = null;
  private stalled = false;
  private activeStrokePoints = 0;
  private peakStrokePoints = 0;
  private resourcesInFlight = false;
  private ended = false;

  constructor(
    private readonly deps: BrushDeps,
    private tool: string,
  ) {
    this.started = deps.now();
    this.windowStart = this.started;
    this.emit("enter", { ...deps.counts() });
  }

  private emit(event: string, fields: Record<string, unknown>): void {
    this.deps.line(event, { session: this.session, tool: this.tool, context: this.deps.context(), ageMs: Math.round(this.deps.now() - this.started), ...fields });
  }

  setTool(tool: string): void {
    this.tool = tool;
  }

  strokeStart(input: "pen" | "pointer"): void {
    this.strokes += 1;
    this.inStroke = true;
    this.activeStrokePoints = 0;
    this.lastFrame = null;
    if (!this.firstStroke) {
      this.firstStroke = true;
      this.emit("first-stroke", { input });
      this.requestResources();
    }
  }

  pointerMove(points?: number): void {
    this.pointerMoves += 1;
    this.moved = true;
    this.lastMove = this.deps.now();
    if (points !== undefined) {
      this.activeStrokePoints = points;
      this.peakStrokePoints = Math.max(this.peakStrokePoints, points);
    }
  }

  strokeEnd(): void {
    this.inStroke = false;
    this.lastFrame = null;
  }

  /** One animation frame at `time`; counted only during a stroke with the pointer moving. */
  frame(time: number): void {
    const previous = this.lastFrame;
    this.lastFrame = time;
    if (!this.inStroke || previous === null) return;
    const counts = this.moved || time - this.lastMove <= MOVE_GRACE_MS;
    this.moved = false;
    if (!counts) return;
    const ms = time - previous;
    this.histogram.add(ms);
    if (ms >= STALL_MS && !this.stalled) {
      this.stalled = true;
      this.emit("stall", { frameMs: Math.round(ms), pointerMoves: this.pointerMoves });
    }
  }

  /** Called on a timer: a sample once the interval has passed. */
  tick(): void {
    if (this.deps.now() - this.windowStart >= SAMPLE_INTERVAL_MS) this.sample("interval");
  }

  private busy(): boolean {
    return this.strokes > 0 || this.pointerMoves > 0 || this.histogram.frames > 0;
  }

  sample(reason: "interval" | "exit"): void {
    if (!this.busy()) {
      this.windowStart = this.deps.now();
      return;
    }
    const now = this.deps.now();
    this.emit("sample", {
      reason,
      windowMs: Math.round(now - this.windowStart),
      ...this.deps.counts(),
      strokes: this.strokes,
      pointerMoves: this.pointerMoves,
      frames: this.histogram.frames,
      slowFrames: this.histogram.slowFrames,
      ...this.histogram.p95(),
      maxFrameMs: Math.round(this.histogram.maxFrameMs),
      activeStrokePoints: this.activeStrokePoints,
      peakStrokePoints: this.peakStrokePoints,
    });
    this.histogram.reset();
    this.strokes = 0;
    this.pointerMoves = 0;
    this.stalled = false;
    this.peakStrokePoints = this.activeStrokePoints;
    this.windowStart = now;
    if (reason === "interval") this.requestResources();
  }

  /** "clear-start" / "clear-end" and "recognition" lines come from the drawing layer. */
  event(event: string, fields: Record<string, unknown>): void {
    this.emit(event, fields);
  }

  private requestResources(): void {
    if (this.resourcesInFlight) return;
    this.resourcesInFlight = true;
    this.deps
      .resources(this.session)
      .catch((e) => console.warn("brush_diagnostics_resources failed", e))
      .finally(() => (this.resourcesInFlight = false));
  }

  end(): void {
    if (this.ended) return;
    this.ended = true;
    this.sample("exit");
    this.emit("exit", { ...this.deps.counts() });
  }
}

/**
 * Runs a session for as long as its surface shows: every animation frame and a sample each second.
 * The returned function stops both and ends the session.
 */
export function runBrushDiagnostics(d: BrushDiagnostics): () => void {
  let frame = requestAnimationFrame(function step(time) {
    d.frame(time);
    frame = requestAnimationFrame(step);
  });
  const ticker = setInterval(() => d.tick(), 1_000);
  return () => {
    cancelAnimationFrame(frame);
    clearInterval(ticker);
    d.end();
  };
}
