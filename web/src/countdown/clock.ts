import { useEffect, useRef, useState } from "react";
import { complete, derive, readState, soundDue, subscribe, type CountdownView } from "./state";

export const TICK_MS = 250;

/**
 * The wait until the next tick of a run with `remainingMs` left: ticks fall on the quarter
 * seconds counted back from the run's end, the same instants in every window, so the windows
 * change their second together instead of up to a whole tick apart. Between 1 and 250 ms.
 */
export function nextTickIn(remainingMs: number): number {
  return Math.max(0, Math.ceil(remainingMs) - 1) % TICK_MS + 1;
}

/**
 * Follows the record: re-reads it on every change and, while a run is on, four times a second.
 * The window that first sees a run past its end writes "ended"; the others learn it through the
 * subscription. Returns the stop.
 */
export function watchCountdown(onView: (view: CountdownView) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const tick = () => {
    timer = null;
    refresh();
  };
  const refresh = () => {
    const view = derive(readState());
    if (view.status === "ended" && view.state.status === "started") {
      complete(); // announces the ended record, which calls refresh again
      return;
    }
    onView(view);
    if (view.status === "started" && timer === null) timer = setTimeout(tick, nextTickIn(view.remainingMs));
    if (view.status !== "started" && timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  };
  const unsubscribe = subscribe(refresh);
  refresh();
  return () => {
    unsubscribe();
    if (timer !== null) clearTimeout(timer);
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
