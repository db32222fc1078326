import type { CSSProperties } from "react";
import { invoke } from "../shell/ipc";

const EDGE = 10;
const CORNER = 14;
const INSET = 12;

// Edges stop 12 px short of the corners; the corners are 14 x 14.
const HANDLES: { edge: string; style: CSSProperties; cursor: string }[] = [
  { edge: "North", style: { top: 0, left: INSET, right: INSET, height: EDGE }, cursor: "ns-resize" },
  { edge: "South", style: { bottom: 0, left: INSET, right: INSET, height: EDGE }, cursor: "ns-resize" },
  { edge: "West", style: { left: 0, top: INSET, bottom: INSET, width: EDGE }, cursor: "ew-resize" },
  { edge: "East", style: { right: 0, top: INSET, bottom: INSET, width: EDGE }, cursor: "ew-resize" },
  { edge: "NorthWest", style: { top: 0, left: 0, width: CORNER, height: CORNER }, cursor: "nwse-resize" },
  { edge: "NorthEast", style: { top: 0, right: 0, width: CORNER, height: CORNER }, cursor: "nesw-resize" },
  { edge: "SouthWest", style: { bottom: 0, left: 0, width: CORNER, height: CORNER }, cursor: "nesw-resize" },
  { edge: "SouthEast", style: { bottom: 0, right: 0, width: CORNER, height: CORNER }, cursor: "nwse-resize" },
];

/** Invisible edges of the borderless window that resize it through the shell. */
export function ResizeHandles() {
  return (
    <>
      {HANDLES.map(({ edge, style, cursor }) => (
        <div
          key={edge}
          data-testid={`resize-${edge}`}
          data-no-window-drag
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            e.stopPropagation();
            // A drag the shell refuses is simply not a drag.
            invoke("plugin:window|start_resize_dragging", { value: edge }).catch(() => {});
          }}
          style={{ position: "absolute", zIndex: 700, cursor, ...style }}
        />
      ))}
    </>
  );
}
