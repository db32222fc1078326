import { persistedAtom } from "../../state/persisted";
import { Store } from "../../shell/store";

/** The store file the native zoom reads when it opens a preview. */
export const ZOOM_STORE = "screenzoom.json";

export type ZoomMode = "normal" | "realtime";

// The page's own copies, kept in local storage and in step across windows.
export const zoomSmoothAtom = persistedAtom<boolean>("screenshot.smooth.zoom", true);
export const zoomScaleAtom = persistedAtom<number>("screenshot.scale", 2);
export const zoomModeAtom = persistedAtom<string>("screenshot.mode", "normal");

export type StoredZoom = { scale?: number; smooth?: boolean; mode?: ZoomMode };

/** What of the stored values the page takes: a number, a boolean and one of the two modes; the rest is ignored. */
export function storedZoom(values: { scale: unknown; smooth: unknown; mode: unknown }): StoredZoom {
  const out: StoredZoom = {};
  if (typeof values.scale === "number" && Number.isFinite(values.scale)) out.scale = values.scale;
  if (typeof values.smooth === "boolean") out.smooth = values.smooth;
  if (values.mode === "normal" || values.mode === "realtime") out.mode = values.mode;
  return out;
}

function openZoomStore(): Promise<Store> {
  // The page saves each change itself.
  return Store.load(ZOOM_STORE, { autoSave: false });
}

/** The stored settings; nothing when the store cannot be read. */
export async function loadStoredZoom(): Promise<StoredZoom> {
  try {
    const store = await openZoomStore();
    const [scale, smooth, mode] = await Promise.all([store.get("scale"), store.get("smooth"), store.get("mode")]);
    return storedZoom({ scale, smooth, mode });
  } catch {
    return {};
  }
}

/** Writes one key and saves the store. */
export async function writeZoomKey(key: "scale" | "smooth" | "mode", value: number | boolean | string): Promise<void> {
  const store = await openZoomStore();
  await store.set(key, value);
  await store.save();
}
