import { Store } from "../../shell/store";
import { TOOLBAR_STORE } from "../../state/toolbar/toolbar-store";

// Quick bookmarks and their schemes as toolbar.json keeps them. Whatever the file holds, reading
// never fails: malformed entries are dropped and an unusable record reads as the default scheme.

export type BookmarkType = "website" | "local" | "function";

export type Bookmark = {
  id: string;
  type: BookmarkType;
  value: string;
  title: string;
  iconStyle: string;
  icon?: string;
};

export type BookmarkScheme = { id: string; name: string; bookmarks: Bookmark[] };
export type BookmarkSchemeConfig = { activeSchemeId: string; schemes: BookmarkScheme[] };

export const CONFIG_KEY = "bookmarkSchemeConfig";
/** The flat list of an earlier version: read, never written. */
export const LEGACY_KEY = "bookmarks";
export const DEFAULT_SCHEME_ID = "scheme_default";
/** The same in every language. */
export const DEFAULT_SCHEME_NAME = "方案1";
export const MAX_SCHEMES = 5;
export const MAX_TITLE = 16;

export const BUILTIN_ICON_STYLES = ["book", "tip", "favorite", "calendar", "planet", "tag", "system", "video", "link", "music"] as const;
export type BuiltinIconStyle = (typeof BUILTIN_ICON_STYLES)[number];

/** Chinese and English label of each built-in icon. */
export const BUILTIN_ICON_LABELS: Record<BuiltinIconStyle, { zh: string; en: string }> = {
  book: { zh: "书", en: "Book" },
  tip: { zh: "提示", en: "Tip" },
  favorite: { zh: "收藏", en: "Favorite" },
  calendar: { zh: "日历", en: "Calendar" },
  planet: { zh: "星球", en: "Planet" },
  tag: { zh: "标签", en: "Tag" },
  system: { zh: "系统", en: "System" },
  video: { zh: "视频", en: "Video" },
  link: { zh: "链接", en: "Link" },
  music: { zh: "音乐", en: "Music" },
};

export const isBuiltinIconStyle = (style: unknown): style is BuiltinIconStyle =>
  typeof style === "string" && (BUILTIN_ICON_STYLES as readonly string[]).includes(style);

const TYPES: readonly string[] = ["website", "local", "function"];

export const defaultConfig = (bookmarks: Bookmark[] = []): BookmarkSchemeConfig => ({
  activeSchemeId: DEFAULT_SCHEME_ID,
  schemes: [{ id: DEFAULT_SCHEME_ID, name: DEFAULT_SCHEME_NAME, bookmarks }],
});

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** The bookmark with exactly its own fields, or null when it is not one. */
export function validate(value: unknown): Bookmark | null {
  if (!isRecord(value)) return null;
  const { id, type, value: target, title, iconStyle, icon } = value;
  if (typeof id !== "string" || typeof target !== "string" || typeof title !== "string") return null;
  if (typeof type !== "string" || !TYPES.includes(type)) return null;
  if (iconStyle !== "auto" && !isBuiltinIconStyle(iconStyle)) return null;
  if (icon !== undefined && typeof icon !== "string") return null;
  const out: Bookmark = { id, type: type as BookmarkType, value: target, title, iconStyle };
  if (icon !== undefined) out.icon = icon;
  return out;
}

export const validList = (value: unknown): Bookmark[] =>
  Array.isArray(value) ? value.map(validate).filter((b): b is Bookmark => b !== null) : [];

export function normalise(value: unknown): BookmarkSchemeConfig {
  if (Array.isArray(value)) return defaultConfig(validList(value));
  if (!isRecord(value)) return defaultConfig();
  const top = validList(value.bookmarks);
  const schemes: BookmarkScheme[] = Array.isArray(value.schemes)
    ? value.schemes
        .filter((s): s is Record<string, unknown> => isRecord(s) && typeof s.id === "string" && typeof s.name === "string")
        .map((s) => ({ id: s.id as string, name: s.name as string, bookmarks: validList(s.bookmarks) }))
    : [];
  const anyBookmark = schemes.some((s) => s.bookmarks.length > 0);
  if (schemes.length === 0 || (!anyBookmark && top.length > 0)) return defaultConfig(top);
  const active = value.activeSchemeId;
  return {
    activeSchemeId: typeof active === "string" && schemes.some((s) => s.id === active) ? active : schemes[0]!.id,
    schemes,
  };
}

