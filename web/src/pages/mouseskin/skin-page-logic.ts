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

/** The click point is kept as fractions of the 320 px box it is set in. */
export const CLICK_POINT_BOX = 320;
export const DEFAULT_CLICK_POINT = { x: 0.1, y: 0.1 };
