import { useCallback, useEffect, useState } from "react";
import { emit, listen } from "../shell/ipc";

// The look and place of the slide-show controls bars, kept in local storage and shared by the
// controls windows and the settings page.

export const ANCHORS = ["bottomLeft", "bottomRight", "left", "right"] as const;
export type Anchor = (typeof ANCHORS)[number];

export const ANCHOR_LABELS: Readonly<Record<Anchor, string>> = {
  bottomRight: "powerpoint_controls",
  bottomLeft: "powerpoint_controls_bottomLeft",
  left: "powerpoint_controls_left",
  right: "powerpoint_controls_right",
};
export const END_SHOW_LABEL = "powerpoint_end_show_button";

export type NavigationAppearance = { scale: number; opacity: number; showPageNumber: boolean; blackBackground: boolean };
export type NavigationPosition = NavigationAppearance & { enabled: boolean; useGlobal: boolean; offset: number };
export type NavigationPreferences = {
  version: 4;
  excludeFromCapture: boolean;
  global: NavigationAppearance;
  positions: Record<Anchor, NavigationPosition>;
};

export const PREFERENCES_KEY = "powerpoint-navigation-v4";
const OLDER_KEYS = ["powerpoint-navigation-v3", "powerpoint-navigation-v2", "powerpoint-navigation-v1"];
export const PREFERENCES_CHANGED = "powerpoint-navigation-preferences-changed";

export const SCALE_RANGE = { min: 0.5, max: 1.5, step: 0.05 } as const;
export const OPACITY_RANGE = { min: 0.1, max: 1, step: 0.05 } as const;
export const OFFSET_RANGE = { min: -300, max: 300, step: 5 } as const;

export const DEFAULT_APPEARANCE: Readonly<NavigationAppearance> = { scale: 0.7, opacity: 0.85, showPageNumber: true, blackBackground: false };
const defaultEnabled = (a: Anchor) => a === "bottomLeft" || a === "bottomRight";

export function defaultPosition(anchor: Anchor): NavigationPosition {
  return { ...DEFAULT_APPEARANCE, enabled: defaultEnabled(anchor), useGlobal: true, offset: 0 };
}

export function defaultPreferences(): NavigationPreferences {
  return {
    version: 4,
    excludeFromCapture: true,
    global: { ...DEFAULT_APPEARANCE },
    positions: Object.fromEntries(ANCHORS.map((a) => [a, defaultPosition(a)])) as Record<Anchor, NavigationPosition>,
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const clamp = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));
const number = (v: unknown, min: number, max: number, fallback: number) =>
  typeof v === "number" && Number.isFinite(v) ? clamp(v, min, max) : fallback;
const bool = (v: unknown, fallback: boolean) => (typeof v === "boolean" ? v : fallback);

function readAppearance(v: unknown, fallback: NavigationAppearance = DEFAULT_APPEARANCE): NavigationAppearance {
  const o = isObject(v) ? v : {};
  return {
    scale: number(o.scale, SCALE_RANGE.min, SCALE_RANGE.max, fallback.scale),
    opacity: number(o.opacity, OPACITY_RANGE.min, OPACITY_RANGE.max, fallback.opacity),
    showPageNumber: bool(o.showPageNumber, fallback.showPageNumber),
    blackBackground: bool(o.blackBackground, fallback.blackBackground),
  };
}

