import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { closeWindow, pressStartsDrag, startWindowDrag } from "../settings/drag";
import {
  ITEM_HEIGHT,
  MAX_COUNT,
  START_SHIFT,
  STORAGE_KEY,
  ANIMATION_MS,
  acceptsTyped,
  countOf,
  itemLook,
  pickNumber,
  shiftAt,
  stepCount,
  storedCount,
  wheelNumbers,
} from "./draw";

type View = "settings" | "drawing" | "result";

const CARD = "linear-gradient(180deg, #292929 0%, #222 100%)";
const BUTTON = "linear-gradient(90deg, #ffb99a 0%, #ffc9ae 100%)";
const FONT = '"Microsoft YaHei UI", "Microsoft YaHei", system-ui, sans-serif';

const CSS = `
@keyframes quick-draw-spin { to { transform: rotate(360deg); } }
.quick-draw-spinner { animation: quick-draw-spin 0.7s linear infinite; }
@media (prefers-reduced-motion: reduce) { .quick-draw-spinner { animation: none; } }
.quick-draw-sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
`;

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function readStored(): string {
  try {
    return String(storedCount(localStorage.getItem(STORAGE_KEY)));
  } catch {
    return String(storedCount(null));
  }
}

/** Styles the track and its items for a shift of y pixels. */
function applyShift(track: HTMLDivElement | null, y: number) {
  if (!track) return;
  track.style.transform = `translateY(${y}px)`;
  track.childNodes.forEach((node, i) => {
    const look = itemLook(i, y);
    const el = node as HTMLElement;
    el.style.transform = `scale(${look.scale})`;
    el.style.opacity = String(look.opacity);
  });
}

function Wheel({ numbers, trackRef }: { numbers: number[]; trackRef: React.MutableRefObject<HTMLDivElement | null> }) {
  return (
    <div
      data-testid="wheel"
      style={{
        position: "relative",
        height: ITEM_HEIGHT * 3,
        width: "100%",
        overflow: "hidden",
        maskImage: "linear-gradient(180deg, transparent 0%, #000 30%, #000 70%, transparent 100%)",
        WebkitMaskImage: "linear-gradient(180deg, transparent 0%, #000 30%, #000 70%, transparent 100%)",
      }}
    >
      <div style={{ position: "absolute", left: 24, right: 24, top: ITEM_HEIGHT, height: ITEM_HEIGHT, borderTop: "1px solid rgba(255,255,255,0.12)", borderBottom: "1px solid rgba(255,255,255,0.12)" }} />
      <div ref={trackRef} data-testid="wheel-track" style={{ willChange: "transform" }}>
        {numbers.map((n, i) => (
          <div key={i} data-testid="wheel-item" style={{ height: ITEM_HEIGHT, lineHeight: `${ITEM_HEIGHT}px`, textAlign: "center", fontSize: 64, fontWeight: 700, color: "#fff" }}>
            {n}
          </div>
        ))}
      </div>
    </div>
  );
}

function StepButton({ label, disabled, onClick, children }: { label: string; disabled: boolean; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
      style={{ width: 52, height: 52, borderRadius: 12, border: "1px solid #494747", background: "#333", color: disabled ? "#666" : "#eee", fontSize: 26, cursor: disabled ? "default" : "pointer" }}
    >
      {children}
    </button>
  );
}

