import { invoke } from "../../shell/ipc";

/** The marker of an area that moves the window. */
export const DRAG_REGION_ATTRIBUTE = "data-window-drag-region";

// Pressing one of these in a drag region works the control instead of moving the window.
const NO_DRAG = 'button, a, input, textarea, select, [role="button"], [data-no-window-drag]';

/** Whether a primary-button press on this element of the header should move the window. */
export function pressStartsDrag(target: Element | null): boolean {
  return target !== null && target.closest(NO_DRAG) === null;
}

/** Asks the shell to move the window with the pointer; a failure is only logged. */
export function startWindowDrag(): void {
  invoke("plugin:window|start_dragging").catch((e) => console.error("Failed to start window dragging:", e));
}

export function minimizeWindow(): void {
  invoke("plugin:window|minimize").catch(() => {});
}

export function closeWindow(): void {
  invoke("plugin:window|close").catch(() => {});
}
