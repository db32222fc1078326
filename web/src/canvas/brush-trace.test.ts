import { beforeEach, describe, expect, it } from "vitest";
import { readTrace, resetTraceForTests } from "./brush-trace";

const stored = (text: string | null) => ({ getItem: () => text });

describe("reading the stored brush-cursor trace", () => {
  beforeEach(() => resetTraceForTests());

  it.each([
    { name: "a fresh record", text: JSON.stringify({ id: "12-1-1", timeMs: 5000 }), now: 5000, want: "12-1-1" },
    { name: "9,999 ms old", text: JSON.stringify({ id: "12-1-1", timeMs: 5000 }), now: 14999, want: "12-1-1" },
    { name: "10 s old", text: JSON.stringify({ id: "12-1-1", timeMs: 5000 }), now: 15000, want: null },
    { name: "from the future", text: JSON.stringify({ id: "12-1-1", timeMs: 5000 }), now: 4999, want: null },
    { name: "an id that is not text", text: JSON.stringify({ id: 12, timeMs: 5000 }), now: 5000, want: null },
    { name: "no record", text: null, now: 5000, want: null },
    { name: "text that is not JSON", text: "{", now: 5000, want: null },
  ])("$name: $want", ({ text, now, want }) => {
    expect(readTrace(now, stored(text))).toBe(want);
  });
});
