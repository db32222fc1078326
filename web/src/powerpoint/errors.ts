import type { TFunction } from "i18next";

/** The sentence for a presentation error code; codes match exactly, unknown ones read as "UNKNOWN". */
export function powerpointErrorText(t: TFunction, code: unknown): string {
  const fallback = t("powerpoint.errors.UNKNOWN");
  const text = typeof code === "string" ? code : code instanceof Error ? code.message : String(code);
  // Keys with dots or other separators would walk into other parts of the text tree.
  if (!/^[A-Z][A-Z0-9_]*$/.test(text)) return fallback;
  return t(`powerpoint.errors.${text}`, { defaultValue: fallback });
}

/**
 * The sentence for a "powerpoint-storage-error" report, or null when the report clears it. A
 * failed save comes as { kind: "save", reason } and names the store's reason.
 */
export function storageErrorText(t: TFunction, payload: unknown): string | null {
  if (payload === undefined || payload === null || payload === "") return null;
  if (payload === "load") return t("powerpoint.loadError");
  if (payload === "reset") return t("powerpoint.resetError");
  const reason = typeof payload === "object" && typeof (payload as { reason?: unknown }).reason === "string" ? (payload as { reason: string }).reason : "";
  if (!reason) return t("powerpoint.saveError");
  return t("powerpoint.slideSaveError", { reason: reasonText(t, reason) });
}

/**
 * A store's reason for a refused save: a code of ours with a sentence reads as that sentence;
 * anything else, the system's own text included, stands as it is.
 */
export function reasonText(t: TFunction, reason: string): string {
  return /^[A-Z][A-Z0-9_]*$/.test(reason) ? t(`powerpoint.errors.${reason}`, { defaultValue: reason }) : reason;
}
