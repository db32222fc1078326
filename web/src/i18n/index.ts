import i18next, { type i18n as I18n } from "i18next";
import { initReactI18next } from "react-i18next";
import { DEFAULT_LANGUAGE, flatTexts, languages, nest } from "./languages";

export function createTranslator(instance: I18n = i18next.createInstance()): I18n {
  const resources = Object.fromEntries(languages.map((code) => [code, { translation: nest(flatTexts[code]) }]));
  void instance.use(initReactI18next).init({
    resources,
    lng: DEFAULT_LANGUAGE,
    fallbackLng: DEFAULT_LANGUAGE,
    // React escapes when it renders.
    interpolation: { escapeValue: false },
    initAsync: false,
    returnNull: false,
  });
  return instance;
}

/** The page's translator, started when the root chunk loads. */
export const i18n = createTranslator(i18next);

/** Follows the language setting; a failed switch keeps the current texts. */
export async function changeLanguage(code: string, instance: I18n = i18n): Promise<void> {
  try {
    await instance.changeLanguage(code);
  } catch (e) {
    console.error("Error changing language:", e);
  }
}
