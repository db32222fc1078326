// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTickIn, sameView, watchCountdown } from "./clock";
import {
  STATE_EVENT,
  STATE_KEY,
  composeTime,
  derive,
  displayText,
  isFinalSeconds,
  normalise,
  pause,
  readState,
  reset,
  setFloatingVisible,
  setTime,
  soundDue,
  start,
  typedField,
  type CountdownView,
} from "./state";

const T0 = 1_700_000_000_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

const view = (seconds: number, status: CountdownView["status"] = "started"): CountdownView => ({
  state: normalise({}, T0),
  status,
  remainingMs: seconds * 1000,
  remainingSeconds: seconds,
});

describe("reading the stored record", () => {
  it.each([
    ["nothing stored", undefined, { time: "00:03:00", status: "pending", remainingMs: 180000, startedAt: null, endAt: null, updatedAt: T0 }],
    ["text that is not JSON", "{oops", { time: "00:03:00", status: "pending", remainingMs: 180000 }],
    ["an array", "[1,2]", { time: "00:03:00", status: "pending" }],
    ["a non-string time", JSON.stringify({ time: 90, remainingMs: 5 }), { time: "00:03:00", remainingMs: 5 }],
    ["no remainingMs: the time's duration", JSON.stringify({ time: "01:00:30" }), { remainingMs: 3630000 }],
    ["a negative remainingMs", JSON.stringify({ time: "00:01:00", remainingMs: -50 }), { remainingMs: 0 }],
    ["an unknown status", JSON.stringify({ status: "running" }), { status: "pending" }],
    ["non-finite times", JSON.stringify({ status: "started", startedAt: "x", endAt: null, updatedAt: 5 }), { status: "started", startedAt: null, endAt: null, updatedAt: 5 }],
    ["a kept record", JSON.stringify({ time: "00:00:10", status: "paused", floatingVisible: true, remainingMs: 4200, updatedAt: 9 }), { time: "00:00:10", status: "paused", floatingVisible: true, remainingMs: 4200, updatedAt: 9 }],
  ])("%s", (_what, stored, expected) => {
    if (stored !== undefined) localStorage.setItem(STATE_KEY, stored);
    expect(readState()).toMatchObject({ version: 1, ...expected });
  });

  it("counts missing, non-numeric and negative parts of a time as 0", () => {
    const cases: Array<[string, number]> = [
      ["00:00:00", 0],
      ["1:2:3", 3723000],
      ["5", 18000000],
      ["00:x:10", 10000],
      ["00:-3:10", 10000],
    ];
    for (const [time, ms] of cases) expect(setTime(time).remainingMs, time).toBe(ms);
  });
});

describe("the operations", () => {
  it("starting at 00:00:00 ends at once", () => {
    setTime("00:00:00");
    expect(start()).toMatchObject({ status: "ended", remainingMs: 0, startedAt: null, endAt: null, floatingVisible: false });
  });

  it("pausing with 12.3 s left stores 12300 and shows 00:13", () => {
    setTime("00:01:00");
    start();
    vi.setSystemTime(T0 + 60000 - 12300);
    const paused = pause();
    expect(paused).toMatchObject({ status: "paused", remainingMs: 12300, startedAt: null, endAt: null });
    expect(displayText(derive(paused))).toBe("00:13");
    // Resuming goes on from the paused time, whenever it happens.
    vi.setSystemTime(T0 + 500000);
    expect(start()).toMatchObject({ status: "started", remainingMs: 12300, startedAt: T0 + 500000, endAt: T0 + 500000 + 12300 });
  });

  it("every write stores the record and announces it, unchanged cases too", () => {
    const announced: unknown[] = [];
    const onEvent = (e: Event) => announced.push((e as CustomEvent).detail);
    window.addEventListener(STATE_EVENT, onEvent);
    const posted: unknown[] = [];
    const channel = new BroadcastChannel("zovudivide-countdown");
    channel.onmessage = (e) => posted.push(e.data);
    pause(); // not started: nothing changes, but it is still written and announced
    vi.setSystemTime(T0 + 1);
    const written = setTime("00:05:00");
    window.removeEventListener(STATE_EVENT, onEvent);
    expect(announced).toHaveLength(2);
    expect(announced[1]).toEqual(written);
    expect(JSON.parse(localStorage.getItem(STATE_KEY)!)).toEqual({ ...written, updatedAt: T0 + 1 });
    return vi.waitFor(() => expect(posted).toHaveLength(2)).finally(() => channel.close());
  });

  it("floating mode is only on while a run is started or paused, and reset ends it", () => {
    expect(setFloatingVisible(true).floatingVisible).toBe(false);
    start();
    expect(setFloatingVisible(true).floatingVisible).toBe(true);
    pause();
    expect(readState().floatingVisible).toBe(true);
    expect(reset()).toMatchObject({ status: "pending", floatingVisible: false, remainingMs: 180000 });
  });
});

