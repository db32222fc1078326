/** The partial languages, in the column order of a group's rows. */
export const partialColumns = ["es", "pt", "fr", "de", "id", "it", "ko", "ja"] as const;
export type PartialLanguage = (typeof partialColumns)[number];

type Eight = readonly [string, string, string, string, string, string, string, string];

/**
 * One text: English and Chinese, then the eight partial languages when they hold it.
 * A row of two texts is a key those languages leave to the Chinese fallback.
 */
export type TextRow = readonly [en: string, zh: string] | readonly [en: string, zh: string, ...partial: Eight];

export interface TextGroup {
  /** The group's key prefix, e.g. "toolbar" or "settings.floatingBall". */
  readonly name: string;
  /** Keys relative to the group name. */
  readonly texts: Readonly<Record<string, TextRow>>;
  /** Keys only the partial languages hold. */
  readonly partialOnly?: Readonly<Record<string, Eight>>;
}
