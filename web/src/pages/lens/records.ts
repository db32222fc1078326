import { atom, type Atom, type WritableAtom } from "jotai";
import { configStore, type ConfigStoreAdapter } from "../../shell/store";

// The spotlight's and the magnifier's settings records, kept as JSON text under "spotlight" and
// "magnifier" in config.json. The native side reads and writes the same records.

export type LensShape = "circle" | "square" | "rectangle";
export const lensShapes: readonly LensShape[] = ["circle", "square", "rectangle"];

export type SpotlightRecord = {
  size: number;
  opacity: number;
  middleButtonInvoke: boolean;
  wheelShortcuts: boolean;
  shape: LensShape;
};

export type MagnifierRecord = {
  size: number;
  scale: number;
  wheelShortcuts: boolean;
  shape: LensShape;
  showMouseSkin: boolean;
};

export const defaultSpotlight: SpotlightRecord = { size: 200, opacity: 50, middleButtonInvoke: true, wheelShortcuts: true, shape: "circle" };
export const defaultMagnifier: MagnifierRecord = { size: 150, scale: 2, wheelShortcuts: true, shape: "circle", showMouseSkin: false };

/**
 * A stored value as a whole record: JSON text (or a plain object) whose members of the right type
 * are kept, each other member taken from the defaults. Text that does not parse reads as the defaults.
 */
export function readRecord<T extends Record<string, unknown>>(stored: unknown, defaults: T): T {
  let value = stored;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return { ...defaults };
    }
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return { ...defaults };
  const out: Record<string, unknown> = { ...defaults };
  for (const [key, fallback] of Object.entries(defaults)) {
    const member = (value as Record<string, unknown>)[key];
    if (typeof member !== typeof fallback) continue;
    if (typeof member === "number" && !Number.isFinite(member)) continue;
    if (key === "shape" && !lensShapes.includes(member as LensShape)) continue;
    out[key] = member;
  }
  return out as T;
}

export type ConfigRecord<T> = {
  /** The record: the defaults until the stored one has arrived. Writing stores the whole record. */
  value: WritableAtom<T, [T], void>;
  /** True once the stored record has been read (or could not be). */
  loaded: Atom<boolean>;
};

/**
 * A record atom backed by config.json through the page storage, which also follows writes from
 * elsewhere (the native side's Alt+wheel resize), so the next whole-record write keeps them.
 */
export function configRecord<T extends Record<string, unknown>>(key: string, defaults: T, adapter: ConfigStoreAdapter = configStore): ConfigRecord<T> {
  const base = atom<{ value: T; loaded: boolean }>({ value: { ...defaults }, loaded: false });
  // Texts this page wrote whose change notices have not come back yet: an older one arriving
  // after a newer write must not undo it.
  const written: string[] = [];
  base.onMount = (set) =>
    adapter.subscribeToChanges(key, (stored) => {
      const own = typeof stored === "string" ? written.indexOf(stored) : -1;
      if (own >= 0) {
        written.splice(0, own + 1);
        set((current) => ({ ...current, loaded: true }));
        return;
      }
      set({ value: stored === null ? { ...defaults } : readRecord(stored, defaults), loaded: true });
    });
  const value = atom(
    (get) => get(base).value,
    (_get, set, next: T) => {
      set(base, { value: next, loaded: true });
      const text = JSON.stringify(next);
      written.push(text);
      adapter.setItem(key, text).catch((e) => console.error("Could not write config store key", key, e));
    },
  );
  const loaded = atom((get) => get(base).loaded);
  return { value, loaded };
}

export const spotlightRecord = configRecord<SpotlightRecord>("spotlight", defaultSpotlight);
export const magnifierRecord = configRecord<MagnifierRecord>("magnifier", defaultMagnifier);