describe("the display", () => {
  it.each([
    [9, "9", true],
    [10, "10", true],
    [11, "00:11", false],
    [61, "01:01", false],
    [3601, "01:00:01", false],
  ])("%d s left in a run shows %s", (seconds, text, pulsing) => {
    expect(displayText(view(seconds))).toBe(text);
    expect(isFinalSeconds(view(seconds))).toBe(pulsing);
  });

  it("a paused or ended timer keeps the full format", () => {
    expect(displayText(view(9, "paused"))).toBe("00:09");
    expect(displayText(view(0, "ended"))).toBe("00:00");
  });

  it("rounds the remaining time up to whole seconds and shows a run past its end as ended", () => {
    setTime("00:00:05");
    const s = start();
    expect(derive(s, T0 + 1).remainingSeconds).toBe(5);
    expect(derive(s, T0 + 4001).remainingSeconds).toBe(1);
    expect(derive(s, T0 + 5000)).toMatchObject({ status: "ended", remainingSeconds: 0 });
  });
});

describe("the clock", () => {
  it("completes a run at its end and tells every change", () => {
    setTime("00:00:02");
    start();
    const seen: string[] = [];
    const stop = watchCountdown((v) => seen.push(`${v.status} ${v.remainingSeconds}`));
    vi.advanceTimersByTime(1000);
    expect(seen.at(-1)).toBe("started 1");
    vi.advanceTimersByTime(1250);
    stop();
    expect(readState()).toMatchObject({ status: "ended", remainingMs: 0 });
    expect(seen.at(-1)).toBe("ended 0");
    const ticks = seen.length;
    vi.advanceTimersByTime(5000);
    expect(seen).toHaveLength(ticks);
  });

  it("completes a run that ended while no window was open", () => {
    setTime("00:00:03");
    start();
    vi.setSystemTime(T0 + 60000);
    const stop = watchCountdown(() => {});
    stop();
    expect(readState().status).toBe("ended");
  });

  it("windows that began watching at different moments change their second at the same instant", () => {
    setTime("00:00:05");
    start();
    const changes = (from: string[]) => (v: { remainingSeconds: number }) => {
      const text = `${v.remainingSeconds}@${Date.now() - T0}`;
      if (!from.some((t) => t.startsWith(`${v.remainingSeconds}@`))) from.push(text);
    };
    const a: string[] = [];
    const b: string[] = [];
    const stopA = watchCountdown(changes(a));
    vi.advanceTimersByTime(130);
    const stopB = watchCountdown(changes(b));
    vi.advanceTimersByTime(4000);
    stopA();
    stopB();
    // Each second from 4 down to 1 appears in both at its boundary, to the millisecond.
    for (const list of [a, b]) expect(list.slice(-4)).toEqual(["4@1000", "3@2000", "2@3000", "1@4000"]);
  });

  it("waits until the next quarter second counted back from the end", () => {
    for (const [remaining, wait] of [
      [5000, 250],
      [4999, 249],
      [4751, 1],
      [4750, 250],
      [1, 1],
      [0, 1],
    ] as const)
      expect([remaining, nextTickIn(remaining)]).toEqual([remaining, wait]);
  });

  it("polls only while a run is on", () => {
    const seen: number[] = [];
    const stop = watchCountdown((v) => seen.push(v.remainingSeconds));
    vi.advanceTimersByTime(2000);
    expect(seen).toHaveLength(1);
    start();
    vi.advanceTimersByTime(1000);
    stop();
    expect(seen.length).toBeGreaterThanOrEqual(5); // the start, then every 250 ms
  });
});

describe("what makes the page render again", () => {
  it("a tick within the same second shows nothing new; a new second, status or record does", () => {
    setTime("00:01:00");
    const run = start();
    const at = (ms: number) => derive(run, T0 + ms);
    expect(sameView(at(10), at(240))).toBe(true);
    expect(sameView(at(10), at(1010))).toBe(false);
    expect(sameView(at(10), { ...at(10), status: "ended" })).toBe(false);
    expect(sameView(at(10), derive({ ...run, floatingVisible: true }, T0 + 10))).toBe(false);
    expect(sameView(at(10), derive({ ...run, endAt: run.endAt! + 5000 }, T0 + 10))).toBe(false);
    expect(sameView(derive(setTime("00:02:00"), T0), derive(setTime("00:03:00"), T0))).toBe(false);
  });
});

describe("the sound", () => {
  it.each([
    ["the display passes from 5 to 4", 5, view(4), true, true],
    ["the display passes from 6 straight to 3", 6, view(3), true, true],
    ["4 to 3: already inside", 4, view(3), true, false],
    ["a run started with 4 s or less", null, view(4), true, false],
    ["sound switched off", 5, view(4), false, false],
    ["paused at 4", 5, view(4, "paused"), true, false],
    ["0 left", 5, view(0), true, false],
  ])("%s", (_what, previous, v, audioOn, due) => {
    expect(soundDue(previous, v, audioOn)).toBe(due);
  });
});

describe("the custom time fields", () => {
  it.each([
    ["75", "59", true],
    ["7a", "7", true],
    ["123", "12", false],
    ["99", "99", false],
    ["x", "", true],
    ["59", "59", true],
  ])("typing %s gives %s (capped at 59: %s)", (typed, field, cap) => {
    expect(typedField(typed, cap)).toBe(field);
  });

  it("composes the time from the fields, zero-padded", () => {
    expect(composeTime("", typedField("7a", true), "5")).toBe("00:07:05");
    expect(composeTime("12", "59", "00")).toBe("12:59:00");
  });
});
