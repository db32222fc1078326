import { md5Bytes } from "./md5";
import type { SkinDefinition } from "./builtin-skins";
import type { NativeCursorDraft, SkinData } from "./commands.gen";
import { invoke } from "./ipc";
import { Store, writeStoreKey } from "./store";

export const CURSOR_STORE = "cursor.json";

// The typed command map does not list every plug-in command; these go through untyped.
const call = invoke as unknown as (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

export type SkinSelection = {
  id: string | null;
  skin: SkinData | null;
  size: number;
};
export type NativePack = {
  id: string;
  name: string;
  thumbnail: string;
  skin: SkinData;
  builtin: boolean;
};
export type UserSkinRecord = {
  encrypted: false;
  name: string;
  size: number;
  normal: string;
  thumbnail: string;
  left: string;
  right: string;
  offset: { x: number; y: number };
};
export type LocalCursor = { id: string; name: string; thumbnail: string };

/** Slider position (0..100) to pixel size, and back. */
export const sliderToPixels = (p: number) => Math.round(24 + (p / 100) * 476);
export const pixelsToSlider = (size: number) => Math.round(((size - 24) * 100) / 476);

/** The command runs first; only when it succeeded is the key written, so a rejection changes nothing on disk. */
async function commandThenStore(cmd: string, args: Record<string, unknown>, key: string, value: unknown) {
  await call(cmd, args);
  await writeStoreKey(CURSOR_STORE, key, value);
}

export async function setSkinSize(position: number, waitForNative?: boolean): Promise<void> {
  const size = sliderToPixels(position);
  await commandThenStore("set_skin_size", waitForNative === undefined ? { size } : { size, waitForNative }, "size", size);
}
export const setSkinOpacity = (percent: number) => commandThenStore("set_skin_opacity", { opacity: percent / 100 }, "opacity", percent / 100);
export const setSkinPosition = (position: string) => commandThenStore("set_skin_position", { position }, "position", position);
export const setSkinAlwaysVisible = (visible: boolean) => commandThenStore("set_skin_always_visible", { visible }, "always_visible", visible);
export const setSkinThreeTap = (enabled: boolean) => commandThenStore("set_skin_three_tap", { enabled }, "three_tap", enabled);
export const setClickEffect = (enabled: boolean) => commandThenStore("set_cursor_click_effect", { enabled }, "click_effect", enabled);
export const setSystemCursorVisible = (visible: boolean) => commandThenStore("set_system_cursor_visible", { visible }, "system_cursor_visible", visible);
/** Read only when the main program starts the overlay program: nothing to send now. */
export const setTopCursor = (enabled: boolean) => writeStoreKey(CURSOR_STORE, "topcursor", enabled);

export async function applySkin(data: SkinData, waitForNative?: boolean): Promise<void> {
  await commandThenStore("set_skin", waitForNative === undefined ? { data } : { data, waitForNative }, "skin", data);
}

/** Takes the skin off; with `allModes` both modes' remembered selections forget their skin too (sizes kept). */
export async function clearSkin(allModes = false, waitForNative?: boolean): Promise<void> {
  await call("set_skin", waitForNative === undefined ? {} : { waitForNative });
  const store = await Store.load(CURSOR_STORE);
  await store.delete("skin");
  if (allModes) {
    for (const key of ["native_selection", "overlay_selection"]) {
      const sel = await store.get<SkinSelection>(key);
      if (sel && typeof sel === "object") await store.set(key, { ...sel, id: null, skin: null });
    }
  }
  await store.save();
}

/** "/skins/shou.webp" names resources/skins/shou.webp in the application's resource folder. */
export async function resourcePath(path: string): Promise<string> {
  if (!path.startsWith("/")) return path;
  return (await call("plugin:path|resolve_directory", {
    directory: "resource",
    path: `resources${path}`,
  })) as string;
}

export async function applySkinDefinition(
  skin: Pick<SkinDefinition, "normal" | "left" | "right" | "size" | "offset">,
  encrypted: boolean,
  waitForNative?: boolean,
) {
  const [normal, left, right] = await Promise.all([skin.normal, skin.left, skin.right].map(resourcePath));
  const data: SkinData = {
    encrypted,
    normal: normal!,
    left: left!,
    right: right!,
    size: skin.size,
    offset_x: skin.offset.x,
    offset_y: skin.offset.y,
  };
  await applySkin(data, waitForNative);
}

/** Switches between the overlay mode (false) and the Windows cursor mode (true), each keeping its own last selection. */
export async function switchCursorMode(enabled: boolean, currentId: string | null): Promise<{ id: string | null; size: number }> {
  const store = await Store.load(CURSOR_STORE);
  const current: SkinSelection = {
    id: currentId,
    skin: ((await store.get<SkinData>("skin")) ?? null) as SkinData | null,
    size: (await store.get<number>("size")) ?? 167,
  };
  const keepKey = enabled ? "overlay_selection" : "native_selection";
  const targetKey = enabled ? "native_selection" : "overlay_selection";
  const stored = await store.get<SkinSelection>(targetKey);
  let target: SkinSelection;
  if (stored && typeof stored === "object") target = stored;
  else if (current.skin?.native_pack) target = { id: null, skin: null, size: current.size };
  else target = current;
  const applied = (await call("set_native_cursor_mode", {
    enabled,
    data: target.skin,
    size: target.size,
  })) as SkinData | null;
  await store.set(keepKey, current);
  if (applied) await store.set("skin", applied);
  else await store.delete("skin");
  await store.set("size", target.size);
  await store.set("native_cursor_mode", enabled);
  await store.save();
  return { id: applied ? target.id : null, size: pixelsToSlider(target.size) };
}

// User skins live in page storage that any page can write, so an id becomes part of a path only
// when it has the shape of the UUIDs this module makes.
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
export const isUserSkinId = (id: string) => UUID.test(id);

async function userSkinPath(id: string, file?: string): Promise<string> {
  if (!isUserSkinId(id)) throw new Error(`not a user skin id: ${id}`);
  const path = file === undefined ? `skins/${id}` : `skins/${id}/${file}`;
  return (await call("plugin:path|resolve_directory", {
    directory: "appLocalData",
    path,
  })) as string;
}

function base64ToBytes(text: string): ArrayBuffer {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes.buffer;
}

function extensionOf(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1) : "";
}

