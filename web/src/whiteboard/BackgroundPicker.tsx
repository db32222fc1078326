import { CheckmarkCircleFilled } from "@fluentui/react-icons";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { backgroundStyle, DEFAULT_BACKGROUND, PICKER_BACKGROUNDS } from "./backgrounds";

const THUMB_W = 88;

/** The popover below the picker button: restore default, then the thumbnails three to a row. */
export function BackgroundPicker({ selected, onChoose, onDismiss }: { selected: string; onChoose: (id: string, close: boolean) => void; onDismiss: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const outside = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (box.current && !box.current.contains(target) && !target?.closest('[data-testid="whiteboard-background"]')) onDismiss();
    };
    const escape = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        onDismiss();
      }
    };
    document.addEventListener("pointerdown", outside, true);
    window.addEventListener("keydown", escape, true);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("keydown", escape, true);
    };
  }, [onDismiss]);

  return (
    <div
      ref={box}
      role="dialog"
      aria-label={t("whiteboard.backgrounds.title")}
      data-testid="background-picker"
      data-no-window-drag
      style={{ position: "absolute", top: 24 + 8, right: 0, zIndex: 600, background: "#ffffff", color: "#1a1a1a", borderRadius: 10, boxShadow: "0 6px 24px rgba(0,0,0,0.2)", padding: 12, width: THUMB_W * 3 + 16 * 2 + 24 }}
    >
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", marginBottom: 10 }}>
        <span style={{ fontSize: 14, fontWeight: 600 }}>{t("whiteboard.backgrounds.title")}</span>
        <button type="button" onClick={() => onChoose(DEFAULT_BACKGROUND, false)} style={{ fontSize: 12, border: "1px solid #ccc", borderRadius: 6, background: "#fff", padding: "2px 8px", cursor: "pointer" }}>
          {t("whiteboard.restoreDefaultBackground")}
        </button>
      </div>
      <div style={{ display: "grid", gridTemplateColumns: `repeat(3, ${THUMB_W}px)`, gap: 16 }}>
        {PICKER_BACKGROUNDS.map((id) => {
          const style = backgroundStyle(id);
          const chosen = id === selected;
          const label = t(`whiteboard.backgrounds.${id}`);
          return (
            <button
              key={id}
              type="button"
              title={label}
              aria-label={label}
              aria-pressed={chosen}
              data-testid={`background-${id}`}
              onClick={() => onChoose(id, true)}
              style={{ padding: 0, border: "none", background: "none", cursor: "pointer", display: "flex", flexDirection: "column", alignItems: "center", gap: 4 }}
            >
              <span
                style={{
                  ...style,
                  position: "relative",
                  display: "block",
                  width: THUMB_W,
                  aspectRatio: "16 / 9",
                  borderRadius: 8,
                  boxSizing: "border-box",
                  border: chosen ? "2px solid #9A7356" : "1px solid #ddd",
                }}
              >
                {chosen && (
                  <CheckmarkCircleFilled data-testid="background-check" style={{ position: "absolute", right: 2, bottom: 2, color: "#9A7356", fontSize: 16, background: "#fff", borderRadius: 8 }} />
                )}
              </span>
              <span style={{ fontSize: 11, color: "#555", maxWidth: THUMB_W, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{label}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}
