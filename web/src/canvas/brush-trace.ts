import { invoke } from "../shell/ipc";
import { logPage } from "./page-log";

// The page side of the brush-cursor trace: the toolbar remembers the hotkey's trace id in local
// storage; the canvas consumes it once when it applies the pen and reports its cursor.

export const TRACE_KEY = "brush-cursor-trace";
export const TRACE_LIFETIME_MS = 10_000;
export const CROSS_WAIT_MS = 1_000;

export const pageTimeMs = () => Math.round(performance.timeOrigin + performance.now());

export function logTrace(label: string, id: string | null, fields: Record<string, unknown> = {}): void {
  logPage("[brush-cursor] ", label, { id, timeMs: pageTimeMs(), ...fields });
}

let consumed: string | null = null;
let current: string | null = null;

/** The stored trace id when it is usable: text, under 10 s old and not consumed by this page. */
export function readTrace(now = pageTimeMs(), storage: Pick<Storage, "getItem"> = localStorage): string | null {
  try {
    const record = JSON.parse(storage.getItem(TRACE_KEY) ?? "null") as { id?: unknown; timeMs?: unknown } | null;
    if (!record || typeof record.id !== "string" || typeof record.timeMs !== "number") return null;
    const age = now - record.timeMs;
    if (!(age >= 0 && age < TRACE_LIFETIME_MS) || record.id === consumed) return null;
    return record.id;
  } catch {
    return null;
  }
}

/** The trace this page is working on, else a readable stored one. */
export const currentTraceId = () => current ?? readTrace();

export function resetTraceForTests(): void {
  consumed = null;
  current = null;
}

/**
 * The pen has been applied: report once the editor's cursor is the crosshair, watching its
 * style for up to a second.
 */
export function tracePenApplied(container: HTMLElement | null, details: { fromTool: string | null; tool: string; cursorVisible: boolean }): () => void {
  const id = readTrace();
  if (!id || !container) return () => {};
  consumed = id;
  current = id;
  const cursorType = () => container.style.getPropertyValue("--tl-cursor").trim();
  logTrace("canvas-tool-update", id, { fromTool: details.fromTool, cursorType: cursorType(), cursorVisible: details.cursorVisible });
  logTrace("canvas-tool-applied", id, { tool: details.tool, cursorType: cursorType() });
  let done = false;
  const report = () => {
    done = true;
    logTrace("cross-style-applied", id, { cursorVisible: details.cursorVisible, documentHidden: document.hidden, documentFocused: document.hasFocus() });
    invoke("desktop_brush_cursor_ready", { id, cursorVisible: details.cursorVisible })
      .catch((e: unknown) => logTrace("native-cursor-ready-failed", id, { error: String(e) }))
      .finally(() => {
        if (current === id) current = null;
      });
  };
  const isCross = () => cursorType() === "var(--tl-cursor-cross)";
  if (isCross()) {
    report();
    return () => {};
  }
  const observer = new MutationObserver(() => {
    if (!done && isCross()) {
      stop();
      report();
    }
  });
  const timer = setTimeout(() => {
    stop();
    logTrace("cross-style-not-observed", id, { cursorType: cursorType(), cursorVisible: details.cursorVisible });
    if (current === id) current = null;
  }, CROSS_WAIT_MS);
  const stop = () => {
    observer.disconnect();
    clearTimeout(timer);
  };
  observer.observe(container, { attributes: true, attributeFilter: ["style"] });
  return stop;
}

/** Hides the canvas with the current trace id; answers whether a slide show is connected. */
export async function hideCanvas(extra: { source?: "desktop-escape" } = {}): Promise<boolean> {
  const status = (await invoke("powerpoint_status")) as { connected?: boolean } | null;
  await invoke("set_canvas_visible", { visible: false, cursorTraceId: currentTraceId(), ...extra });
  return status?.connected === true;
}
