import { ArrowMaximizeRegular, ArrowMinimizeRegular, ArrowResetRegular, DismissRegular, PauseRegular, PinOffRegular, PinRegular, PlayRegular, SubtractRegular, WindowNewRegular, EyeRegular, EyeOffRegular } from "@fluentui/react-icons";
import { useAtomValue } from "jotai";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../shell/ipc";
import { startWindowDrag, pressStartsDrag } from "../pages/settings/drag";
import { countdownAudioAtom, countdownWatermarkAtom } from "../state/atoms";
import { BrandMark } from "../whiteboard-kit/brand-mark";
import { useCountdown, useCountdownSound } from "./clock";
import { PRESETS, composeTime, displayText, isFinalSeconds, pause, reset, setTime, start, typedField } from "./state";
import { enterFloatingMode, playSound } from "./window";

const PULSE_CSS = `@keyframes countdown-pulse { 0% { transform: scale(0.8); } 50% { transform: scale(1.2); } 100% { transform: scale(1); } }`;
const CUSTOM = "custom";
const BUTTONS_MS = 1000;

const ROUND = { width: 64, height: 64, borderRadius: 32, background: "#1e293b", color: "white", fontSize: 28 } as const;
const SMALL = { width: 32, height: 32, borderRadius: 6, background: "rgba(241,245,249,0.9)", color: "#334155", fontSize: 18 } as const;

function IconButton({ label, onClick, look, children }: { label: string; onClick: () => void; look: typeof ROUND | typeof SMALL; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      style={{ ...look, border: "none", cursor: "pointer", display: "inline-flex", alignItems: "center", justifyContent: "center" }}
    >
      {children}
    </button>
  );
}

const RoundButton = (p: { label: string; onClick: () => void; children: ReactNode }) => <IconButton {...p} look={ROUND} />;
const BarButton = (p: { label: string; onClick: () => void; children: ReactNode }) => <IconButton {...p} look={SMALL} />;

function CustomPanel({ time, onClose }: { time: string; onClose: () => void }) {
  const [h0, m0, s0] = time.split(":");
  const [fields, setFields] = useState({ h: h0 ?? "00", m: m0 ?? "00", s: s0 ?? "00" });
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const outside = (e: PointerEvent) => {
      if (panel.current && !panel.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("pointerdown", outside, true);
    return () => document.removeEventListener("pointerdown", outside, true);
  }, [onClose]);
  const change = (key: "h" | "m" | "s", text: string) => {
    const next = { ...fields, [key]: typedField(text, key !== "h") };
    setFields(next);
    setTime(composeTime(next.h, next.m, next.s));
  };
  const field = (key: "h" | "m" | "s", label: string) => (
    <input
      aria-label={label}
      inputMode="numeric"
      value={fields[key]}
      onChange={(e) => change(key, e.target.value)}
      style={{ width: 44, fontSize: 20, textAlign: "center", padding: 4, border: "1px solid #cbd5e1", borderRadius: 6 }}
    />
  );
  return (
    <div ref={panel} data-testid="custom-panel" style={{ position: "absolute", bottom: 44, left: "50%", transform: "translateX(-50%)", display: "flex", gap: 6, alignItems: "center", background: "white", padding: 10, borderRadius: 8, boxShadow: "0 4px 16px rgba(0,0,0,0.15)" }}>
      {field("h", "HH")}:{field("m", "MM")}:{field("s", "SS")}
    </div>
  );
}

