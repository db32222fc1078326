import { useEffect, useRef } from "react";
import { invoke } from "../../shell/ipc";

export const SKIN_RELEASE_MS = 100;

/**
 * Keeps the skin overlay showing the pointer while `hold` is true (the board draws none): asks
 * once when it starts, and lets go 100 ms after it ends or the page goes, unless it holds again
 * within those 100 ms.
 */
export function useSkinHold(source: string, hold: boolean): void {
  const held = useRef(false);
  const send = (visible: boolean) =>
    invoke("set_skin_temporary_always_visible", { source, visible }).catch((e) => console.error("set_skin_temporary_always_visible failed", e));
  useEffect(() => {
    if (hold) {
      if (!held.current) {
        held.current = true;
        void send(true);
      }
      return;
    }
    if (!held.current) return;
    const timer = setTimeout(() => {
      held.current = false;
      void send(false);
    }, SKIN_RELEASE_MS);
    return () => clearTimeout(timer);
    // The source is a constant of each caller.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hold]);
  useEffect(
    () => () => {
      if (!held.current) return;
      // The page is going: the release still waits its 100 ms.
      setTimeout(() => void send(false), SKIN_RELEASE_MS);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
}
