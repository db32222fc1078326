import type { CDPSession, Page } from "@playwright/test";

// What the countdown benchmarks measure in a page: when its time display took each text, and
// the page's own task time.

/** An init script: keeps the wall-clock time at which the page's time display took each text. */
export const WATCH_TIME = `
  window.__shown = [];
  new MutationObserver(() => {
    const el = document.querySelector('[data-testid="time"], [data-testid="bubble"]');
    if (el) window.__shown.push([el.textContent, performance.timeOrigin + performance.now()]);
  }).observe(document, { subtree: true, childList: true, characterData: true });
`;

type Shown = Array<[string, number]>;

/** Seconds of the page's main-thread tasks so far (Performance.enable on the session first). */
export async function taskSeconds(session: CDPSession): Promise<number> {
  const { metrics } = await session.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "TaskDuration")!.value;
}

/** For each text both pages showed (those `keep` accepts, from when each first showed it), how far apart they showed it. */
export async function displayGaps(a: Page, b: Page, keep: (text: string, atA: number, atB: number) => boolean): Promise<number[]> {
  const [inA, inB] = await Promise.all(
    [a, b].map(async (p) => {
      const list = await p.evaluate(() => (window as unknown as { __shown: Shown }).__shown);
      const at = new Map<string, number>();
      for (const [text, t] of list) if (!at.has(text)) at.set(text, t);
      return at;
    }),
  );
  return [...inA!].flatMap(([text, t]) => (inB!.has(text) && keep(text, t, inB!.get(text)!) ? [Math.abs(t - inB!.get(text)!)] : []));
}

/** The figures the benchmarks print of a run's display gaps. */
export function gapFigures(gaps: number[]) {
  return {
    secondsCompared: gaps.length,
    largestDisplayGapMs: +Math.max(...gaps).toFixed(1),
    meanDisplayGapMs: +(gaps.reduce((x, y) => x + y, 0) / gaps.length).toFixed(1),
  };
}
