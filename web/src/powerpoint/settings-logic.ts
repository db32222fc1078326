import { barSize, effectiveAppearance, isVertical, type Anchor, type NavigationPreferences } from "./navigation";

export type PresentationSwitches = { support: boolean; supportWps: boolean; autoAnnotate: boolean; autoSaveInk: boolean; autoScreenshot: boolean };
export type SwitchName = "autoEntry" | "supportWps" | "autoAnnotate" | "autoSaveInk" | "autoScreenshot";

/**
 * What one switch writes: the integration switch carries WPS support with it, and WPS support
 * needs the integration, so turning it on turns that on too.
 */
export function switchChange(name: SwitchName, on: boolean): Partial<PresentationSwitches> {
  switch (name) {
    case "autoEntry":
      return { support: on, supportWps: on };
    case "supportWps":
      return on ? { supportWps: true, support: true } : { supportWps: false };
    default:
      return { [name]: on };
  }
}

export const PREVIEW_AREA = { width: 620, height: 250 } as const;
const DISABLED_BOX = { width: 78, height: 34 } as const;
const EDGE = 12;
const OFFSET_FACTOR = 0.15;

export type PreviewBar = { left: number; top: number; factor: number; width: number; height: number; opacity: number; enabled: boolean };

/** Where the preview draws a position's bar in the measured area, and at what size. */
export function previewBar(prefs: NavigationPreferences, anchor: Anchor, area: { width: number; height: number }): PreviewBar {
  const position = prefs.positions[anchor];
  const look = effectiveAppearance(prefs, anchor);
  const enabled = position.enabled;
  const natural = enabled ? barSize(anchor, look.showPageNumber) : DISABLED_BOX;
  const factor = look.scale * (enabled ? 0.6 : 1);
  const freeX = Math.max(0, area.width - natural.width * factor - EDGE);
  const freeY = Math.max(0, area.height - natural.height * factor - EDGE);
  const clamp = (v: number, max: number) => Math.min(max, Math.max(0, v));
  const side = isVertical(anchor);
  const shift = position.offset * OFFSET_FACTOR;
  const leftBase = anchor === "left" || anchor === "bottomLeft" ? EDGE : freeX;
  const left = clamp(leftBase + (side ? 0 : shift), freeX);
  const top = side ? clamp((area.height - natural.height * factor) / 2 + shift, freeY) : clamp(freeY, freeY);
  return { left, top, factor, width: natural.width, height: natural.height, opacity: enabled ? look.opacity : 0.45, enabled };
}

export const percent = (value: number) => `${Math.round(value * 100)}%`;
