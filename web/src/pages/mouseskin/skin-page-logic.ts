import { BUILTIN_SKINS } from "../../shell/builtin-skins";
import type { NativePack } from "../../shell/skin-store";

/** User packs first as received, then built-in packs at their overlay skin's place, unmatched built-ins last. */
export function sortNativePacks(packs: readonly NativePack[]): NativePack[] {
  const key = (p: NativePack) => {
    if (!p.builtin) return -1;
    const at = BUILTIN_SKINS.findIndex((s) => s.name === p.name);
    return at < 0 ? BUILTIN_SKINS.length : at;
  };
  // Array.prototype.sort is stable.
  return [...packs].sort((a, b) => key(a) - key(b));
}

export const NATIVE_BUSY = "A Windows cursor change is already in progress";

/** Windows cursor changes run one at a time; a second one is refused at once. */
export function createNativeGuard(onBusyChange: (busy: boolean) => void) {
  let running = false;
  return {
    get running() {
      return running;
    },
    async run<T>(operation: () => Promise<T>): Promise<T> {
      if (running) throw new Error(NATIVE_BUSY);
      running = true;
      onBusyChange(true);
      try {
        return await operation();
      } finally {
        running = false;
        onBusyChange(false);
      }
    },
  };
}

/** The click point is set in a 320 px box, and kept as fractions of the image shown in it. */
export const CLICK_POINT_BOX = 320;
export const DEFAULT_CLICK_POINT = { x: 0.1, y: 0.1 };

/** The side of a square image in the click-point box: scaled down to fit, never up. */
export const shownImageSide = (natural: number) => (natural > 0 ? Math.min(CLICK_POINT_BOX, natural) : CLICK_POINT_BOX);

/** A place in the box (px from its top-left corner) as fractions of the image shown there, clamped to the image. */
export const pointOnImage = (x: number, y: number, shown: number) => {
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  return { x: clamp(x / shown), y: clamp(y / shown) };
};
