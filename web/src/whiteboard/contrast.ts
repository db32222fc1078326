// Text and icon colours that read on a background colour.

export type ContrastPair = { foreground: string; muted: string };

export const DARK_TEXT: ContrastPair = { foreground: "#1a1a1a", muted: "rgba(0,0,0,0.65)" };
export const LIGHT_TEXT: ContrastPair = { foreground: "#ffffff", muted: "rgba(255,255,255,0.85)" };
export const LIGHT_BACKGROUND_LUMINANCE = 165;

function rgb(colour: string): [number, number, number] | null {
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(colour);
  if (short) return [1, 2, 3].map((i) => parseInt(short[i]! + short[i]!, 16)) as [number, number, number];
  const long = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (long) return [1, 2, 3].map((i) => parseInt(long[i]!, 16)) as [number, number, number];
  return null;
}

/** Dark text on light colours (luminance above 165 of 255), light text on dark; an unreadable colour gets dark text. */
export function contrastPair(background: string): ContrastPair {
  const c = rgb(background.trim());
  if (!c) return DARK_TEXT;
  const luminance = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  return luminance > LIGHT_BACKGROUND_LUMINANCE ? DARK_TEXT : LIGHT_TEXT;
}
