import type { ScreenZoomCanvasState } from "../shell/command-types";
import { zoomCamera, type Camera } from "./camera";
import { ZoomWheel } from "./wheel";

export type ZoomLog = (label: string, fields: Record<string, unknown>, warn?: boolean) => void;

export type ZoomFollowDeps = {
  getCamera(): Camera;
  setCamera(camera: Camera): void;
  pageId(): string;
  /** Clears the current page (the zoom's ink). */
  clearPage(): Promise<void>;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  log: ZoomLog;
  /** Leaves the pen after the zoom's ink was cleared at its end. */
  leavePen(): Promise<void>;
  /** The zoom no longer needs the editor mounted for this session. */
  releaseMount(sessionId: number): void;
  now(): number;
};

/**
 * The editor's side of the zoom's canvas link: every state the zoom sends is handled in arrival
 * order, one at a time; a state still waiting when a newer one comes is dropped unanswered.
 */
export class ZoomFollower {
  private remembered: { camera: Camera; pageId: string } | null = null;
  private followed: number | null = null;
  private readonly cleared = new Set<number>();
  private waiting: ScreenZoomCanvasState | null = null;
  private running = false;
  private disposed = false;
  private readonly wheel = new ZoomWheel();
  /** Whether any state arrived (the one-time state read yields to it). */
  heardAny = false;
  private idle: Promise<void> = Promise.resolve();
  private settle: () => void = () => {};

  constructor(private readonly deps: ZoomFollowDeps) {}

  /** A zoom camera is in place. */
  get active(): boolean {
    return this.remembered !== null;
  }

  get sessionId(): number | null {
    return this.followed;
  }

  /** Resolves when no state is waiting or being handled (tests). */
  whenIdle(): Promise<void> {
    return this.running || this.waiting ? this.idle : Promise.resolve();
  }

  push(state: ScreenZoomCanvasState): void {
    if (this.disposed) return;
    this.heardAny = true;
    if (!this.running && !this.waiting) this.idle = new Promise((done) => (this.settle = done));
    this.waiting = state;
    if (!this.running) void this.drain();
  }

  private async drain(): Promise<void> {
    this.running = true;
    while (this.waiting && !this.disposed) {
      const state = this.waiting;
      this.waiting = null;
      await this.handle(state);
    }
    this.running = false;
    this.settle();
  }

  private async handle(state: ScreenZoomCanvasState): Promise<void> {
    const { sessionId, revision, view, clearInk } = state;
    const start = this.deps.now();
    const announce = revision === 1 || !view;
    if (announce) this.deps.log("camera-sync-start", { sessionId, revision, active: !!view, clearInk });
    try {
      let clearedInk = false;
      if (!view && clearInk && sessionId === this.followed && !this.cleared.has(sessionId)) {
        this.cleared.add(sessionId);
        try {
          await this.deps.clearPage();
          clearedInk = true;
        } catch (e) {
          this.deps.log("ink-clear-failed", { sessionId, revision, error: String(e) }, true);
        }
      }
      if (view) {
        if (this.followed !== null && this.followed !== sessionId) this.restore();
        if (!this.remembered) this.remembered = { camera: this.deps.getCamera(), pageId: this.deps.pageId() };
        this.followed = sessionId;
        this.deps.setCamera(zoomCamera(this.remembered.camera, view));
      } else {
        this.restore();
      }
      if (this.disposed) return;
      await this.deps.invoke("screenzoom_canvas_ready", { sessionId, revision, active: !!view });
      if (announce) this.deps.log("camera-sync-acknowledged", { sessionId, revision, elapsedMs: Math.round(this.deps.now() - start) });
      if (!view) {
        if (clearedInk) await this.deps.leavePen();
        if (this.followed === sessionId) this.followed = null;
        this.deps.releaseMount(sessionId);
      }
    } catch (e) {
      console.error("Screen zoom canvas synchronization failed", e);
      this.deps.log("camera-sync-failed", { sessionId, revision, error: e instanceof Error ? e.message : String(e) }, true);
      this.restore();
      if (view) await this.deps.invoke("screenzoom_close").catch((err) => console.error("screenzoom_close failed", err));
    }
  }

  /** Puts the remembered camera back when the page is still the one it was taken on. */
  restore(): void {
    const kept = this.remembered;
    this.remembered = null;
    this.wheel.reset();
    if (kept && this.deps.pageId() === kept.pageId) this.deps.setCamera(kept.camera);
  }

  /** Escape while the zoom camera is active: the zoom closes and its ink goes. */
  escape(): boolean {
    if (!this.active) return false;
    this.deps.invoke("screenzoom_close", { clearInk: true }).catch((e) => console.error("screenzoom_close failed", e));
    return true;
  }

  /** The right-click exit, or the slide show's page changing: restore and close, keeping the ink. */
  leave(): void {
    this.restore();
    this.deps.invoke("screenzoom_close", { clearInk: false }).catch((e) => console.error("screenzoom_close failed", e));
  }

  /** Wheel distance while the zoom camera is active goes to the zoom. */
  wheelPixels(pixels: number): void {
    const steps = this.wheel.add(pixels);
    if (steps !== null && this.followed !== null) {
      this.deps.invoke("screenzoom_canvas_wheel", { sessionId: this.followed, steps }).catch((e) => console.error("screenzoom_canvas_wheel failed", e));
    }
  }

  /** The editor goes away: a followed zoom gets its camera back and is closed. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.waiting = null;
    const following = this.followed !== null || this.active;
    this.deps.log("editor-disposed", { sessionId: this.followed, active: this.active });
    if (following) {
      this.restore();
      this.deps.invoke("screenzoom_close").catch((e) => console.error("screenzoom_close failed", e));
    }
    this.settle();
  }
}