/** The configuration from the file as it is on disk now. */
export async function readConfig(): Promise<BookmarkSchemeConfig> {
  const store = await Store.load(TOOLBAR_STORE, { autoSave: false });
  await store.reload();
  return configFrom(await store.get(CONFIG_KEY), await store.get(LEGACY_KEY));
}

/** What readConfig makes of the two keys' values (undefined: the key is missing). */
export function configFrom(stored: unknown, legacyValue: unknown): BookmarkSchemeConfig {
  const legacy = validList(legacyValue);
  if (stored === undefined) return defaultConfig(legacy);
  const cfg = normalise(stored);
  if (legacy.length > 0 && !cfg.schemes.some((s) => s.bookmarks.length > 0)) return defaultConfig(legacy);
  return cfg;
}

export async function writeConfig(cfg: BookmarkSchemeConfig): Promise<void> {
  const store = await Store.load(TOOLBAR_STORE, { autoSave: false });
  await store.set(CONFIG_KEY, normalise(cfg));
  await store.save();
}

/** The scheme the orbit shows: the active one, else the first; none without schemes. */
export function activeScheme(cfg: BookmarkSchemeConfig): BookmarkScheme | undefined {
  return cfg.schemes.find((s) => s.id === cfg.activeSchemeId) ?? cfg.schemes[0];
}

/** The configuration with an activeSchemeId that names one of its schemes. */
export function withValidActive(cfg: BookmarkSchemeConfig): BookmarkSchemeConfig {
  if (cfg.schemes.some((s) => s.id === cfg.activeSchemeId) || cfg.schemes.length === 0) return cfg;
  return { ...cfg, activeSchemeId: cfg.schemes[0]!.id };
}

// Ids and names --------------------------------------------------------------------------------

const randomPart = () => Math.random().toString(36).slice(2, 8);

export const newBookmarkId = (now = Date.now()) => `bookmark_${now}_${randomPart()}`;
export const newSchemeId = (now = Date.now()) => `scheme_${now}_${randomPart()}`;

/** Trimmed and cut to the 16 characters a title or scheme name may hold (code points, not halves). */
export const cutText = (text: string) => [...text.trim()].slice(0, MAX_TITLE).join("");

/** The next free default scheme name: "方案n" in Chinese, "Scheme n" otherwise. */
export function nextSchemeName(names: readonly string[], chinese: boolean): string {
  const pattern = chinese ? /^方案(\d+)$/ : /^scheme (\d+)$/i;
  const used = new Set<number>();
  for (const name of names) {
    const m = pattern.exec(name);
    if (m) used.add(Number(m[1]));
  }
  let n = 1;
  while (used.has(n)) n++;
  return chinese ? `方案${n}` : `Scheme ${n}`;
}

// Addresses and fallback texts ---------------------------------------------------------------------

const TRAILING_PUNCTUATION = /[，。；、！!？?]+$/u;
const HAS_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

/** What a typed website address is saved as. */
export function normaliseAddress(input: string): string {
  const text = input.trim().replace(TRAILING_PUNCTUATION, "");
  if (text === "") return "";
  return HAS_SCHEME.test(text) ? text : `https://${text}`;
}

const firstUpper = (text: string, fallback: string) => {
  const c = [...text.trim()][0];
  return c ? c.toUpperCase() : fallback;
};

/** The text drawn where a bookmark has no image. `functionLabel` is the default label of a known function. */
export function fallbackText(bookmark: Pick<Bookmark, "type" | "value" | "title">, functionLabel?: string): string {
  if (bookmark.type === "function") {
    const letters = [...(functionLabel ?? "")].slice(0, 2).join("");
    return letters ? letters.toUpperCase() : "FN";
  }
  if (bookmark.type === "local") {
    const segments = bookmark.value.split(/[\\/]/).filter((s) => s !== "");
    const name = segments.length > 0 ? segments[segments.length - 1]! : bookmark.title;
    const dot = name.lastIndexOf(".");
    const ext = dot >= 0 ? name.slice(dot + 1) : "";
    return ext ? [...ext].slice(0, 2).join("").toUpperCase() : "APP";
  }
  try {
    const host = new URL(bookmark.value).hostname.replace(/^www\./i, "");
    return firstUpper(host, "W");
  } catch {
    return firstUpper(bookmark.title, "W");
  }
}

/** The last segment of a picked path: the title a local bookmark gets when it has none. */
export const lastSegment = (path: string) => path.split(/[\\/]/).filter((s) => s !== "").pop() ?? "";
