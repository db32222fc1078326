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

/** Whether two views show the same: the page renders again only when one of these moved. */
export function sameView(a: CountdownView, b: CountdownView): boolean {
  if (a.status !== b.status || a.remainingSeconds !== b.remainingSeconds) return false;
  const [x, y] = [a.state, b.state];
  return x.time === y.time && x.status === y.status && x.floatingVisible === y.floatingVisible && x.remainingMs === y.remainingMs && x.startedAt === y.startedAt && x.endAt === y.endAt;
}

export function useCountdown(): CountdownView {
  const [view, setView] = useState(() => derive(readState()));
  // The clock reads four times a second; a tick that shows the same second keeps the old view, so
  // React renders nothing.
  useEffect(() => watchCountdown((next) => setView((shown) => (sameView(shown, next) ? shown : next))), []);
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
