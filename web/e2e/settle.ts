import { expect, type Locator, type Page } from "@playwright/test";

// Waits on what the page shows, never on a time: a slow machine only makes them take longer.

/** The boxes of every element the locator matches, read in one frame and again two frames later. */
function boxesTwoFramesApart(locator: Locator): Promise<boolean> {
  return locator.evaluateAll(
    (els) =>
      new Promise<boolean>((resolve) => {
        const read = () => JSON.stringify(els.map((e) => e.getBoundingClientRect()));
        const before = read();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(read() === before)));
      }),
  );
}

/**
 * Until the elements have stopped moving: their CSS and Web animations are over and their boxes
 * are the same two frames apart (script-driven animations write a new box every frame).
 */
export async function untilStill(locator: Locator): Promise<void> {
  await expect(locator.first()).toBeVisible();
  await expect
    .poll(() => locator.evaluateAll((els) => els.every((e) => e.getAnimations({ subtree: true }).every((a) => a.playState === "finished" || a.playState === "idle"))))
    .toBe(true);
  await expect.poll(() => boxesTwoFramesApart(locator)).toBe(true);
}

/**
 * After the input already sent has reached the page's handlers: input waiting for a frame is
 * dispatched before that frame's animation callbacks, and two frames leave nothing queued.
 */
export function afterInputDispatched(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

/**
 * After the mock native side has answered every call made so far, and the promise steps those
 * answers started have run: it answers each call from a zero-delay timer, and timers of the same
 * delay run in the order they were set. Updates React renders later are not covered.
 */
export function afterMockAnswers(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
}
