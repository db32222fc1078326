import type { PowerPointState } from "../shell/command-types";
import { invoke } from "../shell/ipc";
import { selectToolWithStyle, setToolbarTool } from "./toolbar-record";

// The canvas's tool as slide shows come and go: the entry tool once per session, and the mouse
// (with the toolbar folded, when the user wants that) once a show is over.

/** What a state asks of the tool: the red pen or the mouse on entry, the exit, or nothing. */
export type ShowToolChange = "pen" | "mouse" | "exit" | null;

export class ShowToolFollower {
  private readonly entered = new Set<string>();
  private connected = false;

  take(state: PowerPointState): ShowToolChange {
    const was = this.connected;
    this.connected = state.connected;
    if (!state.connected) return was ? "exit" : null;
    if (this.entered.has(state.sessionId)) return null;
    this.entered.add(state.sessionId);
    // A state that does not say how to enter leaves the tool as it is.
    if (typeof state.annotateOnEntry !== "boolean") return null;
    return state.annotateOnEntry ? "pen" : "mouse";
  }
}

/** The pen in red, keeping the pen's other style as the toolbar had it. */
export function selectRedPen(): void {
  selectToolWithStyle("draw", { drawColor: "red" });
}

export function applyShowToolChange(change: ShowToolChange, collapseOnExit: () => boolean): void {
  if (change === "pen") selectRedPen();
  else if (change === "mouse") setToolbarTool("mouse");
  else if (change === "exit") {
    setToolbarTool("mouse");
    if (collapseOnExit()) invoke("set_toolbar_expanded", { expanded: false }).catch((e) => console.error("set_toolbar_expanded failed", e));
  }
}
