import { useEffect, useRef } from "react";
import { invoke, listen } from "../shell/ipc";
import { useCountdown } from "./clock";
import { displayText } from "./state";
import { leaveFloatingMode } from "./window";

const DRAG_THRESHOLD_PX = 4;
/** The shell's notice that this window was moved (by the system's move loop). */
export const WINDOW_MOVED_EVENT = "window://moved";

type Press = { id: number; x: number; y: number; dragging: boolean; dragged: boolean };

export function FloatingPage() {
  const view = useCountdown();
  const text = displayText(view);
  const press = useRef<Press | null>(null);

  useEffect(() => {
    document.body.style.background = "transparent";
    return listen(
      WINDOW_MOVED_EVENT,
      () => {
        if (press.current) press.current.dragged = true;
      },
      undefined,
      (e) => console.error("Failed to listen countdown floating window move:", e),
    );
  }, []);

  // Cleared on the next tick, so the release that ends a drag still sees its marks.
  const clear = () => setTimeout(() => (press.current = null), 0);

  return (
    <div style={{ position: "fixed", inset: 0, display: "flex", alignItems: "center", justifyContent: "center", background: "transparent" }}>
      <div
        role="button"
        tabIndex={0}
        data-testid="bubble"
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          press.current = { id: e.pointerId, x: e.clientX, y: e.clientY, dragging: false, dragged: false };
        }}
        onPointerMove={(e) => {
          const p = press.current;
          if (!p || p.id !== e.pointerId || p.dragging) return;
          if (Math.hypot(e.clientX - p.x, e.clientY - p.y) <= DRAG_THRESHOLD_PX) return;
          p.dragging = true;
          p.dragged = true;
          invoke("plugin:window|start_dragging").catch((err) => {
            p.dragging = false; // a later move tries again
            console.error("Failed to drag countdown floating window:", err);
          });
        }}
        onPointerUp={(e) => {
          const p = press.current;
          if (!p || p.id !== e.pointerId) return;
          if (!p.dragged) void leaveFloatingMode();
          clear();
        }}
        onPointerCancel={clear}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            void leaveFloatingMode();
          }
        }}
        style={{
          width: 100,
          height: 52,
          borderRadius: 16,
          background: "rgba(255,255,255,0.92)",
          backdropFilter: "blur(12px)",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          fontWeight: 700,
          fontSize: text.length >= 5 ? 17 : 26,
          color: view.status === "ended" ? "#dc2626" : "#1e293b",
          fontFamily: "system-ui, sans-serif",
          fontVariantNumeric: "tabular-nums",
          cursor: "pointer",
          userSelect: "none",
          outline: "none",
          boxShadow: "0 2px 8px rgba(15,23,42,0.18)",
        }}
      >
        {text}
      </div>
    </div>
  );
}
