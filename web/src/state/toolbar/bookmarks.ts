import { Store } from "../../shell/store";
import { TOOLBAR_STORE } from "./toolbar-store";

// The bookmarks the orbit shows. Only a well-formed scheme configuration is read here; the full
// reader (older records, repairs, icons) replaces this function.

export type OrbitBookmark = { id: string; type: string; value: string; title: string; iconStyle?: string; icon?: string };

type Scheme = { id: string; bookmarks: OrbitBookmark[] };

const isBookmark = (b: unknown): b is OrbitBookmark =>
  !!b && typeof b === "object" && ["id", "type", "value", "title"].every((k) => typeof (b as Record<string, unknown>)[k] === "string");

/** The active scheme's bookmarks (the first scheme's when the active id is unknown); none when unreadable. */
export function activeBookmarksOf(config: unknown): OrbitBookmark[] {
  if (!config || typeof config !== "object") return [];
  const { activeSchemeId, schemes } = config as { activeSchemeId?: unknown; schemes?: unknown };
  if (!Array.isArray(schemes) || schemes.length === 0) return [];
  const valid = schemes.filter((s): s is Scheme => !!s && typeof s === "object" && typeof s.id === "string" && Array.isArray(s.bookmarks));
  const scheme = valid.find((s) => s.id === activeSchemeId) ?? valid[0];
  return scheme ? scheme.bookmarks.filter(isBookmark) : [];
}

export async function readActiveBookmarks(): Promise<OrbitBookmark[]> {
  const store = await Store.load(TOOLBAR_STORE, { autoSave: false });
  await store.reload();
  return activeBookmarksOf(await store.get("bookmarkSchemeConfig"));
}
