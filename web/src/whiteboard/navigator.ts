// The page navigator's state: previous, "n / count", next or add.

export const MAX_PAGES = 100;

export type NavigatorState = {
  /** 1-based. */
  number: number;
  count: number;
  canPrevious: boolean;
  canNext: boolean;
  /** The next button adds a page (the last page, below the limit). */
  adds: boolean;
};

export function navigatorState(index: number, count: number, max = MAX_PAGES): NavigatorState {
  const number = index + 1;
  const last = number >= count;
  return { number, count, canPrevious: number > 1, canNext: number < max, adds: last && count < max };
}
