import { describe, expect, it } from "vitest";
import { lineQueue } from "./page-log";

type Line = Parameters<ReturnType<typeof lineQueue>>[0];

/** A scheduler run by hand: each run is one later task. */
function tasks() {
  const pending: Array<() => void> = [];
  return { later: (run: () => void) => pending.push(run), runNext: () => pending.shift()?.(), count: () => pending.length };
}

const line = (message: string): Line => ({ level: 3, message });

describe("page log lines", () => {
  it("wait for the end of the task that wrote them, then go out in the order written, one later task per batch", () => {
    const sent: string[] = [];
    const t = tasks();
    const write = lineQueue((l) => sent.push(l.message), t.later);
    write(line("a"));
    write(line("b"));
    write(line("c"));
    expect(sent).toEqual([]);
    expect(t.count()).toBe(1);
    t.runNext();
    expect(sent).toEqual(["a", "b", "c"]);
    // A line of a later task is a batch of its own.
    write(line("d"));
    expect(t.count()).toBe(1);
    t.runNext();
    expect(sent).toEqual(["a", "b", "c", "d"]);
  });

  it("a line written while a batch goes out waits for the next task, after the batch", () => {
    const sent: string[] = [];
    const t = tasks();
    const write: (l: Line) => void = lineQueue((l) => {
      sent.push(l.message);
      if (l.message === "a") write(line("from a"));
    }, t.later);
    write(line("a"));
    write(line("b"));
    t.runNext();
    expect(sent).toEqual(["a", "b"]);
    t.runNext();
    expect(sent).toEqual(["a", "b", "from a"]);
    expect(t.count()).toBe(0);
  });
});
