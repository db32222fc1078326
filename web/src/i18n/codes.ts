// The language codes and the whiteboard kit's names for them, without any texts: the build's
// config reads these too, and imports nothing beyond them.

/** The UI languages, in the order of the language choice list. */
export const languages = ["zh", "en", "es", "pt", "fr", "de", "id", "it", "ko", "ja"] as const;
export type Language = (typeof languages)[number];

export const DEFAULT_LANGUAGE: Language = "zh";

const whiteboardKitLanguages: Record<string, string> = {
  en: "en",
  zh: "zh-cn",
  es: "es",
  pt: "pt-br",
  fr: "fr",
  de: "de",
  id: "id",
  it: "it",
  ko: "ko-kr",
  ja: "ja",
};

/** The whiteboard kit's language for one of ours; anything else is English. */
export function whiteboardKitLanguage(code: string): string {
  return Object.prototype.hasOwnProperty.call(whiteboardKitLanguages, code) ? whiteboardKitLanguages[code]! : "en";
}
