/**
 * The countdown timer, kept entirely in the pages: one record in local storage, written by
 * whichever window acts and announced to the others. Times come from the wall clock, so both
 * windows show the same remaining time without asking the native side.
 */
import { COUNTDOWN_CHANNEL } from "../shell/broadcast";

export const STATE_KEY = "zovudivide.countdown.state.v1";
export const STATE_EVENT = "zovudivide:countdown-state-changed";
export const DEFAULT_TIME = "00:03:00";

export type CountdownStatus = "pending" | "started" | "paused" | "ended";

export type CountdownState = {
  version: 1;
  time: string;
  status: CountdownStatus;
  floatingVisible: boolean;
  remainingMs: number;
  startedAt: number | null;
  endAt: number | null;
  updatedAt: number;
};

export type CountdownView = {
  state: CountdownState;
  status: CountdownStatus;
  remainingMs: number;
  remainingSeconds: number;
};

const STATUSES: readonly CountdownStatus[] = ["pending", "started", "paused", "ended"];

/** Milliseconds of an HH:MM:SS text; missing, non-numeric and negative parts count 0. */
export function durationOf(time: string): number {
  const [h, m, s] = time.split(":").map((part) => {
    const n = Number(part);
    return Number.isFinite(n) && n > 0 ? n : 0;
  });
  return ((h ?? 0) * 3600 + (m ?? 0) * 60 + (s ?? 0)) * 1000;
}

export function defaultState(now: number): CountdownState {
  return {
    version: 1,
    time: DEFAULT_TIME,
    status: "pending",
    floatingVisible: false,
    remainingMs: durationOf(DEFAULT_TIME),
    startedAt: null,
    endAt: null,
    updatedAt: now,
  };
}

const finiteOrNull = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** Any stored value made into a record; what cannot be read falls back field by field. */
export function normalise(raw: unknown, now: number): CountdownState {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return defaultState(now);
  const r = raw as Record<string, unknown>;
  const time = typeof r.time === "string" ? r.time : DEFAULT_TIME;
  const status = STATUSES.includes(r.status as CountdownStatus) ? (r.status as CountdownStatus) : "pending";
  const remaining = typeof r.remainingMs === "number" && Number.isFinite(r.remainingMs) ? r.remainingMs : durationOf(time);
  return {
    version: 1,
    time,
    status,
    floatingVisible: r.floatingVisible === true,
    remainingMs: Math.max(0, remaining),
    startedAt: finiteOrNull(r.startedAt),
    endAt: finiteOrNull(r.endAt),
    updatedAt: typeof r.updatedAt === "number" && Number.isFinite(r.updatedAt) ? r.updatedAt : now,
  };
}

export function readState(now = Date.now()): CountdownState {
  let text: string | null = null;
  try {
    text = localStorage.getItem(STATE_KEY);
  } catch {
    return defaultState(now);
  }
  if (text === null) return defaultState(now);
  try {
    return normalise(JSON.parse(text), now);
  } catch {
    return defaultState(now);
  }
}

export function derive(state: CountdownState, now = Date.now()): CountdownView {
  const running = state.status === "started" && state.endAt !== null;
  const remainingMs = running ? Math.max(0, state.endAt! - now) : Math.max(0, state.remainingMs);
  const status = state.status === "started" && remainingMs <= 0 ? "ended" : state.status;
  const remainingSeconds = remainingMs === 0 ? 0 : Math.ceil(remainingMs / 1000);
  return { state, status, remainingMs, remainingSeconds };
}

const pad = (n: number) => String(n).padStart(2, "0");

/** HH:MM:SS with hours, else MM:SS. */
export function formatSeconds(n: number): string {
  const h = Math.floor(n / 3600);
  const m = Math.floor((n % 3600) / 60);
  const s = n % 60;
  return h > 0 ? `${pad(h)}:${pad(m)}:${pad(s)}` : `${pad(m)}:${pad(s)}`;
}

/** The last ten seconds of a run show as a bare, pulsing number. */
export function isFinalSeconds(view: CountdownView): boolean {
  return view.status === "started" && view.remainingSeconds >= 1 && view.remainingSeconds <= 10;
}

