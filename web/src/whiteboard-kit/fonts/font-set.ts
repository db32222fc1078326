import type { KitFont } from "./needed";

/** The family each font is known by to the kit's styles. */
export const FONT_FAMILIES: Readonly<Record<KitFont, string>> = {
  draw: "tldraw_draw",
  sans: "tldraw_sans",
  serif: "tldraw_serif",
  mono: "tldraw_mono",
};

/** Loads one font file and puts it in the document under the family; rejects when it cannot. */
export type FaceLoader = (family: string, url: string) => Promise<void>;

export type KitFontSet = {
  /** Starts the font's one load; true once it is in the document, false when it failed. */
  request(font: KitFont): Promise<boolean>;
  isLoaded(font: KitFont): boolean;
  /** Hears each font the moment it is in the document; returns the unsubscribe. */
  onArrive(listener: (font: KitFont) => void): () => void;
};

/**
 * The fonts of one document, each fetched at most once and only when asked for. A font that fails
 * is warned of once and never asked again: its text keeps the fallback it was measured in.
 */
export function createKitFontSet(urls: Readonly<Record<KitFont, string>>, loadFace: FaceLoader, warn: (message: string, error: unknown) => void): KitFontSet {
  const loads = new Map<KitFont, Promise<boolean>>();
  const loaded = new Set<KitFont>();
  const listeners = new Set<(font: KitFont) => void>();
  return {
    request(font) {
      let load = loads.get(font);
      if (!load) {
        load = loadFace(FONT_FAMILIES[font], urls[font]).then(
          () => {
            loaded.add(font);
            for (const listener of [...listeners]) listener(font);
            return true;
          },
          (error: unknown) => {
            warn(`The drawing font "${font}" did not load (${urls[font]}); its text keeps the fallback font.`, error);
            return false;
          },
        );
        loads.set(font, load);
      }
      return load;
    },
    isLoaded: (font) => loaded.has(font),
    onArrive(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/**
 * The browser's way: the face is added to the document only once loaded, so text never waits
 * invisible for it and is measured in the fallback until then. The two fields are what the kit's
 * image export reads to embed a font.
 */
export async function loadFontFace(family: string, url: string): Promise<void> {
  const face = new FontFace(family, `url(${url})`, { weight: "500", style: "normal" });
  await face.load();
  document.fonts.add(face);
  Object.assign(face, {
    $$_url: url,
    $$_fontface: `@font-face { font-family: ${family}; font-weight: 500; font-style: normal; src: url("${url}") format("woff2") }`,
  });
}
