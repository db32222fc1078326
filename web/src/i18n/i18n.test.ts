import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { createTranslator } from ".";
import { textGroups } from "./groups";
import en from "./locales/en";
import zh from "./locales/zh";
import { flatTexts, languages, partialLanguageKeys, whiteboardKitLanguage } from "./languages";

const t = createTranslator();

describe("translate", () => {
  it.each([
    ["zh", "common.gotIt", {}, "知道了"],
    ["en", "settings.about.currentVersion", { version: "2.5.5" }, "Current Version: 2.5.5"],
    ["ja", "update.newVersion", { version: "3.0.0" }, "新しいバージョン: 3.0.0"],
    // Texts the partial languages lack show in Chinese.
    ["es", "update.retry", {}, "重试"],
    ["es", "settings.features.powerpoint", {}, "PPT 标注"],
    ["xx", "common.save", {}, "保存"],
    ["es", "powerpoint.errors.BUSY", {}, "演示程序正忙，请稍后再试"],
    ["en", "powerpoint.page", { current: 2, total: 9 }, "Slide 2 of 9"],
    ["en", "settings.basic.onboarding.title", { defaultValue: "新手引导" }, "新手引导"],
    ["en", "no.such.key", {}, "no.such.key"],
    ["ko", "spotlight.areaSize", {}, "범위 크기"],
    ["de", "spotlight.shape.title", {}, "形状"],
    ["en", "quickDraw.invalid", { max: 9999 }, "Enter a whole number from 1 to 9999"],
    ["en", "update.downloading", { progress: "<b>5</b>" }, "Downloading <b>5</b>%"],
  ])("%s %s", async (lng, key, values, expected) => {
    await t.changeLanguage(lng);
    expect(t.t(key, values)).toBe(expected);
  });

  it("maps our languages to the whiteboard kit's", () => {
    expect(languages.map(whiteboardKitLanguage)).toEqual(["zh-cn", "en", "es", "pt-br", "fr", "de", "id", "it", "ko-kr", "ja"]);
    expect(whiteboardKitLanguage("ru")).toBe("en");
  });
});

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "locales" ? [] : sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("resources", () => {
  const zhKeys = Object.keys(flatTexts.zh).sort();

  it("Chinese and English hold the same keys", () => {
    expect(Object.keys(flatTexts.en).sort()).toEqual(zhKeys);
  });

  it("every key the code names exists in Chinese and English", () => {
    const used = new Set<string>();
    const pattern = /\b(?:t\(|titleKey=)["'`]([\w.]+)["'`]/g;
    for (const file of sourceFiles(join(__dirname, ".."))) {
      for (const m of readFileSync(file, "utf8").matchAll(pattern)) used.add(m[1]!);
    }
    expect(used.size).toBeGreaterThan(10);
    // The tutorial card's keys are in no table: the page names them with Chinese defaults, shown in every language.
    const defaultedOnly = new Set(["settings.basic.onboarding.title", "settings.basic.onboarding.description", "settings.basic.onboarding.open"]);
    const missing = [...used].filter((k) => !defaultedOnly.has(k) && (!(k in flatTexts.zh) || !(k in flatTexts.en)));
    expect(missing).toEqual([]);
    for (const k of defaultedOnly) for (const lng of languages) expect(flatTexts[lng][k]).toBeUndefined();
  });

  it.each(languages.filter((l) => l !== "zh" && l !== "en"))("%s holds only its assigned keys, in its own words", (lng) => {
    const assigned = partialLanguageKeys();
    const texts = flatTexts[lng];
    expect(Object.keys(texts).sort()).toEqual([...assigned].sort());
    // Language names and a few loan words aside, a real translation differs from the English text.
    const own = Object.keys(texts).filter((k) => !k.startsWith("settings.basic.language."));
    const same = own.filter((k) => texts[k] === flatTexts.en[k]);
    expect(same.length / own.length).toBeLessThan(0.15);
  });
});

// Keys per group in Chinese and English, and in each partial language.
const groupSizes: Record<string, [all: number, partial: number]> = {
  "settings.basic": [24, 24],
  "settings.skin": [1, 1],
  "settings.features": [8, 7],
  "settings.mouseskin": [107, 38],
  "settings.floatingBall": [85, 65],
  "settings.hotkey": [52, 51],
  "settings.about": [6, 6],
  common: [12, 12],
  toolbar: [86, 51],
  cursor: [32, 30],
  canvas: [31, 27],
  countdown: [20, 19],
  screenshot: [10, 6],
  magnifier: [10, 6],
  whiteboard: [32, 31],
  spotlight: [9, 5],
  update: [22, 6],
  powerpoint: [95, 0],
  quickDraw: [13, 0],
};

describe("groups", () => {
  const inGroup = (keys: string[], group: string) => keys.filter((k) => k === group || k.startsWith(`${group}.`)).length;

  it.each(Object.entries(groupSizes))("%s holds its share of keys", (group, [all, partial]) => {
    expect(inGroup(Object.keys(flatTexts.zh), group)).toBe(all);
    expect(inGroup(Object.keys(flatTexts.en), group)).toBe(all);
    for (const lng of languages.filter((l) => l !== "zh" && l !== "en")) {
      expect([lng, inGroup(Object.keys(flatTexts[lng]), group)]).toEqual([lng, partial]);
    }
  });

  it("the groups cover every key: 655 in Chinese and English, 385 in each partial language", () => {
    const groupOf = (key: string) => Object.keys(groupSizes).filter((g) => key === g || key.startsWith(`${g}.`));
    for (const lng of languages) {
      const keys = Object.keys(flatTexts[lng]);
      expect([lng, keys.filter((k) => groupOf(k).length !== 1)]).toEqual([lng, []]);
      expect([lng, keys.length]).toEqual([lng, lng === "zh" || lng === "en" ? 655 : 385]);
    }
  });

  it("the countdown's save switch is only in the partial languages", () => {
    expect("countdown.autoSave" in flatTexts.en || "countdown.autoSave" in flatTexts.zh).toBe(false);
    expect(flatTexts.fr["countdown.autoSave"]).toBe("Enregistrement automatique");
  });

  it("a group file names no key the older files hold, and every Chinese text is Chinese", () => {
    for (const group of textGroups) {
      for (const [key, row] of Object.entries(group.texts)) {
        const full = `${group.name}.${key}`;
        expect([full, full in en || full in zh]).toEqual([full, false]);
        expect([full, /[\u3000-\u9fff]/.test(row[1])]).toEqual([full, true]);
      }
    }
  });
});
