import { invoke } from "../../shell/ipc";
import { DEFAULT_FUNCTION_ID, functionById, savedFunctionId } from "./functions";
import { cutText, lastSegment, newBookmarkId, normaliseAddress, type Bookmark, type BookmarkType } from "./records";

// What the bookmark dialog edits, and the record a save makes of it.

export type Draft = { id?: string; type: BookmarkType; value: string; title: string; iconStyle: string };
export type DraftErrors = { value?: string; title?: string };

type Translate = (key: string) => string;

const P = "settings.floatingBall.bookmark.";

export const newWebsiteDraft = (): Draft => ({ type: "website", value: "", title: "", iconStyle: "auto" });

export const draftOf = (b: Bookmark): Draft => ({ id: b.id, type: b.type, value: b.value, title: b.title, iconStyle: b.iconStyle });

const functionLabel = (id: string, t: Translate) => {
  const fn = functionById(id);
  return fn ? t(fn.labelKey) : "";
};

/** A new type clears value, title and errors; a function starts as the default one with its label. */
export function changeType(draft: Draft, type: BookmarkType, t: Translate): Draft {
  if (type === "function") return { ...draft, type, value: DEFAULT_FUNCTION_ID, title: functionLabel(DEFAULT_FUNCTION_ID, t), iconStyle: "auto" };
  return { ...draft, type, value: "", title: "" };
}

/** A chosen function replaces the title only while it is empty or still the previous function's label. */
export function chooseFunction(draft: Draft, id: string, t: Translate): Draft {
  const keepTitle = draft.title !== "" && draft.title !== functionLabel(draft.value, t);
  return { ...draft, value: id, iconStyle: "auto", title: keepTitle ? draft.title : functionLabel(id, t) };
}

/** A picked file becomes the value; an empty title takes the file's name. */
export const pickedPath = (draft: Draft, path: string): Draft => ({ ...draft, value: path, title: draft.title.trim() === "" ? lastSegment(path) : draft.title });

/** The record a save stores, or the errors under the fields (all at once). The icon is added by `withFileIcon`. */
export function buildBookmark(draft: Draft, t: Translate, now = Date.now()): { bookmark: Bookmark } | { errors: DraftErrors } {
  const value = draft.type === "website" ? normaliseAddress(draft.value) : draft.type === "function" ? savedFunctionId(draft.value) : draft.value.trim();
  const rawTitle = draft.type === "function" && draft.title.trim() === "" ? functionLabel(value, t) : draft.title;
  const title = cutText(rawTitle);
  const errors: DraftErrors = {};
  if (value === "") errors.value = t(P + (draft.type === "local" ? "localError" : "urlError"));
  if (title === "") errors.title = t(P + "titleError");
  if (errors.value || errors.title) return { errors };
  return {
    bookmark: { id: draft.id ?? newBookmarkId(now), type: draft.type, value, title, iconStyle: draft.type === "function" ? "auto" : draft.iconStyle },
  };
}

/** A local bookmark with its file's icon at save time; without one the field is left out. */
export async function withFileIcon(bookmark: Bookmark): Promise<Bookmark> {
  if (bookmark.type !== "local") return bookmark;
  const { icon: _old, ...rest } = bookmark;
  try {
    const icon = await invoke("get_local_file_icon", { path: bookmark.value });
    return typeof icon === "string" && icon !== "" ? { ...rest, icon } : rest;
  } catch (e) {
    console.warn("Could not read the file's icon", e);
    return rest;
  }
}

/** The text under the value field when the store refused the save: only Chinese or English. */
export const saveFailedText = (language: string) => (language === "zh" ? "保存失败，请重试" : "Could not save. Please try again.");

/** One file (no folders) from the shell's file-open dialog, or null. */
export async function pickLocalFile(): Promise<string | null> {
  const picked = await invoke("plugin:dialog|open", { options: { multiple: false, directory: false } });
  return typeof picked === "string" ? picked : null;
}