export function QuickDrawPage() {
  const { t } = useTranslation();
  const [text, setText] = useState(readStored);
  const [view, setView] = useState<View>("settings");
  const [pick, setPick] = useState(1);
  const [numbers, setNumbers] = useState<number[]>([]);
  const [invalid, setInvalid] = useState(false);
  const trackRef = useRef<HTMLDivElement | null>(null);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    document.body.style.background = "transparent";
  }, []);

  const cancelAnimation = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  };
  useEffect(() => cancelAnimation, []);

  // The draw's frame loop, once the drawing view has its wheel.
  useEffect(() => {
    if (view !== "drawing") return;
    applyShift(trackRef.current, START_SHIFT);
    const started = performance.now();
    const step = (now: number) => {
      const elapsed = now - started;
      if (elapsed >= ANIMATION_MS) {
        frame.current = null;
        applyShift(trackRef.current, 0);
        setView("result");
        return;
      }
      applyShift(trackRef.current, shiftAt(elapsed));
      frame.current = requestAnimationFrame(step);
    };
    frame.current = requestAnimationFrame(step);
    return cancelAnimation;
  }, [view, numbers]);

  // The result shows the wheel at rest.
  useEffect(() => {
    if (view === "result") applyShift(trackRef.current, 0);
  }, [view, numbers]);

  const count = countOf(text);

  const start = () => {
    if (view === "drawing") return;
    if (count === null) {
      setInvalid(true);
      return;
    }
    try {
      localStorage.setItem(STORAGE_KEY, String(count));
    } catch {
      // A page without storage still draws.
    }
    cancelAnimation();
    const p = pickNumber(count);
    setPick(p);
    setNumbers(wheelNumbers(p, count));
    setView(count === 1 || prefersReducedMotion() ? "result" : "drawing");
  };

  const type = (value: string) => {
    if (!acceptsTyped(value)) return;
    setText(value);
    setInvalid(false);
  };

  const current = count ?? 10;

  return (
    <div style={{ position: "fixed", inset: 8, boxSizing: "border-box", background: CARD, border: "1px solid #494747", borderRadius: 18, color: "#eee", fontFamily: FONT, overflow: "hidden", display: "flex", flexDirection: "column", userSelect: "none" }}>
      <style>{CSS}</style>
      <header
        data-window-drag-region
        onPointerDown={(e) => {
          if (e.button === 0 && pressStartsDrag(e.target as Element)) startWindowDrag();
        }}
        style={{ height: 60, flex: "0 0 60px", display: "flex", alignItems: "center", gap: 10, padding: "0 14px 0 18px" }}
      >
        <svg width="22" height="22" viewBox="0 0 24 24" aria-hidden="true">
          <circle cx="12" cy="12" r="10" fill="none" stroke="#ffb99a" strokeWidth="2" />
          <path d="M12 6v6l4 2" fill="none" stroke="#ffc9ae" strokeWidth="2" strokeLinecap="round" />
        </svg>
        <h1 style={{ margin: 0, fontSize: 16, fontWeight: 600, flex: 1 }}>{t("quickDraw.title")}</h1>
        <button type="button" aria-label={t("quickDraw.close")} title={t("quickDraw.close")} onClick={() => { cancelAnimation(); closeWindow(); }} style={{ width: 32, height: 32, border: "none", borderRadius: 8, background: "transparent", color: "#bbb", fontSize: 18, cursor: "pointer" }}>
          ✕
        </button>
      </header>
      <main style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 16, padding: "0 28px 24px" }}>
        {view === "settings" ? (
          <>
            <h2 style={{ margin: 0, fontSize: 18, fontWeight: 600 }}>{t("quickDraw.setCount")}</h2>
            <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
              <StepButton label={t("quickDraw.decrease")} disabled={current <= 1} onClick={() => { setText(String(stepCount(text, -1))); setInvalid(false); }}>
                −
              </StepButton>
              <input
                data-testid="count"
                inputMode="numeric"
                maxLength={4}
                value={text}
                aria-invalid={invalid}
                aria-label={t("quickDraw.setCount")}
                onChange={(e) => type(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") start();
                }}
                style={{ width: 120, height: 52, boxSizing: "border-box", textAlign: "center", fontSize: 28, fontWeight: 700, borderRadius: 12, border: `1px solid ${invalid ? "#ff6b6b" : "#494747"}`, background: "#1b1b1b", color: "#fff", outline: "none" }}
              />
              <StepButton label={t("quickDraw.increase")} disabled={current >= MAX_COUNT} onClick={() => { setText(String(stepCount(text, 1))); setInvalid(false); }}>
                +
              </StepButton>
            </div>
            {invalid ? (
              <p data-testid="help" role="alert" style={{ margin: 0, fontSize: 13, color: "#ff6b6b" }}>
                {t("quickDraw.invalid", { max: MAX_COUNT })}
              </p>
            ) : (
              <p data-testid="help" style={{ margin: 0, fontSize: 13, color: "#aaa" }}>
                {t("quickDraw.description", { rangeEnd: count === null ? "—" : count })}
              </p>
            )}
            <button type="button" onClick={start} style={{ width: "100%", height: 52, border: "none", borderRadius: 12, background: BUTTON, color: "#3a2116", fontSize: 17, fontWeight: 700, cursor: "pointer", fontFamily: FONT }}>
              {t("quickDraw.start")}
            </button>
          </>
        ) : (
          <>
            <div data-testid="view-label" data-view={view} style={{ fontSize: 14, color: "#bbb" }}>
              {view === "drawing" ? t("quickDraw.drawing") : t("quickDraw.result")}
            </div>
            <Wheel numbers={numbers} trackRef={trackRef} />
            {view === "drawing" ? (
              <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, color: "#aaa" }}>
                <span className="quick-draw-spinner" style={{ width: 14, height: 14, borderRadius: "50%", border: "2px solid #666", borderTopColor: "#ffb99a", display: "inline-block" }} />
                {t("quickDraw.drawingEllipsis")}
              </div>
            ) : (
              <>
                <div role="status" className="quick-draw-sr" data-testid="result">
                  {`${t("quickDraw.result")}: ${pick}`}
                </div>
                <div style={{ display: "flex", gap: 12, width: "100%" }}>
                  <button type="button" onClick={() => { cancelAnimation(); setView("settings"); }} style={{ flex: 1, height: 52, borderRadius: 12, border: "1px solid #494747", background: "#333", color: "#eee", fontSize: 16, cursor: "pointer", fontFamily: FONT }}>
                    {t("quickDraw.settings")}
                  </button>
                  <button type="button" onClick={start} style={{ flex: 1, height: 52, border: "none", borderRadius: 12, background: BUTTON, color: "#3a2116", fontSize: 16, fontWeight: 700, cursor: "pointer", fontFamily: FONT }}>
                    {t("quickDraw.redraw")}
                  </button>
                </div>
              </>
            )}
          </>
        )}
      </main>
    </div>
  );
}
