// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PowerPointState } from "../../shell/command-types";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { defaultToolState, toolbarAtom } from "../../state/atoms";
import { AutoDetectionSync, escapeEndsShow, PresentationFollower } from "./presentation";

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

  it("keys turn slides and end the show only while one is connected", async () => {
    const bridge = connect({ powerpoint_navigate: { value: null }, dismiss_zoom_on_escape: { value: false }, powerpoint_end_show: { value: null } });
    const follower = new PresentationFollower(createStore(), async () => {});
    expect(follower.handleKey(key("ArrowRight"), true)).toBe(false);
    follower.take(show(1, true));
    expect(follower.handleKey(key("ArrowRight", { shiftKey: true }), true)).toBe(false);
    expect(follower.handleKey(key("PageUp"), false)).toBe(false);
    expect(follower.handleKey(key("PageUp"), true)).toBe(true);
    expect(follower.handleKey(key("Escape"), false)).toBe(true);
    await vi.waitFor(() => expect(bridge.calls.map((c) => c.cmd)).toContain("powerpoint_end_show"));
    expect(bridge.calls.map((c) => [c.cmd, c.payload])).toEqual([
      ["powerpoint_navigate", { direction: -1, sessionId: "s1", slideId: 4 }],
      ["dismiss_zoom_on_escape", {}],
      ["powerpoint_end_show", { sessionId: "s1" }],
    ]);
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

  it("switches detection off before each resend", async () => {
    const bridge = connect({ powerpoint_set_auto_detection: { error: "the presentation bridge is not available yet" } });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const sync = new AutoDetectionSync();
    sync.send({ enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: true });
    sync.send({ enabled: true, autoAnnotate: true, autoScreenshot: false, supportWps: true });
    sync.off();
    expect(bridge.calls.map((c) => c.payload)).toEqual([
      { enabled: true, autoAnnotate: false, autoScreenshot: false, supportWps: true },
      { enabled: false },
      { enabled: true, autoAnnotate: true, autoScreenshot: false, supportWps: true },
      { enabled: false },
    ]);
  });
});