function DurationPicker({ time }: { time: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const preset = PRESETS.find((p) => p.time === time);
  return (
    <div style={{ position: "absolute", bottom: 56, left: 0, right: 0, display: "flex", justifyContent: "center", gap: 8 }}>
      <div style={{ position: "relative", display: "flex", gap: 8 }}>
        <select
          aria-label={t("countdown.customTime")}
          value={preset ? preset.time : CUSTOM}
          onChange={(e) => {
            if (e.target.value !== CUSTOM) setTime(e.target.value);
          }}
          style={{ fontSize: 16, padding: "6px 10px", borderRadius: 6, border: "1px solid #cbd5e1", background: "white" }}
        >
          {PRESETS.map((p) => (
            <option key={p.time} value={p.time}>
              {t(p.labelKey)}
            </option>
          ))}
          <option value={CUSTOM}>{t("countdown.customTime")}</option>
        </select>
        <button
          type="button"
          data-testid="custom-time"
          onClick={() => setOpen((v) => !v)}
          style={{ fontSize: 16, padding: "6px 12px", borderRadius: 6, border: "1px solid #cbd5e1", background: "white", fontVariantNumeric: "tabular-nums" }}
        >
          {time}
        </button>
        {open && <CustomPanel time={time} onClose={() => setOpen(false)} />}
      </div>
    </div>
  );
}

export function CountdownPage() {
  const { t } = useTranslation();
  const view = useCountdown();
  const audioOn = useAtomValue(countdownAudioAtom);
  const watermark = useAtomValue(countdownWatermarkAtom);
  useCountdownSound(view, audioOn, playSound);
  const [transparent, setTransparent] = useState(false);
  const [pinned, setPinned] = useState(true);
  const [fullscreen, setFullscreen] = useState(false);
  const [barVisible, setBarVisible] = useState(true);
  const [hover, setHover] = useState(false);
  const hideTimer = useRef<ReturnType<typeof setTimeout>>();

  const showBar = () => {
    setBarVisible(true);
    clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setBarVisible(false), BUTTONS_MS);
  };
  useEffect(() => {
    showBar();
    invoke("plugin:window|is_fullscreen").then(
      (v) => setFullscreen(v === true),
      () => {},
    );
    return () => clearTimeout(hideTimer.current);
  }, []);

  const status = view.status;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
      if (e.code === "Space" || e.key === " ") {
        e.preventDefault();
        if (status === "pending" || status === "paused") start();
        else if (status === "started") pause();
      } else if (e.key === "Escape") {
        reset();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [status]);

  const final = isFinalSeconds(view);
  const togglePin = () => {
    const next = !pinned;
    invoke("plugin:window|set_always_on_top", { value: next }).then(() => setPinned(next), (e) => console.error(e));
  };
  const toggleFullscreen = () => {
    const next = !fullscreen;
    invoke("plugin:window|set_fullscreen", { value: next }).then(() => setFullscreen(next), (e) => console.error(e));
  };

  return (
    <div
      data-testid="countdown-page"
      onMouseMove={showBar}
      style={{ position: "fixed", inset: 0, boxSizing: "border-box", border: "1px solid #ccc", background: transparent ? "rgba(255,255,255,0.4)" : "white", userSelect: "none", fontFamily: "system-ui, sans-serif", overflow: "hidden" }}
    >
      <style>{PULSE_CSS}</style>
      {watermark && <BrandMark />}
      <div
        data-testid="drag-band"
        onPointerDown={(e) => {
          if (e.button === 0 && pressStartsDrag(e.target as Element)) startWindowDrag();
        }}
        style={{ position: "absolute", top: 0, left: 0, right: 0, height: 88 }}
      />
      <div data-testid="window-bar" style={{ position: "absolute", top: 12, right: 12, display: "flex", gap: 6, opacity: barVisible ? 1 : 0, pointerEvents: barVisible ? "auto" : "none", transition: "opacity 150ms" }}>
        {(status === "started" || status === "paused") && (
          <BarButton label={t("countdown.openFloatingWindow")} onClick={() => void enterFloatingMode()}>
            <WindowNewRegular />
          </BarButton>
        )}
        <BarButton label={transparent ? t("countdown.cancelTransparent") : t("countdown.transparentBackground")} onClick={() => setTransparent((v) => !v)}>
          {transparent ? <EyeRegular /> : <EyeOffRegular />}
        </BarButton>
        <BarButton label={pinned ? t("countdown.cancelPinned") : t("countdown.pinWindow")} onClick={togglePin}>
          {pinned ? <PinOffRegular /> : <PinRegular />}
        </BarButton>
        <BarButton label={t("common.minimize")} onClick={() => void invoke("plugin:window|minimize").catch(() => {})}>
          <SubtractRegular />
        </BarButton>
        <BarButton label={fullscreen ? t("countdown.windowMode") : t("countdown.maximize")} onClick={toggleFullscreen}>
          {fullscreen ? <ArrowMinimizeRegular /> : <ArrowMaximizeRegular />}
        </BarButton>
        <BarButton label={t("common.close")} onClick={() => void invoke("plugin:window|close").catch(() => {})}>
          <DismissRegular />
        </BarButton>
      </div>
      <div style={{ position: "absolute", inset: 0, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", pointerEvents: "none" }}>
        {status === "ended" && (
          <div data-testid="time-up" style={{ color: "#ef4444", fontSize: 32, fontWeight: 600, marginBottom: 8 }}>
            {t("countdown.timeUp")}
          </div>
        )}
        <div data-testid="time-area" onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)} style={{ position: "relative", pointerEvents: "auto", padding: "0 24px" }}>
          <div
            data-testid="time"
            data-pulsing={final ? "true" : "false"}
            style={{ fontSize: 168, fontWeight: 700, color: "#1e293b", fontVariantNumeric: "tabular-nums", lineHeight: 1.1, animation: final ? "countdown-pulse 1s ease-in-out infinite" : undefined }}
          >
            {displayText(view)}
          </div>
          {hover && (
            <div data-testid="time-buttons" style={{ position: "absolute", inset: 0, display: "flex", alignItems: "center", justifyContent: "center", gap: 16, background: "rgba(255,255,255,0.78)", borderRadius: 24 }}>
              {status === "started" && (
                <RoundButton label={t("countdown.pause")} onClick={pause}>
                  <PauseRegular />
                </RoundButton>
              )}
              {(status === "pending" || status === "paused") && (
                <RoundButton label={status === "paused" ? t("countdown.resume") : t("countdown.start")} onClick={start}>
                  <PlayRegular />
                </RoundButton>
              )}
              <RoundButton label={t("countdown.reset")} onClick={reset}>
                <ArrowResetRegular />
              </RoundButton>
            </div>
          )}
        </div>
      </div>
      {status === "pending" && <DurationPicker time={view.state.time} />}
    </div>
  );
}
