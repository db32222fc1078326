import { cartesianSvg, characterGridSvg, pinyinLinesSvg, pinyinRowSvg, svgDataUrl } from "./patterns";

// The board's backgrounds: four solid colours and the patterns, each as the style record the
// board, the title bar and the saved pictures take their colour and image from.

export type BackgroundStyle = {
  backgroundColor: string;
  /** "none", an SVG data URL or a CSS gradient. */
  backgroundImage: string;
  backgroundSize: string;
  backgroundPosition: "center";
  backgroundRepeat: "no-repeat";
  boxShadow?: string;
};

export const DEFAULT_BACKGROUND = "solid_white";

type Entry = { colour: string; art?: () => string; size?: string; image?: string; boxShadow?: string };

const CATALOGUE: Record<string, Entry> = {
  solid_black: { colour: "#000000" },
  solid_white: { colour: "#ffffff" },
  solid_grey: { colour: "#d0d0d0" },
  solid_dark_green: { colour: "#1b4d3e" },
  pattern_tianzige_4x8: { colour: "#ffffff", art: () => characterGridSvg(8, 4), size: "100% 100%" },
  pattern_tianzige_2x5: { colour: "#ffffff", art: () => characterGridSvg(5, 2), size: "100% 100%" },
  pattern_pinyin_tianzige_single: { colour: "#ffffff", art: pinyinRowSvg, size: "100% 100%" },
  pattern_pinyin_three_lines: { colour: "#ffffff", art: pinyinLinesSvg, size: "100% 100%" },
  pattern_cartesian_single: { colour: "#ffffff", art: () => cartesianSvg(1), size: "72% auto" },
  pattern_cartesian_double: { colour: "#ffffff", art: () => cartesianSvg(2), size: "86% auto" },
  pattern_blackboard: {
    colour: "#1a3d2e",
    image: "linear-gradient(180deg, #4a3220 0px, #4a3220 10px, #1a3d2e 10px)",
    size: "100% 100%",
    boxShadow: "inset 0 0 0 8px #5c3d1e",
  },
};

/** What the picker offers, in its order (the blackboard is not offered). */
export const PICKER_BACKGROUNDS = Object.keys(CATALOGUE).filter((id) => id !== "pattern_blackboard");

export const isKnownBackground = (id: unknown): id is string => typeof id === "string" && Object.prototype.hasOwnProperty.call(CATALOGUE, id);

/** Every id but the four solid colours is a pattern (an unknown id reads as solid white). */
export const isPatternBackground = (id: string) => isKnownBackground(id) && !id.startsWith("solid_");

const cache = new Map<string, BackgroundStyle>();

export function backgroundStyle(id: string): BackgroundStyle {
  const key = isKnownBackground(id) ? id : DEFAULT_BACKGROUND;
  const hit = cache.get(key);
  if (hit) return hit;
  const e = CATALOGUE[key]!;
  const style: BackgroundStyle = {
    backgroundColor: e.colour,
    backgroundImage: e.art ? `url("${svgDataUrl(e.art())}")` : (e.image ?? "none"),
    backgroundSize: e.size ?? "auto",
    backgroundPosition: "center",
    backgroundRepeat: "no-repeat",
    ...(e.boxShadow ? { boxShadow: e.boxShadow } : {}),
  };
  cache.set(key, style);
  return style;
}

/** The data URL inside a style's image, when it is one (saved pictures draw only those). */
export function backgroundDataUrl(style: BackgroundStyle): string | null {
  const m = /^url\("(data:[^"]*)"\)$/.exec(style.backgroundImage);
  return m ? m[1]! : null;
}
