import { useEffect, useState } from "react";

// Page settings in local storage, shared by every window and kept in step by the storage event
// (other windows) and by a page event (this window's own writes, which raise no storage event).

const LOCAL_WRITE = "tamberlo-local-write";

export function readLocal<T>(key: string, fallback: T, accept: (v: unknown) => boolean = () => true): T {
  try {
    const text = localStorage.getItem(key);
    if (text === null) return fallback;
    const value = JSON.parse(text) as unknown;
    return value !== null && value !== undefined && accept(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

export function writeLocal(key: string, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
  window.dispatchEvent(new CustomEvent(LOCAL_WRITE, { detail: key }));
}

/** Calls `changed` whenever the key is written, here or in another window. */
export function watchLocal(key: string, changed: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === key || e.key === null) changed();
  };
  const onLocal = (e: Event) => {
    if ((e as CustomEvent<string>).detail === key) changed();
  };
  window.addEventListener("storage", onStorage);
  window.addEventListener(LOCAL_WRITE, onLocal);
  return () => {
    window.removeEventListener("storage", onStorage);
    window.removeEventListener(LOCAL_WRITE, onLocal);
  };
}

export function useLocal<T>(key: string, fallback: T, accept?: (v: unknown) => boolean): T {
  const [value, setValue] = useState(() => readLocal(key, fallback, accept));
  useEffect(() => {
    setValue(readLocal(key, fallback, accept));
    return watchLocal(key, () => setValue(readLocal(key, fallback, accept)));
    // The fallback and the check are constants of each caller.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return value;
}

export const isBool = (v: unknown) => typeof v === "boolean";
