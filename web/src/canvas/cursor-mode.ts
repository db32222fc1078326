import type { CursorMode } from "../whiteboard-kit/cursor-classes";

/** The toolbar tools that draw on the canvas (the native skin's cursor stands in for them). */
export const DRAWING_TOOLS: ReadonlySet<string> = new Set([
  "draw",
  "smartShape",
  "highlight",
  "geo",
  "geometry",
  "arrow",
  "curvedArrow",
  "line",
  "frame",
  "text",
  "note",
  "eraser",
  "laser",
]);

export type CursorInputs = {
  /** The chosen skin, null for none. */
  skin: string | null;
  /** Whether the skin replaces the Windows cursors; undefined until it has been read. */
  nativeMode: boolean | undefined;
  tool: string | null;
  /** `canvas.cursorVisible`. */
  cursorVisible: boolean;
};

/**
 * How the editor shows the pointer: the system's skinned cursor while a native skin replaces the
 * Windows cursors under a drawing tool; nothing while the skin overlay draws the pointer; the
 * editor's own cursors otherwise.
 */
export function canvasCursorMode({ skin, nativeMode, tool, cursorVisible }: CursorInputs): CursorMode {
  if (nativeMode === true && skin !== null && tool !== null && DRAWING_TOOLS.has(tool)) return "nativeSkin";
  if (skin !== null && nativeMode === false && !cursorVisible) return "hidden";
  return "editor";
}

/** The canvas shows a cursor of its own unless the skin overlay draws the pointer. */
export const showsOwnCursor = (mode: CursorMode) => mode !== "hidden";
