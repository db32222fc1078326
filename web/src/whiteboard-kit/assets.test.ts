import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { languages, whiteboardKitLanguage } from "../i18n/languages";
import { whiteboardKitAssetUrls, whiteboardKitFiles } from "./assets";

const copied = join(__dirname, "../../node_modules/@tldraw/assets");

function urls(value: unknown): string[] {
  if (typeof value === "string") return [value];
  return Object.values(value as Record<string, unknown>).flatMap(urls);
}

describe("whiteboard kit assets", () => {
  it("are local files of the kit's folders or inline pictures, never the network", () => {
    const all = urls(whiteboardKitAssetUrls);
    expect(all.length).toBeGreaterThan(50);
    for (const url of all) {
      if (url.startsWith("data:image/")) continue;
      expect(url).toMatch(/^\/tldraw\/(fonts|icons|translations)\//);
      expect(existsSync(join(copied, url.replace(/^\/tldraw\//, "").replace(/#.*$/, ""))), url).toBe(true);
    }
  });

  it("have a translation for every language we hand the kit", () => {
    const translations = whiteboardKitAssetUrls.translations as Record<string, string>;
    for (const code of languages) {
      const locale = whiteboardKitLanguage(code);
      expect(translations[locale], code).toBe(`/tldraw/translations/${locale}.json`);
    }
  });

  it("give every other kit language the English file, so a system language we lack still loads", () => {
    const translations = whiteboardKitAssetUrls.translations as Record<string, string>;
    for (const locale of ["ar", "ru", "zh-tw", "pt-pt", "he"]) expect(translations[locale], locale).toBe("/tldraw/translations/en.json");
  });

  it("copy the four fonts, the icon sprite and only the translations named", () => {
    const files = whiteboardKitFiles();
    expect(files.filter((f) => f.startsWith("fonts/"))).toHaveLength(4);
    expect(files.filter((f) => f.startsWith("icons/"))).toEqual(["icons/icon/0_merged.svg"]);
    expect(files.filter((f) => f.startsWith("translations/")).sort()).toEqual(
      [...new Set(["en", ...languages.map(whiteboardKitLanguage)])].map((l) => `translations/${l}.json`).sort(),
    );
    expect(files.every((f) => existsSync(join(copied, f))), files.join(" ")).toBe(true);
  });
});
