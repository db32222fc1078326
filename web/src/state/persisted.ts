import { atomWithStorage, createJSONStorage, RESET } from "jotai/utils";
import { configStore, type ConfigStoreAdapter } from "../shell/store";

export { RESET };

/**
 * Local storage, shared by every window of the origin. The JSON layer parses the stored text
 * (text that does not parse reads as the default), remembers the last text and its value, and
 * follows the storage event that other windows' writes raise.
 */
export function localJsonStorage<T>() {
  return createJSONStorage<T>(() => localStorage);
}

/** `config.json` through the adapter: each value goes into the file as JSON text inside a string. */
export function configJsonStorage<T>(adapter: ConfigStoreAdapter) {
  return createJSONStorage<T>(() => ({
    getItem: async (key: string) => {
      const value = await adapter.getItem(key);
      if (value === null) return null;
      // A value the native side wrote as plain JSON (not as text) is still that value.
      return typeof value === "string" ? value : JSON.stringify(value);
    },
    setItem: (key: string, text: string) =>
      adapter.setItem(key, text).catch((e) => console.error("Could not write config store key", key, e)),
    removeItem: (key: string) =>
      adapter.removeItem(key).catch((e) => console.error("Could not remove config store key", key, e)),
  }));
}

export function persistedAtom<T>(key: string, initial: T) {
  return atomWithStorage<T>(key, initial, localJsonStorage<T>(), { getOnInit: true });
}

export function configAtom<T>(key: string, initial: T, adapter: ConfigStoreAdapter = configStore) {
  return atomWithStorage<T>(key, initial, configJsonStorage<T>(adapter));
}
