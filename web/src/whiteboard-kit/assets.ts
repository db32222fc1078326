import { getAssetUrls } from "@tldraw/assets/selfHosted";
// With its extension: the build config imports this file, and its loader resolves no bare names.
import { languages, whiteboardKitLanguage } from "../i18n/codes.ts";

/** Where the build puts the kit's files it ships (see `whiteboardKitFiles`). */
export const WHITEBOARD_KIT_BASE = "/tldraw";

const kit = getAssetUrls({ baseUrl: WHITEBOARD_KIT_BASE });

// A transparent pixel: the kit preloads every embed icon at mount, but only its own embed
// dialog shows them and no editor of ours shows the kit's UI, so none is shipped or fetched.
const NO_ICON = "data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==";

// The kit's languages we hand it, and English, which it always reads as its base.
const shippedLocales = new Set(["en", ...languages.map(whiteboardKitLanguage)]);

/**
 * Where the whiteboard kit finds its fonts, icons and translations: our own copies under
 * /tldraw, so the kit never fetches them from the network. Every icon is a fragment of one
 * sprite. The kit starts in the system's language before the editor is told ours, so each
 * language we do not ship reads the English file rather than a missing one.
 * Only the drawing pages import this.
 */
export const whiteboardKitAssetUrls = {
  fonts: kit.fonts,
  icons: kit.icons,
  translations: Object.fromEntries(
    Object.entries(kit.translations as Record<string, string>).map(([locale, url]) => [locale, shippedLocales.has(locale) ? url : kit.translations.en]),
  ),
  embedIcons: Object.fromEntries(Object.keys(kit.embedIcons).map((name) => [name, NO_ICON])),
};

function urls(value: unknown): string[] {
  if (typeof value === "string") return [value];
  return Object.values(value as Record<string, unknown>).flatMap(urls);
}

/** The kit's files the URLs above name, relative to its asset folder: what the build copies. */
export function whiteboardKitFiles(): string[] {
  const prefix = `${WHITEBOARD_KIT_BASE}/`;
  const files = urls(whiteboardKitAssetUrls)
    .filter((url) => url.startsWith(prefix))
    .map((url) => url.slice(prefix.length).replace(/#.*$/, ""));
  return [...new Set(files)].sort();
}
