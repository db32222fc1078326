import { useEffect, useState } from "react";
import { configStore, type ConfigStoreAdapter } from "../shell/store";

// The laser pointer's trail, kept in `config.json` as JSON text and shared by the pen canvas, the
// whiteboard and the canvas settings page. Every reader takes a value through `parseLaserSettings`,
// so a stored value out of range or of another type reads as its default.

export type LaserSettings = { delay: number; size: number; opacity: number };

export const LASER_KEY = "canvas.laserSettings";
export const DEFAULT_LASER: LaserSettings = { delay: 1200, size: 4, opacity: 0.7 };

/** What the settings page offers and what a reader accepts, per member. */
export const LASER_LIMITS: Record<keyof LaserSettings, { min: number; max: number; step: number }> = {
  // Below 200 ms the kit's own stop already fades the trail; its default is 1200.
  delay: { min: 200, max: 3000, step: 200 },
  size: { min: 1, max: 20, step: 1 },
  opacity: { min: 0.1, max: 1, step: 0.05 },
};

/** The stored value (JSON text, or a plain object) as settings: each member in range or its default. */
export function parseLaserSettings(stored: unknown): LaserSettings {
  let value = stored;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  const record = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const member = (key: keyof LaserSettings) => {
    const v = record[key];
    const { min, max } = LASER_LIMITS[key];
    return typeof v === "number" && Number.isFinite(v) && v >= min && v <= max ? v : DEFAULT_LASER[key];
  };
  return { delay: member("delay"), size: member("size"), opacity: member("opacity") };
}

/** Writes the whole record as JSON text; the store tells every window of the change. */
export function writeLaserSettings(value: LaserSettings, adapter: ConfigStoreAdapter = configStore): Promise<void> {
  return adapter.setItem(LASER_KEY, JSON.stringify(value));
}

/** The current settings, following writes from any window. Defaults until the store answers. */
export function useLaserSettings(adapter: ConfigStoreAdapter = configStore): LaserSettings {
  const [value, setValue] = useState(DEFAULT_LASER);
  useEffect(() => adapter.subscribeToChanges(LASER_KEY, (v) => setValue(parseLaserSettings(v))), [adapter]);
  return value;
}
