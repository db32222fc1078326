// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PowerPointState } from "../shell/command-types";
import { resetIpcForTests, useTransport } from "../shell/ipc";
import { installMockBridge, type MockAnswer } from "../shell/mock-bridge";
import { mockTransport } from "../shell/transports";
import { defaultToolState, toolbarAtom } from "../state/atoms";
import { AutoDetectionSync, escapeEndsShow, PresentationFollower } from "./toolbar";

afterEach(() => {
  resetIpcForTests();
  vi.restoreAllMocks();
  localStorage.clear();
});

function connect(answers: Record<string, MockAnswer> = {}) {
  const bridge = installMockBridge({ answers }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

const show = (revision: number, connected: boolean, sessionId = "s1"): PowerPointState =>
  ({ revision, connected, sessionId, slideId: 4 }) as PowerPointState;

const key = (k: string, extra: Partial<KeyboardEvent> = {}) =>
  ({ key: k, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, repeat: false, target: null, ...extra }) as KeyboardEvent;

describe("following the slide show", () => {
  it("leaving a show puts the stored tool back to the mouse once, and older states are ignored", () => {
    connect();
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const store = createStore();
    store.set(toolbarAtom, { ...defaultToolState, tool: "draw" });
    const follower = new PresentationFollower(store, async () => {});
    follower.take(show(2, true));
    follower.take(show(1, false));
    expect(store.get(toolbarAtom).tool).toBe("draw");
    follower.take(show(3, false));
    expect(store.get(toolbarAtom).tool).toBe("mouse");
    expect(info).toHaveBeenCalledWith("powerpoint.toolbar exit revision=3 before=draw after=mouse");
    store.set(toolbarAtom, { ...defaultToolState, tool: "laser" });
    follower.take(show(4, false));
    expect(store.get(toolbarAtom).tool).toBe("laser");
  });

  it("an equal revision is accepted: the status answer repeating the last event still ends the show", () => {
    connect();
    vi.spyOn(console, "info").mockImplementation(() => {});
    const store = createStore();
    store.set(toolbarAtom, { ...defaultToolState, tool: "draw" });
    const follower = new PresentationFollower(store, async () => {});
    follower.take(show(5, true));
    follower.take(show(5, false));
    expect(follower.current?.connected).toBe(false);
    expect(store.get(toolbarAtom).tool).toBe("mouse");
  });

  it("a show entry expands once per session, and never after the session ended", async () => {
    const cases: Array<{ what: string; status: PowerPointState[]; entries: string[]; expands: number }> = [
      { what: "entered twice", status: [show(1, true, "a"), show(1, true, "a")], entries: ["a", "a"], expands: 1 },
      { what: "another session's entry", status: [show(1, true, "b")], entries: ["a"], expands: 0 },
      { what: "entry after the end", status: [show(2, false, "a")], entries: ["a"], expands: 0 },
      { what: "two sessions", status: [show(1, true, "a"), show(1, true, "a"), show(3, true, "b")], entries: ["a", "b"], expands: 2 },
    ];
    for (const c of cases) {
      const answers = [...c.status];
      const bridge = connect({ powerpoint_status: () => answers.shift() ?? c.status.at(-1) });
      const expand = vi.fn(async () => {});
      const follower = new PresentationFollower(createStore(), expand);
      // Remembered as handled when it ended: no later entry of that session expands.
      if (c.what === "entry after the end") {
        follower.take(show(1, true, "a"));
        follower.take(show(2, false, "a"));
      }
      follower.start();
      await vi.waitFor(() => expect(bridge.calls.filter((x) => x.cmd === "powerpoint_status").length).toBe(1));
      for (const sessionId of c.entries) {
        bridge.emit("powerpoint-mode-entered", { sessionId });
        await new Promise((r) => setTimeout(r, 5));
      }
      await new Promise((r) => setTimeout(r, 10));
      expect(expand, c.what).toHaveBeenCalledTimes(c.expands);
      follower.stop();
      resetIpcForTests();
    }
  });

  it("Escape in the context menu asks for the show and ends only a connected one", async () => {
    const cases: Array<{ what: string; status: MockAnswer; event: KeyboardEvent; ended: boolean }> = [
      { what: "connected", status: { value: show(3, true, "s9") }, event: key("Escape"), ended: true },
      { what: "no show", status: { value: show(3, false) }, event: key("Escape"), ended: false },
      { what: "bridge missing", status: { error: "the presentation bridge is not available yet" }, event: key("Escape"), ended: false },
      { what: "with Shift", status: { value: show(3, true) }, event: key("Escape", { shiftKey: true }), ended: false },
      { what: "held", status: { value: show(3, true) }, event: key("Escape", { repeat: true }), ended: false },
      { what: "another key", status: { value: show(3, true) }, event: key("ArrowRight"), ended: false },
    ];
    for (const c of cases) {
      const bridge = connect({ powerpoint_status: c.status, dismiss_zoom_on_escape: { value: false }, powerpoint_end_show: { value: null } });
      expect(await escapeEndsShow(c.event), c.what).toBe(c.ended);
      const ends = bridge.calls.filter((call) => call.cmd === "powerpoint_end_show").map((call) => call.payload);
      expect(ends, c.what).toEqual(c.ended ? [{ sessionId: "s9" }] : []);
      resetIpcForTests();
    }
  });
});

describe("detection options", () => {
  it("switches detection off and waits for that answer before each resend; going away switches it off", async () => {
    let outstanding = 0;
    const overlaps: unknown[] = [];
    const bridge = connect({
      powerpoint_set_auto_detection: (payload) => {
        if (outstanding > 0) overlaps.push(payload);
        outstanding++;
        // A slow answer: a sender that does not wait would issue the next call meanwhile.
        return new Promise((resolve) => setTimeout(() => (outstanding--, resolve(null)), 15));
      },
    });
    const sync = new AutoDetectionSync();
    void sync.send({ enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: true });
    void sync.send({ enabled: true, autoAnnotate: true, autoScreenshot: false, supportWps: true });
    await sync.off();
    expect(overlaps).toEqual([]);
    expect(bridge.calls.map((c) => c.payload)).toEqual([
      { enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: true },
      { enabled: false },
      { enabled: true, autoAnnotate: true, autoScreenshot: false, supportWps: true },
      { enabled: false },
    ]);
  });

  it("a refused option call is only written to the console and the next change still goes out", async () => {
    const bridge = connect({ powerpoint_set_auto_detection: { error: "PPT_WORKER_START: no thread" } });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const sync = new AutoDetectionSync();
    await sync.send({ enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: true });
    await sync.send({ enabled: false, autoAnnotate: false, autoScreenshot: false, supportWps: false });
    expect(warn).toHaveBeenCalledWith("PPT auto detection unavailable", "PPT_WORKER_START: no thread");
    expect(bridge.calls).toHaveLength(3);
  });
});
