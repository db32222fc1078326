import { whiteboardKitAssetUrls } from "../assets";
import { createKitFontSet, loadFontFace, type KitFontSet } from "./font-set";

let shared: KitFontSet | null = null;

/** The page's one set of the kit's fonts, shared by every editor in it (the document holds the faces). */
export function kitFonts(): KitFontSet {
  const { draw, sansSerif, serif, monospace } = whiteboardKitAssetUrls.fonts;
  shared ??= createKitFontSet({ draw, sans: sansSerif, serif, mono: monospace }, loadFontFace, (message, error) => console.warn(message, error));
  return shared;
}