/** Copies one picked image into the skin's folder under the MD5 of its bytes; an existing copy is kept. */
async function copyByDigest(id: string, from: string): Promise<string> {
  const bytes = base64ToBytes((await call("plugin:fs|read_file", { path: from })) as string);
  const ext = extensionOf(from);
  const digest = md5Bytes(new Uint8Array(bytes));
  const to = await userSkinPath(id, ext ? `${digest}.${ext}` : digest);
  if (!(await call("plugin:fs|exists", { path: to }))) await call("plugin:fs|copy_file", { fromPath: from, toPath: to });
  return to;
}

export async function saveUserSkin(id: string, record: UserSkinRecord): Promise<UserSkinRecord> {
  const folder = await userSkinPath(id);
  if (!(await call("plugin:fs|exists", { path: folder })))
    await call("plugin:fs|mkdir", {
      path: folder,
      options: { recursive: true },
    });
  // One after another: the normal image and the thumbnail are usually the same file.
  const copy = async (p: string) => (p ? copyByDigest(id, p) : "");
  const normal = await copy(record.normal);
  const thumbnail = await copy(record.thumbnail);
  const left = await copy(record.left);
  const right = await copy(record.right);
  const saved: UserSkinRecord = {
    ...record,
    encrypted: false,
    normal,
    thumbnail,
    left,
    right,
  };
  await call("plugin:fs|write_text_file", {
    path: await userSkinPath(id, "skin.json"),
    data: JSON.stringify(saved),
  });
  return saved;
}

export async function readUserSkin(id: string): Promise<UserSkinRecord> {
  const text = (await call("plugin:fs|read_text_file", {
    path: await userSkinPath(id, "skin.json"),
  })) as string;
  const record = JSON.parse(text) as UserSkinRecord;
  if (typeof record !== "object" || record === null || typeof record.normal !== "string") throw new Error(`malformed skin record of ${id}`);
  return record;
}

export async function deleteUserSkin(id: string): Promise<void> {
  const folder = await userSkinPath(id);
  if (await call("plugin:fs|exists", { path: folder }))
    await call("plugin:fs|remove", {
      path: folder,
      options: { recursive: true },
    });
}

export const listNativePacks = () => call("list_native_cursor_packs") as Promise<NativePack[]>;
export const readSavedNativePack = (packId: string) =>
  call("read_saved_native_cursor_pack", {
    packId,
  }) as Promise<NativeCursorDraft>;
export const importNativePackFiles = (paths: string[], draftId?: string | null) =>
  call("read_native_cursor_pack", {
    paths,
    draftId: draftId ?? null,
  }) as Promise<NativeCursorDraft>;
export const discardNativeDraft = (draftId: string) => call("discard_native_cursor_draft", { draftId }) as Promise<void>;
export const saveNativePack = (args: {
  draftId: string | null;
  name: string;
  roles: Record<string, string>;
  hotspots: Record<string, { x: number; y: number }>;
  packId?: string | null;
}) =>
  call("save_native_cursor_pack", {
    ...args,
    packId: args.packId ?? null,
  }) as Promise<NativePack>;

/** Forgets every remembered selection that names the pack, by id or by its normal image, then deletes it. */
export async function deleteNativePack(pack: NativePack): Promise<void> {
  const store = await Store.load(CURSOR_STORE);
  let changed = false;
  for (const key of ["native_selection", "overlay_selection"]) {
    const sel = await store.get<SkinSelection>(key);
    if (!sel || typeof sel !== "object") continue;
    if (sel.id === pack.id || (sel.skin && sel.skin.normal === pack.skin.normal)) {
      await store.set(key, { ...sel, id: null, skin: null });
      changed = true;
    }
  }
  if (changed) await store.save();
  await call("delete_native_cursor_pack", { packId: pack.id });
}

/** The stored opacity as a percent; 90 when the store cannot be read. */
export async function readSkinOpacity(): Promise<number> {
  try {
    const store = await Store.load(CURSOR_STORE);
    const value = await store.get<number>("opacity");
    return Math.round((typeof value === "number" ? value : 0.9) * 100);
  } catch (e) {
    console.error("Could not read the cursor skin opacity", e);
    return 90;
  }
}
