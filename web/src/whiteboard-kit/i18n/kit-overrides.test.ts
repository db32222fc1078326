import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import kitTexts from "../../i18n/groups/whiteboardKit";
import { kitOverrides, kitTranslations } from "./kit-overrides";

// The kit's own English labels: an override of a key it does not have would never show.
const kitEnglish = JSON.parse(readFileSync(join(__dirname, "../../../node_modules/@tldraw/assets/translations/main.json"), "utf8")) as Record<string, string>;

describe("kit translation overrides", () => {
  const all = kitTranslations();

  it("cover the ten languages under the kit's codes, with the same labels in each", () => {
    expect(Object.keys(all).sort()).toEqual(["de", "en", "es", "fr", "id", "it", "ja", "ko-kr", "pt-br", "zh-cn"]);
    const keys = Object.keys(all.en!).sort();
    expect(keys).toContain("context-menu.reorder");
    expect(keys).toContain("action.export-as-png.short");
    for (const texts of Object.values(all)) expect(Object.keys(texts).sort()).toEqual(keys);
  });

  it("hold every row in all ten languages, Chinese in Chinese, and only keys the kit knows", () => {
    for (const [key, row] of Object.entries(kitTexts.texts)) {
      expect([key, row.length]).toEqual([key, 10]);
      expect([key, /[\u3000-\u9fff]/.test(row[1])]).toEqual([key, true]);
      expect([key, key in kitEnglish]).toEqual([key, true]);
    }
  });

  it.each([
    ["en", "context-menu.reorder", "Layer order"],
    ["zh-cn", "action.duplicate", "创建副本"],
    ["ko-kr", "action.select-all", "모두 선택"],
    ["pt-br", "action.copy-as-svg.short", "Vetor SVG"],
  ])("%s %s is %s", (lang, key, text) => {
    expect(all[lang]![key]).toBe(text);
  });

  it("disables moving to a new page unless asked to keep it", () => {
    const action = { id: "move-to-new-page", label: "x", onSelect: () => "moved" };
    const kept = kitOverrides({ movePages: true }).actions!({} as never, { "move-to-new-page": { ...action } } as never, {} as never);
    const off = kitOverrides().actions!({} as never, { "move-to-new-page": { ...action } } as never, {} as never);
    expect(kept["move-to-new-page"]!.onSelect("menu")).toBe("moved");
    expect((off["move-to-new-page"] as unknown as { disabled: boolean }).disabled).toBe(true);
    expect(off["move-to-new-page"]!.onSelect("menu")).toBeUndefined();
  });
});
