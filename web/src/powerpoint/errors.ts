import type { TFunction } from "i18next";

/** The sentence for a presentation error code; codes match exactly, unknown ones read as "UNKNOWN". */
export function powerpointErrorText(t: TFunction, code: unknown): string {
  const fallback = t("powerpoint.errors.UNKNOWN");
  const text = typeof code === "string" ? code : code instanceof Error ? code.message : String(code);
  // Keys with dots or other separators would walk into other parts of the text tree.
  if (!/^[A-Z][A-Z0-9_]*$/.test(text)) return fallback;
  return t(`powerpoint.errors.${text}`, { defaultValue: fallback });
}