/** Reads a stored record (untrusted: any type may be anywhere); broken text gives the defaults. */
export function parsePreferences(text: string | null): NavigationPreferences {
  const prefs = defaultPreferences();
  let raw: unknown;
  try {
    raw = text === null ? null : JSON.parse(text);
  } catch {
    return prefs;
  }
  const o = isObject(raw) ? raw : {};
  prefs.excludeFromCapture = bool(o.excludeFromCapture, prefs.excludeFromCapture);
  const version = o.version;
  if (version !== 2 && version !== 3 && version !== 4) {
    // The oldest form: one appearance at the top level for everything.
    prefs.global = readAppearance(o);
    for (const a of ANCHORS) prefs.positions[a] = { ...prefs.positions[a], ...prefs.global };
    return prefs;
  }
  prefs.global = readAppearance(o.global);
  const positions = isObject(o.positions) ? o.positions : {};
  for (const a of ANCHORS) {
    const p = isObject(positions[a]) ? (positions[a] as Record<string, unknown>) : {};
    prefs.positions[a] = {
      ...readAppearance(p),
      enabled: bool(p.enabled, defaultEnabled(a)),
      useGlobal: bool(p.useGlobal, true),
      offset: number(p.offset, OFFSET_RANGE.min, OFFSET_RANGE.max, 0),
    };
  }
  if (version !== 4) {
    for (const a of ANCHORS) prefs.positions[a].enabled = defaultEnabled(a);
    prefs.positions.bottomLeft.offset = 0;
    prefs.positions.bottomRight.offset = 0;
  }
  return prefs;
}

export function readPreferences(storage: Pick<Storage, "getItem"> = localStorage): NavigationPreferences {
  try {
    let text = storage.getItem(PREFERENCES_KEY);
    for (const key of OLDER_KEYS) if (text === null) text = storage.getItem(key);
    return parsePreferences(text);
  } catch {
    return defaultPreferences();
  }
}

export function effectiveAppearance(prefs: NavigationPreferences, anchor: Anchor): NavigationAppearance {
  const p = prefs.positions[anchor];
  if (p.useGlobal) return prefs.global;
  return { scale: p.scale, opacity: p.opacity, showPageNumber: p.showPageNumber, blackBackground: p.blackBackground };
}

export const isVertical = (anchor: string) => anchor === "left" || anchor === "right";

/** A bar's size in CSS pixels before its scale. */
export function barSize(anchor: string, showPageNumber: boolean): { width: number; height: number } {
  const length = showPageNumber ? 194 : 134;
  return isVertical(anchor) ? { width: 48, height: length } : { width: length, height: 64 };
}

/** Stores a change and tells this window and every other one. */
export function writePreferences(next: NavigationPreferences): void {
  try {
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify(next));
  } catch (e) {
    console.error("Could not save PPT navigation preferences", e);
  }
  window.dispatchEvent(new Event(PREFERENCES_CHANGED));
  emit(PREFERENCES_CHANGED).catch((e) => console.warn("PPT preferences sync failed", e));
}

/** The record and its updater; re-read on every change notice and on storage events. */
export function useNavigationPreferences(): [NavigationPreferences, (change: (prefs: NavigationPreferences) => NavigationPreferences) => void] {
  const [prefs, setPrefs] = useState<NavigationPreferences>(() => readPreferences());
  useEffect(() => {
    const reread = () => setPrefs(readPreferences());
    const stop = listen(PREFERENCES_CHANGED, reread);
    reread();
    const onStorage = (e: StorageEvent) => {
      if (e.key === null || e.key === "" || e.key === PREFERENCES_KEY) reread();
    };
    window.addEventListener(PREFERENCES_CHANGED, reread);
    window.addEventListener("storage", onStorage);
    return () => {
      stop();
      window.removeEventListener(PREFERENCES_CHANGED, reread);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  const update = useCallback((change: (p: NavigationPreferences) => NavigationPreferences) => {
    const next = change(readPreferences());
    setPrefs(next);
    writePreferences(next);
  }, []);
  return [prefs, update];
}

export type ArrowDirection = "left" | "right" | "up" | "down";
const ROTATION: Record<ArrowDirection, number> = { up: 0, right: 90, down: 180, left: -90 };

export function ArrowIcon({ direction, size = 28 }: { direction: ArrowDirection; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      style={{ transform: `rotate(${ROTATION[direction]}deg)` }}
    >
      <path d="M12 20V4M5 11l7-7 7 7" />
    </svg>
  );
}
