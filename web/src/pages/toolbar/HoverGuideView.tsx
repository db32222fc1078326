import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, listen } from "../../shell/ipc";
import { openBookmarkSettings } from "./orbit";

// The speech bubble beside the ball that tells a new user what a click and a double click do.

type Side = "top" | "bottom" | "left" | "right";

export function HoverGuideView() {
  const { t } = useTranslation();
  const bubble = useRef<HTMLDivElement>(null);
  const [tip, setTip] = useState<{ side: Side; offset: number | null }>({ side: "bottom", offset: null });
  const [closing, setClosing] = useState(false);

  useEffect(() => {
    document.body.style.background = "transparent";
    const stop = listen<unknown>("floating-ball-hover-guide-anchor", ({ payload }) => {
      if (!Array.isArray(payload)) return;
      const [side, offset] = payload;
      if (side === "top" || side === "bottom" || side === "left" || side === "right")
        setTip({ side, offset: typeof offset === "number" && Number.isFinite(offset) ? offset : null });
    });
    // The native side sizes the window to the bubble.
    const el = bubble.current;
    let observer: ResizeObserver | undefined;
    if (el && typeof ResizeObserver !== "undefined") {
      observer = new ResizeObserver(() => {
        const width = Math.ceil(el.getBoundingClientRect().width) + 16;
        invoke("refresh_floating_ball_hover_guide", { width }).catch((e) => console.error("Could not position the floating ball guide", e));
      });
      observer.observe(el);
    }
    return () => {
      stop();
      observer?.disconnect();
    };
  }, []);

  const dismiss = () => {
    setClosing(true);
    invoke("dismiss_floating_ball_hover_guide").catch((e) => {
      setClosing(false);
      console.error("Could not dismiss the floating ball guide", e);
    });
  };

  const along = tip.offset === null ? "50%" : `clamp(10px, ${tip.offset - 8}px, calc(100% - 10px))`;
  const tipStyle: React.CSSProperties = {
    position: "absolute",
    width: 6,
    height: 6,
    background: "#fff",
    transform: "rotate(45deg)",
    ...(tip.side === "top" || tip.side === "bottom" ? { left: along, [tip.side]: -3 } : { top: along, [tip.side]: -3 }),
  };

  return (
    <div style={{ position: "fixed", inset: 0, padding: 8, boxSizing: "border-box" }}>
      <div
        ref={bubble}
        data-testid="hover-guide-bubble"
        style={{
          position: "relative",
          display: "inline-flex",
          alignItems: "center",
          gap: 8,
          height: "calc(100vh - 16px)",
          boxSizing: "border-box",
          padding: "8px 8px 8px 11px",
          background: "#fff",
          color: "#242424",
          borderRadius: 4,
          boxShadow: "0 1px 3px rgba(0, 0, 0, 0.2)",
          fontFamily: '"Microsoft YaHei UI", "Segoe UI", sans-serif',
          fontSize: 13,
          lineHeight: "20px",
          whiteSpace: "nowrap",
        }}
      >
        <span data-testid="hover-guide-tip" data-side={tip.side} style={tipStyle} />
        <button
          type="button"
          title={t("settings.floatingBall.tabs.bookmark")}
          onClick={openBookmarkSettings}
          style={{ border: "none", background: "none", padding: 0, color: "#9A7356", textDecoration: "underline", cursor: "pointer", font: "inherit" }}
        >
          {t("toolbar.hoverGuide.bookmarks")}
        </button>
        <span>{t("toolbar.hoverGuide.brushTools")}</span>
        <button
          type="button"
          aria-label={t("common.close")}
          disabled={closing}
          onClick={dismiss}
          style={{ width: 24, height: 24, border: "none", background: "none", padding: 0, cursor: "pointer", fontSize: 16, lineHeight: "24px", color: "#616161" }}
        >
          ×
        </button>
      </div>
    </div>
  );
}
