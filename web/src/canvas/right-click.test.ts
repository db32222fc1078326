import { describe, expect, it } from "vitest";
import { RightClicks, readRightClickSettings } from "./right-click";

/** Timers on a hand-turned clock. */
function clock() {
  let now = 0;
  const due = new Map<number, { at: number; fn: () => void }>();
  let next = 1;
  return {
    timers: {
      set: (fn: () => void, ms: number) => {
        due.set(next, { at: now + ms, fn });
        return next++;
      },
      clear: (h: unknown) => void due.delete(h as number),
    },
    advance(ms: number) {
      now += ms;
      for (const [h, t] of [...due].sort((a, b) => a[1].at - b[1].at)) {
        if (t.at <= now) {
          due.delete(h);
          t.fn();
        }
      }
    },
  };
}

type Step = { press?: [number, number]; wait?: number };

describe("right-click timing", () => {
  it.each<{ name: string; steps: Step[]; want: string[] }>([
    { name: "one press is a single click once the double-click time passed", steps: [{ press: [0, 0] }, { wait: 449 }], want: [] },
    { name: "and not before", steps: [{ press: [0, 0] }, { wait: 450 }], want: ["single"] },
    { name: "a second press within the time and 6 px is a double click", steps: [{ press: [10, 10] }, { wait: 200 }, { press: [16, 10] }, { wait: 1000 }], want: ["double"] },
    { name: "a second press farther than 6 px counts as two singles", steps: [{ press: [10, 10] }, { wait: 200 }, { press: [15, 15] }, { wait: 1000 }], want: ["single", "single"] },
    { name: "a second press after the time is a second single", steps: [{ press: [0, 0] }, { wait: 451 }, { press: [0, 0] }, { wait: 451 }], want: ["single", "single"] },
    { name: "three quick presses: a double, then a single", steps: [{ press: [0, 0] }, { press: [1, 1] }, { press: [1, 1] }, { wait: 500 }], want: ["double", "single"] },
  ])("$name", ({ steps, want }) => {
    const c = clock();
    const got: string[] = [];
    const clicks = new RightClicks(() => 450, (kind) => got.push(kind), c.timers);
    for (const s of steps) {
      if (s.press) clicks.press(...s.press);
      if (s.wait) c.advance(s.wait);
    }
    expect(got).toEqual(want);
  });

  it("runs nothing after it is disposed", () => {
    const c = clock();
    const got: string[] = [];
    const clicks = new RightClicks(() => 450, (kind) => got.push(kind), c.timers);
    clicks.press(0, 0);
    clicks.dispose();
    c.advance(1000);
    expect(got).toEqual([]);
  });
});

describe("the right-click setting", () => {
  it.each([
    { stored: null, want: { enabled: false, single: "clear", double: "exit" } },
    { stored: "clear", want: { enabled: true, single: "clear", double: "exit" } },
    { stored: "exit", want: { enabled: true, single: "exit", double: "exit" } },
    { stored: "keepText", want: { enabled: false, single: "clear", double: "exit" } },
    { stored: { enabled: true, single: "keepImage", double: "keepText" }, want: { enabled: true, single: "keepImage", double: "keepText" } },
    { stored: { enabled: "yes", single: "nuke", double: 3 }, want: { enabled: false, single: "clear", double: "exit" } },
  ])("$stored reads as $want", ({ stored, want }) => {
    expect(readRightClickSettings(stored)).toEqual(want);
  });
});