export function displayText(view: CountdownView): string {
  return isFinalSeconds(view) ? String(view.remainingSeconds) : formatSeconds(view.remainingSeconds);
}

// ---- writes

let channel: BroadcastChannel | null = null;
function announce(state: CountdownState) {
  try {
    channel ??= new BroadcastChannel(COUNTDOWN_CHANNEL);
    channel.postMessage(state);
  } catch {
    // No channel in this environment: the storage event still reaches the other windows.
  }
  window.dispatchEvent(new CustomEvent(STATE_EVENT, { detail: state }));
}

/** The one write: read, change, normalise, store, announce. */
function write(change: (current: CountdownState, now: number) => Partial<CountdownState>): CountdownState {
  const now = Date.now();
  const current = readState(now);
  const next = normalise({ ...current, ...change(current, now), updatedAt: now }, now);
  try {
    localStorage.setItem(STATE_KEY, JSON.stringify(next));
  } catch (e) {
    console.error("Failed to store the countdown state:", e);
  }
  announce(next);
  return next;
}

const ENDED: Partial<CountdownState> = { status: "ended", remainingMs: 0, floatingVisible: false, startedAt: null, endAt: null };

export function setTime(time: string): CountdownState {
  return write(() => ({
    time,
    status: "pending",
    floatingVisible: false,
    remainingMs: durationOf(time),
    startedAt: null,
    endAt: null,
  }));
}

export function start(): CountdownState {
  return write((s, now) => {
    if (s.status === "ended") return {};
    const n = s.status === "paused" ? s.remainingMs : s.status === "started" ? derive(s, now).remainingMs : durationOf(s.time);
    if (n <= 0) return ENDED;
    return { status: "started", remainingMs: n, startedAt: now, endAt: now + n };
  });
}

export function pause(): CountdownState {
  return write((s, now) => {
    if (s.status !== "started") return {};
    const n = derive(s, now).remainingMs;
    if (n <= 0) return ENDED;
    return { status: "paused", remainingMs: n, startedAt: null, endAt: null };
  });
}

export function reset(): CountdownState {
  return write((s) => ({
    status: "pending",
    floatingVisible: false,
    remainingMs: durationOf(s.time),
    startedAt: null,
    endAt: null,
  }));
}

export function complete(): CountdownState {
  return write(() => ENDED);
}

export function setFloatingVisible(visible: boolean): CountdownState {
  return write((s) => ({ floatingVisible: visible && (s.status === "started" || s.status === "paused") }));
}

/** Calls back on every change, from this window or another; returns the unsubscribe. */
export function subscribe(onChange: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === STATE_KEY) onChange();
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(STATE_EVENT, onChange);
  let listener: BroadcastChannel | null = null;
  try {
    listener = new BroadcastChannel(COUNTDOWN_CHANNEL);
    listener.onmessage = () => onChange();
  } catch {
    listener = null;
  }
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(STATE_EVENT, onChange);
    listener?.close();
  };
}

// ---- the sound and the custom fields

/** Play once when the display passes from above 4 into 4..1 during a run. */
export function soundDue(previousSeconds: number | null, view: CountdownView, audioOn: boolean): boolean {
  return (
    audioOn &&
    view.status === "started" &&
    previousSeconds !== null &&
    previousSeconds > 4 &&
    view.remainingSeconds >= 1 &&
    view.remainingSeconds <= 4
  );
}

/** Digits only, at most two; minutes and seconds stop at 59. */
export function typedField(text: string, capAt59: boolean): string {
  const digits = text.replace(/\D/g, "").slice(0, 2);
  if (capAt59 && digits !== "" && Number(digits) > 59) return "59";
  return digits;
}

export function composeTime(h: string, m: string, s: string): string {
  const two = (v: string) => (v === "" ? "00" : v.padStart(2, "0"));
  return `${two(h)}:${two(m)}:${two(s)}`;
}

export const PRESETS = [
  { time: "00:01:00", labelKey: "countdown.oneMinute" },
  { time: "00:03:00", labelKey: "countdown.threeMinutes" },
  { time: "00:05:00", labelKey: "countdown.fiveMinutes" },
  { time: "00:10:00", labelKey: "countdown.tenMinutes" },
] as const;
