import type { createStore } from "jotai";
import type { PowerPointState } from "../../shell/command-types";
import { emit, invoke, listen } from "../../shell/ipc";
import { toolbarAtom } from "../../state/atoms";

// What the toolbar page does around a running slide show: it follows the show's state, expands
// the bar when a show is entered, tells the monitor which shows to look for, and turns slides
// or ends the show from the keyboard while one is connected.

type JotaiStore = ReturnType<typeof createStore>;

export type ModeEnteredPayload = { sessionId: string; annotate?: boolean };
export type AutoDetection = { enabled: boolean; autoAnnotate: boolean; autoScreenshot: boolean; supportWps: boolean };

export class PresentationFollower {
  private state: PowerPointState | null = null;
  private readonly handled = new Set<string>();
  private mounted = true;
  private readonly stops: Array<() => void> = [];

  constructor(
    private readonly store: JotaiStore,
    private readonly expand: () => Promise<void>,
  ) {}

  get current(): PowerPointState | null {
    return this.state;
  }

  start(): void {
    this.stops.push(listen<PowerPointState>("powerpoint-state", ({ payload }) => this.take(payload)));
    this.stops.push(listen<ModeEnteredPayload>("powerpoint-mode-entered", ({ payload }) => void this.modeEntered(payload)));
    invoke("powerpoint_status").then(
      (s) => this.take(s),
      (e) => console.warn("PPT tool state unavailable", e),
    );
  }

  stop(): void {
    this.mounted = false;
    for (const stop of this.stops.splice(0)) stop();
  }

  /** The newest state by revision; leaving a show puts the stored tool back to the mouse. */
  take(next: PowerPointState | null | undefined): void {
    if (!next || typeof next.revision !== "number") return;
    const previous = this.state;
    if (previous && next.revision <= previous.revision) return;
    this.state = next;
    if (previous?.connected && !next.connected) {
      this.handled.add(previous.sessionId);
      const before = this.store.get(toolbarAtom).tool;
      // Into the stored record itself, also during a tutorial.
      this.store.set(toolbarAtom, { ...this.store.get(toolbarAtom), tool: "mouse" });
      console.info(`powerpoint.toolbar exit revision=${next.revision} before=${before} after=mouse`);
    }
  }

  private async modeEntered(payload: ModeEnteredPayload): Promise<void> {
    try {
      const status = await invoke("powerpoint_status");
      this.take(status);
      if (!this.mounted || !status.connected || status.sessionId !== payload?.sessionId || this.handled.has(status.sessionId)) return;
      this.handled.add(status.sessionId);
      await this.expand();
    } catch (e) {
      console.error("PowerPoint entry tools could not be prepared", e);
    }
  }

  /** Handles a presentation key; true when it was one and a show is connected. */
  handleKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey" | "repeat" | "target">, navigation: boolean): boolean {
    const show = this.state;
    if (!show?.connected) return false;
    if (event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return false;
    if (event.key === "Escape") {
      if (event.repeat || this.ending) return true;
      this.ending = true;
      void this.endShow(show.sessionId).finally(() => (this.ending = false));
      return true;
    }
    if (!navigation || isTextInput(event.target)) return false;
    const direction = NAVIGATION_KEYS[event.key];
    if (direction === undefined) return false;
    invoke("powerpoint_navigate", { direction, sessionId: show.sessionId, slideId: show.slideId }).catch((e) =>
      console.error("PowerPoint navigation failed", e),
    );
    return true;
  }

  private ending = false;

  private endShow(sessionId: string): Promise<void> {
    return endShow(sessionId);
  }
}

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey" | "repeat">;

// Escape ends the show unless it closed a zoom first; its failure is told to every page.
async function endShow(sessionId: string): Promise<void> {
  try {
    if (await invoke("dismiss_zoom_on_escape")) return;
    await invoke("powerpoint_end_show", { sessionId });
  } catch (e) {
    console.error("PowerPoint exit failed", e);
    emit("powerpoint-operation-error", String(e)).catch(() => {});
  }
}

let menuEnding = false;

/**
 * Escape without modifiers in a view that hears no show events (the context menu): the show is
 * asked for first, and a connected one is ended as from the main view. True when it was ended.
 */
export async function escapeEndsShow(event: KeyLike): Promise<boolean> {
  if (event.key !== "Escape" || event.repeat || event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return false;
  if (menuEnding) return false;
  menuEnding = true;
  try {
    const show = await invoke("powerpoint_status").catch(() => null);
    if (!show?.connected) return false;
    await endShow(show.sessionId);
    return true;
  } finally {
    menuEnding = false;
  }
}

const NAVIGATION_KEYS: Record<string, number> = { ArrowLeft: -1, ArrowUp: -1, PageUp: -1, ArrowRight: 1, ArrowDown: 1, PageDown: 1 };

function isTextInput(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable === true;
}

/**
 * Keeps the presentation monitor's options in step with the preferences: each change first
 * switches detection off, then sends the new options; going away switches it off.
 */
export class AutoDetectionSync {
  private sent = false;

  send(options: AutoDetection): void {
    if (this.sent) this.off();
    this.sent = true;
    invoke("powerpoint_set_auto_detection", options).catch((e) => console.warn("PPT auto detection unavailable", e));
  }

  off(): void {
    invoke("powerpoint_set_auto_detection", { enabled: false }).catch((e) => console.warn("PPT auto detection unavailable", e));
  }
}
