import { useEffect, useRef, useState } from "react";
import { complete, derive, readState, soundDue, subscribe, type CountdownView } from "./state";

export const TICK_MS = 250;

/**
 * Follows the record: re-reads it on every change and, while a run is on, every 250 ms. The
 * window that first sees a run past its end writes "ended"; the others learn it through the
 * subscription. Returns the stop.
 */
export function watchCountdown(onView: (view: CountdownView) => void): () => void {
  let timer: ReturnType<typeof setInterval> | null = null;
  const refresh = () => {
    const view = derive(readState());
    if (view.status === "ended" && view.state.status === "started") {
      complete(); // announces the ended record, which calls refresh again
      return;
    }
    onView(view);
    if (view.status === "started" && timer === null) timer = setInterval(refresh, TICK_MS);
    if (view.status !== "started" && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };
  const unsubscribe = subscribe(refresh);
  refresh();
  return () => {
    unsubscribe();
    if (timer !== null) clearInterval(timer);
  };
}

export function useCountdown(): CountdownView {
  const [view, setView] = useState(() => derive(readState()));
  useEffect(() => watchCountdown(setView), []);
  return view;
}

/** Plays the sound when the rule says so; a refused play (no audio device, autoplay) is ignored. */
export function useCountdownSound(view: CountdownView, audioOn: boolean, play: () => Promise<void> | void): void {
  const previous = useRef<number | null>(null);
  useEffect(() => {
    if (soundDue(previous.current, view, audioOn)) {
      try {
        Promise.resolve(play()).catch(() => {});
      } catch {
        // ignored: the timer goes on without its sound
      }
    }
    previous.current = view.status === "started" ? view.remainingSeconds : null;
  }, [view.remainingSeconds, view.status, audioOn]);
}
