import { invoke } from "../shell/ipc";
import { currentTraceId, hideCanvas, logTrace } from "./brush-trace";
import { setToolbarTool } from "./toolbar-record";

/** Leaving the pen: hide the canvas, drop the tool, and collapse the toolbar when asked. */
export async function leavePen(options: { collapse: boolean }): Promise<void> {
  const connected = await hideCanvas();
  setToolbarTool(connected ? "mouse" : null);
  if (options.collapse) await invoke("set_toolbar_expanded", { expanded: false });
}

export type EscapeState = {
  trialActive: boolean;
  pptConnected: boolean;
  /** The zoom asked for the editor. */
  zoomMount: boolean;
  empty: boolean;
  collapseOnExitBrush: boolean;
};

let inFlight = false;

/**
 * One exit request from Escape: in the page, or from the toolbar (which goes on only on an empty
 * page the zoom does not hold). Only one runs at a time. Answers whether it ran.
 */
export async function escapeExit(source: "toolbar" | "canvas", s: EscapeState): Promise<boolean> {
  if (s.trialActive || s.pptConnected || inFlight) return false;
  if (source === "toolbar" && (!s.empty || s.zoomMount)) return false;
  inFlight = true;
  try {
    logTrace("escape-exit-request", currentTraceId(), { source });
    let connected = false;
    if (s.zoomMount) {
      connected = await hideCanvas();
      setToolbarTool(connected ? "mouse" : null);
    } else {
      setToolbarTool(null);
      await invoke("set_canvas_visible", { visible: false, cursorTraceId: currentTraceId(), source: "desktop-escape" });
    }
    if (!connected && (s.empty || s.collapseOnExitBrush)) await invoke("set_toolbar_expanded", { expanded: false });
  } catch (e) {
    console.error("Canvas close failed", e);
  } finally {
    inFlight = false;
  }
  return true;
}
