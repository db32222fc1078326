import type { ReactNode } from "react";

/** The borderless window's outline: exactly the viewport, rounded, with a 1 px border drawn inside. */
export function WindowFrame({ children, borderRadius = 12 }: { children: ReactNode; borderRadius?: number }) {
  return (
    <div
      data-testid="window-frame"
      style={{
        width: "100vw",
        height: "100vh",
        maxWidth: "100vw",
        maxHeight: "100vh",
        boxSizing: "border-box",
        border: "1px solid #ccc",
        borderRadius,
        overflow: "hidden",
        background: "#fff",
        position: "relative",
      }}
    >
      {children}
    </div>
  );
}
