import { MAX_SCHEMES, newSchemeId, type Bookmark, type BookmarkScheme, type BookmarkSchemeConfig } from "./records";

// The settings page's edits of the scheme configuration, each answering a new configuration.

const mapScheme = (cfg: BookmarkSchemeConfig, id: string, f: (s: BookmarkScheme) => BookmarkScheme): BookmarkSchemeConfig => ({
  ...cfg,
  schemes: cfg.schemes.map((s) => (s.id === id ? f(s) : s)),
});

/** A new empty scheme at the end, made the active one; refused at the limit. */
export function addScheme(cfg: BookmarkSchemeConfig, name: string, id = newSchemeId()): { cfg: BookmarkSchemeConfig; id: string } | "limit" {
  if (cfg.schemes.length >= MAX_SCHEMES) return "limit";
  return { cfg: { activeSchemeId: id, schemes: [...cfg.schemes, { id, name, bookmarks: [] }] }, id };
}

export const renameScheme = (cfg: BookmarkSchemeConfig, id: string, name: string) => mapScheme(cfg, id, (s) => ({ ...s, name }));

/**
 * Removes a scheme; the first remaining one takes over where it was active or selected. The last
 * scheme is never removed.
 */
export function deleteScheme(cfg: BookmarkSchemeConfig, id: string, selectedId: string): { cfg: BookmarkSchemeConfig; selectedId: string } | "keepOne" {
  if (cfg.schemes.length <= 1) return "keepOne";
  const schemes = cfg.schemes.filter((s) => s.id !== id);
  const first = schemes[0]!.id;
  return {
    cfg: { activeSchemeId: cfg.activeSchemeId === id ? first : cfg.activeSchemeId, schemes },
    selectedId: selectedId === id ? first : selectedId,
  };
}

/** The bookmark replaced in place when its id is there, else appended. */
export const putBookmark = (cfg: BookmarkSchemeConfig, schemeId: string, bookmark: Bookmark) =>
  mapScheme(cfg, schemeId, (s) =>
    s.bookmarks.some((b) => b.id === bookmark.id)
      ? { ...s, bookmarks: s.bookmarks.map((b) => (b.id === bookmark.id ? bookmark : b)) }
      : { ...s, bookmarks: [...s.bookmarks, bookmark] },
  );

export const removeBookmark = (cfg: BookmarkSchemeConfig, schemeId: string, bookmarkId: string) =>
  mapScheme(cfg, schemeId, (s) => ({ ...s, bookmarks: s.bookmarks.filter((b) => b.id !== bookmarkId) }));

/** The dragged bookmark moved to the position of the one it entered; null when nothing moves. */
export function moveBookmark(cfg: BookmarkSchemeConfig, schemeId: string, draggedId: string, overId: string): BookmarkSchemeConfig | null {
  const scheme = cfg.schemes.find((s) => s.id === schemeId);
  if (!scheme || draggedId === overId) return null;
  const from = scheme.bookmarks.findIndex((b) => b.id === draggedId);
  const to = scheme.bookmarks.findIndex((b) => b.id === overId);
  if (from < 0 || to < 0) return null;
  const bookmarks = [...scheme.bookmarks];
  const [moved] = bookmarks.splice(from, 1);
  bookmarks.splice(to, 0, moved!);
  return mapScheme(cfg, schemeId, (s) => ({ ...s, bookmarks }));
}
