import type { createStore } from "jotai";
import { cursorAtom, cursorHideSystemAtom, cursorVisibleAtom } from "../state/atoms";
import { builtinOverlaySkinIds } from "./builtin-skins";
import { invoke, listen, type UnlistenFn } from "./ipc";
import { Store } from "./store";
import type { SkinData } from "./commands.gen";
import { CURSOR_STORE, setSystemCursorVisible } from "./skin-store";

type JotaiStore = ReturnType<typeof createStore>;

export { CURSOR_STORE };

/** Whether the skin is applied as the Windows cursor set; undefined when the store cannot be read. */
export async function readNativeCursorMode(): Promise<boolean | undefined> {
  try {
    const store = await Store.load(CURSOR_STORE);
    return (await store.get("native_cursor_mode")) === true;
  } catch (e) {
    console.error("Could not read the system cursor mode", e);
    return undefined;
  }
}

/** Shows or hides the Windows pointer under the skin and records the choice. */
async function setSystemPointerVisible(store: JotaiStore, visible: boolean, nativeMode: boolean | undefined) {
  if (nativeMode !== false) return;
  if (store.get(cursorVisibleAtom) === visible) return;
  await setSystemCursorVisible(visible);
  store.set(cursorVisibleAtom, visible);
}

/**
 * Keeps the skin out of the magnifier's lens. The skin is only hidden live (`set_skin` without
 * data); the stored skin in `cursor.json` and the selection stay as they are, so a crash or a quit
 * while the lens is open loses nothing. On close the stored skin is sent again, unless the user
 * chose another one meanwhile.
 */
export function startMagnifierListener(store: JotaiStore): UnlistenFn {
  let remembered: string | null = null;

  const opened = async () => {
    const selected = store.get(cursorAtom);
    if (selected !== null) {
      remembered = selected;
      await invoke("set_skin", {});
    }
    const nativeMode = await readNativeCursorMode();
    if (!store.get(cursorHideSystemAtom)) await setSystemPointerVisible(store, true, nativeMode);
  };

  const closed = async () => {
    const id = remembered;
    remembered = null;
    if (id === null || store.get(cursorAtom) !== id) return;
    const cursorStore = await Store.load(CURSOR_STORE);
    const skin = await cursorStore.get("skin");
    if (typeof skin !== "object" || skin === null) return;
    const nativeMode = await readNativeCursorMode();
    // The record the cursor side itself stored in cursor.json when the skin was applied.
    const data = skin as SkinData;
    await invoke("set_skin", nativeMode ? { data, waitForNative: true } : { data });
    await setSystemPointerVisible(store, !store.get(cursorHideSystemAtom), nativeMode);
  };

  return listen<boolean>("magnifier-state-changed", ({ payload }) => {
    (payload === true ? opened() : closed()).catch((e) => console.error("magnifier skin hand-over failed:", e));
  });
}

/** In Windows cursor mode, a built-in overlay skin without a built-in pack of its id cannot show: clear it. */
export async function checkNativeModeSelection(store: JotaiStore): Promise<void> {
  const selected = store.get(cursorAtom);
  if (selected === null || !builtinOverlaySkinIds.includes(selected)) return;
  if ((await readNativeCursorMode()) !== true) return;
  const packs = (await invoke("list_native_cursor_packs")) as Array<{ id: string; builtin?: boolean }>;
  if (!packs.some((p) => p.builtin && p.id === selected)) store.set(cursorAtom, null);
}
