import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { whiteboardKitLanguage } from "../i18n/languages";
import { whiteboardKitAssetUrls } from "./assets";

const copied = join(__dirname, "../../node_modules/@tldraw/assets");

function urls(value: unknown): string[] {
  if (typeof value === "string") return [value];
  return Object.values(value as Record<string, unknown>).flatMap(urls);
}

describe("whiteboard kit assets", () => {
  it("are all local files of the copied folders", () => {
    const all = urls(whiteboardKitAssetUrls);
    expect(all.length).toBeGreaterThan(50);
    for (const url of all) {
      expect(url).toMatch(/^\/tldraw\/(fonts|icons|translations|embed-icons)\//);
      expect(existsSync(join(copied, url.replace(/^\/tldraw\//, "").replace(/#.*$/, ""))), url).toBe(true);
    }
  });

  it("have a translation for every language we hand the kit", () => {
    const translations = whiteboardKitAssetUrls.translations as Record<string, string>;
    for (const code of ["zh", "en", "es", "pt", "fr", "de", "id", "it", "ko", "ja"]) {
      expect(translations[whiteboardKitLanguage(code)], code).toBeDefined();
    }
  });
});
