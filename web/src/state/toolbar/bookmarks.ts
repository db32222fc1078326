import { activeScheme, normalise, readConfig, type Bookmark } from "../../pages/bookmarks/records";

// The bookmarks the orbit shows: the active scheme's of the configuration read fresh from
// toolbar.json, with older records and repairs handled by the bookmark records' reader.

export type OrbitBookmark = Bookmark;

/** The active scheme's bookmarks (the first scheme's when the active id is unknown) of a stored configuration. */
export function activeBookmarksOf(config: unknown): OrbitBookmark[] {
  return activeScheme(normalise(config))?.bookmarks ?? [];
}

export async function readActiveBookmarks(): Promise<OrbitBookmark[]> {
  return activeScheme(await readConfig())?.bookmarks ?? [];
}
