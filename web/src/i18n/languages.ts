import de from "./locales/de";
import en from "./locales/en";
import es from "./locales/es";
import fr from "./locales/fr";
import id from "./locales/id";
import it from "./locales/it";
import ja from "./locales/ja";
import ko from "./locales/ko";
import pt from "./locales/pt";
import zh from "./locales/zh";
import { languages, type Language } from "./codes";
import { groupPartialKeys, groupTexts } from "./groups";

export { DEFAULT_LANGUAGE, languages, whiteboardKitLanguage, type Language } from "./codes";

// Every language shows the language names in their own script.
const languageNames = Object.fromEntries(
  languages.map((code) => [`settings.basic.language.${code}`, zh[`settings.basic.language.${code}`]]),
) as Record<string, string>;

export type FlatTexts = Readonly<Record<string, string>>;

/** Texts by language as dotted keys. zh and en carry every key; the others a part of them. */
export const flatTexts: Record<Language, FlatTexts> = {
  zh: { ...zh, ...groupTexts("zh") },
  en: { ...en, ...groupTexts("en") },
  es: { ...es, ...languageNames, ...groupTexts("es") },
  pt: { ...pt, ...languageNames, ...groupTexts("pt") },
  fr: { ...fr, ...languageNames, ...groupTexts("fr") },
  de: { ...de, ...languageNames, ...groupTexts("de") },
  id: { ...id, ...languageNames, ...groupTexts("id") },
  it: { ...it, ...languageNames, ...groupTexts("it") },
  ko: { ...ko, ...languageNames, ...groupTexts("ko") },
  ja: { ...ja, ...languageNames, ...groupTexts("ja") },
};

/**
 * Keys the eight partial languages leave to the Chinese fallback: the presentation and quick-draw
 * groups, and the newer texts of some groups.
 */
const notInPartialLanguages: readonly string[] = [
  "powerpoint.",
  "quickDraw.",
  "settings.features.powerpoint",
  "settings.hotkey.hotkeys.quickDraw",
  "update.downloadingIndeterminate",
  "update.preparing",
  "update.restarting",
  "update.retry",
  "update.checkFailed",
  "update.downloadFailed",
  "update.prepareFailed",
  "update.installFailed",
  "update.restartFailed",
  "update.cancel",
  "update.cancelled",
  "update.reason.",
];

/** The keys a partial language holds: the older groups less the list above, and what the groups' rows declare. */
export function partialLanguageKeys(): Set<string> {
  const keys = Object.keys(en).filter(
    (key) => !notInPartialLanguages.some((p) => (p.endsWith(".") ? key.startsWith(p) : key === p)),
  );
  return new Set([...keys, ...groupPartialKeys()]);
}

/** Dotted keys to the nested objects the translation framework looks up. */
export function nest(flat: FlatTexts): Record<string, unknown> {
  const root: Record<string, unknown> = {};
  for (const [key, text] of Object.entries(flat)) {
    const parts = key.split(".");
    let node = root;
    for (const part of parts.slice(0, -1)) {
      const next = node[part];
      if (typeof next === "string") throw new Error(`text key ${key} is below another text`);
      node = (next as Record<string, unknown>) ?? (node[part] = {});
    }
    node[parts[parts.length - 1]!] = text;
  }
  return root;
}
