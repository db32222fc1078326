import type { PowerPointState } from "../shell/command-types";
import { emit, invoke } from "../shell/ipc";

// Escape and the slide keys while a show is connected: the controls, canvas and toolbar pages.

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey" | "repeat" | "target"> & {
  preventDefault(): void;
  stopImmediatePropagation(): void;
  stopPropagation?(): void;
};

const modified = (e: KeyLike) => e.ctrlKey || e.altKey || e.metaKey || e.shiftKey;

function take(e: KeyLike): void {
  e.preventDefault();
  e.stopImmediatePropagation();
}

/**
 * Escape's work: an open zoom or magnifier closes first; only when there was none does the show
 * end, through `endShow` when the page has its own way. A failure reaches every page as
 * "powerpoint-operation-error".
 */
export async function escapeEndShow(sessionId: string, endShow?: (sessionId: string) => Promise<unknown>): Promise<void> {
  try {
    if (await invoke("dismiss_zoom_on_escape")) return;
    if (endShow) await endShow(sessionId);
    else await invoke("powerpoint_end_show", { sessionId });
  } catch (error) {
    console.error("PowerPoint exit failed", error);
    emit("powerpoint-operation-error", typeof error === "string" ? error : String(error)).catch(() => {});
  }
}

/** Escape without modifiers while connected: taken, and handled once at a time, never repeated. */
export function escapeHandler(getState: () => PowerPointState | undefined | null, endShow?: (sessionId: string) => Promise<unknown>) {
  let inFlight = false;
  return (e: KeyLike): void => {
    if (e.key !== "Escape" || modified(e)) return;
    const state = getState();
    if (!state?.connected) return;
    take(e);
    if (e.repeat || inFlight) return;
    inFlight = true;
    void escapeEndShow(state.sessionId, endShow).finally(() => (inFlight = false));
  };
}

const SLIDE_KEYS: Readonly<Record<string, number>> = { ArrowLeft: -1, ArrowUp: -1, PageUp: -1, ArrowRight: 1, ArrowDown: 1, PageDown: 1 };

function isTextInput(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable === true;
}

/** The arrow and page keys turn slides of a connected show. */
export function slideKeyHandler(getState: () => PowerPointState | undefined | null, allowed: () => boolean = () => true) {
  return (e: KeyLike): void => {
    const state = getState();
    if (!state?.connected || modified(e) || isTextInput(e.target) || !allowed()) return;
    const direction = SLIDE_KEYS[e.key];
    if (direction === undefined) return;
    take(e);
    invoke("powerpoint_navigate", { direction, sessionId: state.sessionId, slideId: state.slideId }).catch((error) =>
      console.error("PowerPoint navigation failed", error),
    );
  };
}

/** Installs handlers on the window in the capture phase; returns their removal. */
export function listenKeys(...handlers: Array<(e: KeyboardEvent) => void>): () => void {
  for (const h of handlers) window.addEventListener("keydown", h, true);
  return () => {
    for (const h of handlers) window.removeEventListener("keydown", h, true);
  };
}
