// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n";
import type { PowerPointState } from "../shell/command-types";
import { resetIpcForTests, useTransport } from "../shell/ipc";
import { installMockBridge, type MockAnswer } from "../shell/mock-bridge";
import { mockTransport } from "../shell/transports";
import { powerpointErrorText, storageErrorText } from "./errors";
import { inkNoticeText, type InkNotice } from "./ink/unsaved-notice";
import { escapeHandler, slideKeyHandler } from "./keys";
import { controlsLayout, type LayoutInputs } from "./layout";
import { defaultPreferences, effectiveAppearance, readPreferences, writePreferences, PREFERENCES_KEY } from "./navigation";
import { followPowerPointState, PresentationMirror } from "./state";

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

const state = (revision: number, extra: Partial<PowerPointState> = {}): PowerPointState =>
  ({ revision, connected: true, sessionId: "s1", slideId: 4, pageEpoch: 1, documentKey: "d", slideIndex: 1, slideCount: 12, endScreen: false, error: null, ...extra }) as PowerPointState;

describe("the state mirror", () => {
  it("keeps the newer revision whichever road brings it first", async () => {
    const cases = [
      { what: "event 7 before the status answer 6", event: 7, status: 6, kept: 7 },
      { what: "status 8 before nothing older", event: 3, status: 8, kept: 8 },
    ];
    // On the fake clock, so that a loaded machine cannot let the late answer come before the event.
    vi.useFakeTimers();
    try {
      for (const c of cases) {
        // The status answer comes late: the event is delivered first.
        const bridge = connect({ powerpoint_status: () => new Promise((r) => setTimeout(() => r(state(c.status, { slideIndex: c.status })), 20)) });
        const seen: number[] = [];
        const stop = followPowerPointState((s) => seen.push(s.revision));
        bridge.emit("powerpoint-state", state(c.event, { slideIndex: c.event }));
        await vi.advanceTimersByTimeAsync(40);
        expect(seen.at(-1), c.what).toBe(c.kept);
        stop();
        resetIpcForTests();
      }
    } finally {
      vi.useRealTimers();
    }
  });

  it("accepts equal revisions and marks only binding changes", () => {
    const mirror = new PresentationMirror();
    const a = mirror.accept(state(5));
    expect(a?.bindingChanged).toBe(true);
    const same = mirror.accept(state(5, { slideIndex: 1 }));
    expect(same).toEqual({ state: state(5, { slideIndex: 1 }), bindingChanged: false });
    expect(mirror.accept(state(4))).toBeUndefined();
    const changes: Array<[Partial<PowerPointState>, boolean]> = [
      [{ slideIndex: 2 }, false],
      [{ visible: true }, false],
      [{ slideId: 9 }, true],
      [{ pageEpoch: 2 }, true],
      [{ sessionId: "s2" }, true],
      [{ documentKey: "e" }, true],
      [{ connected: false }, true],
    ];
    let revision = 6;
    for (const [change, expected] of changes) {
      mirror.accept(state(revision++));
      expect(mirror.accept(state(revision++, change))?.bindingChanged, JSON.stringify(change)).toBe(expected);
    }
  });

  it("a failed status is written to the console and the events still count", async () => {
    const bridge = connect({ powerpoint_status: { error: "the presentation bridge is not available yet" } });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const seen: number[] = [];
    const stop = followPowerPointState((s) => seen.push(s.revision));
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("PowerPoint status unavailable", "the presentation bridge is not available yet"));
    bridge.emit("powerpoint-state", state(2));
    await vi.waitFor(() => expect(seen).toEqual([2]));
    stop();
  });
});

describe("presentation texts", () => {
  const t = createTranslator();
  it.each([
    ["fr", "BUSY", "演示程序正忙，请稍后再试"],
    ["en", "TIMEOUT", "The presentation app did not respond. Close any dialogs and retry"],
    ["en", "PPT_WORKER_START: x", "Could not sync the presentation app. Close its dialogs or reconnect"],
    ["en", "AUTO_ENTRY_SKIPPED", "Could not sync the presentation app. Close its dialogs or reconnect"],
    ["en", "busy", "Could not sync the presentation app. Close its dialogs or reconnect"],
    ["zh", "NOT_CONNECTED", "当前放映已结束或连接已改变，请重新连接"],
    ["zh", "COM error (0x80004005)", "暂时无法同步演示程序，请关闭其弹窗或重新连接"],
  ])("%s %s", async (lng, code, expected) => {
    await t.changeLanguage(lng);
    expect(powerpointErrorText(t.t, code)).toBe(expected);
  });

  it.each([
    ["en", "", null],
    ["en", "load", "Could not read this slide's ink. Showing an empty overlay"],
    ["en", "save", "Ink is in memory but could not be saved. Keep the app open"],
    ["en", { kind: "save", reason: "Access is denied. (os error 5)" }, "This slide's ink could not be saved (Access is denied. (os error 5)). It stays in memory; keep the app open"],
    ["en", { kind: "save", reason: "ANNOTATIONS_CHANGED" }, "This slide's ink could not be saved (ANNOTATIONS_CHANGED). It stays in memory; keep the app open"],
    ["en", { kind: "save", reason: "TIMEOUT" }, "This slide's ink could not be saved (The presentation app did not respond. Close any dialogs and retry). It stays in memory; keep the app open"],
    ["zh", { kind: "save", reason: "Access is denied. (os error 5)" }, "该页笔迹无法保存（Access is denied. (os error 5)），已暂存于内存，请勿退出应用"],
  ])("the storage report in %s: %j", async (lng, payload, expected) => {
    await t.changeLanguage(lng);
    expect(storageErrorText(t.t, payload)).toBe(expected);
  });

  const denied = "Access is denied. (os error 5)";
  const two = [
    { presentation: "talk.pptx", number: 3, reason: denied },
    { presentation: "", number: 7, reason: "TIMEOUT" },
  ];
  // 21:05:09 local time: the saved notice gives the time in the page's language.
  const savedAt = new Date(2026, 11, 17, 21, 5, 9).getTime();
  it.each<[string, InkNotice, string, string]>([
    [
      "en",
      { kind: "unsaved", slides: two },
      "Slide ink not saved",
      `The ink on slide 3 of talk.pptx; slide 7 of Untitled presentation could not be saved (${denied}; The presentation app did not respond. Close any dialogs and retry). It is kept in memory and saved as soon as the disk takes it; keep the app open.`,
    ],
    ["en", { kind: "saved", slides: two.slice(0, 1), savedAt }, "Slide ink saved", "The ink on slide 3 of talk.pptx was saved at 09:05:09 PM."],
    ["zh", { kind: "unsaved", slides: two.slice(0, 1) }, "幻灯片笔迹未保存", `talk.pptx 第 3 页的笔迹无法保存（${denied}），已暂存于内存，磁盘可写时会自动保存，请勿退出应用。`],
    ["zh", { kind: "saved", slides: two.slice(0, 1), savedAt }, "幻灯片笔迹已保存", "talk.pptx 第 3 页的笔迹已于 21:05:09 保存。"],
  ])("the ink notice in %s: %j", async (lng, notice, title, body) => {
    await t.changeLanguage(lng);
    expect(inkNoticeText(t.t, notice, lng)).toEqual({ title, body });
  });

  it.each([
    ["en", "Slide 3 of 12"],
    ["zh", "第 3 页，共 12 页"],
    ["fr", "第 3 页，共 12 页"],
  ])("the page text in %s", async (lng, expected) => {
    await t.changeLanguage(lng);
    expect(t.t("powerpoint.page", { current: 3, total: 12 })).toBe(expected);
  });
});

describe("navigation preferences", () => {
  const read = (stored: Record<string, unknown>) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, typeof v === "string" ? v : JSON.stringify(v));
    return readPreferences();
  };

  it("clamps numbers, takes bools only as bools, and falls back on broken records", () => {
    const p = read({
      [PREFERENCES_KEY]: {
        version: 4,
        excludeFromCapture: "no",
        global: { scale: 3, opacity: -1, showPageNumber: 1, blackBackground: true },
        positions: { bottomRight: { offset: 500 }, bottomLeft: { offset: "12", scale: Number.NaN }, left: { enabled: true, offset: -301 }, right: [] },
      },
    });
    expect(p.excludeFromCapture).toBe(true);
    expect(p.global).toEqual({ scale: 1.5, opacity: 0.1, showPageNumber: true, blackBackground: true });
    expect(p.positions.bottomRight.offset).toBe(300);
    expect(p.positions.bottomLeft.offset).toBe(0);
    // A position's own missing values come from the built-in defaults, not from the global ones.
    expect(p.positions.bottomLeft.scale).toBe(0.7);
    expect(p.positions.left).toMatchObject({ enabled: true, offset: -300 });
    expect(p.positions.right).toMatchObject({ enabled: false, useGlobal: true, offset: 0 });
    for (const broken of ["{", "null", "[1,2]", '"text"', "12"]) expect(read({ [PREFERENCES_KEY]: broken }), broken).toEqual(defaultPreferences());
  });

  it("reads older versions with their migration rules", () => {
    const own = { scale: 1.2, opacity: 0.5, showPageNumber: false, blackBackground: true };
    const v3 = read({
      "powerpoint-navigation-v3": {
        version: 3,
        global: own,
        positions: { bottomLeft: { ...own, enabled: false, useGlobal: false, offset: 40 }, left: { enabled: true, offset: 20 }, right: { enabled: true } },
      },
    });
    expect(v3.positions.bottomLeft).toEqual({ ...own, enabled: true, useGlobal: false, offset: 0 });
    expect(v3.positions.left).toMatchObject({ enabled: false, offset: 20 });
    expect(v3.positions.right.enabled).toBe(false);
    expect(v3.global).toEqual(own);

    const v1 = read({ "powerpoint-navigation-v1": { ...own, excludeFromCapture: false } });
    expect(v1.global).toEqual(own);
    expect(v1.excludeFromCapture).toBe(false);
    for (const [anchor, enabled] of [["bottomLeft", true], ["bottomRight", true], ["left", false], ["right", false]] as const)
      expect(v1.positions[anchor]).toEqual({ ...own, enabled, useGlobal: true, offset: 0 });

    // The newest stored version wins.
    expect(read({ "powerpoint-navigation-v2": { version: 2, global: own }, [PREFERENCES_KEY]: { version: 4 } }).global.scale).toBe(0.7);
  });

  it("only v2 stored: it is read, and the first change writes v4 and tells this window and the others", async () => {
    const bridge = connect({});
    localStorage.setItem("powerpoint-navigation-v2", JSON.stringify({ version: 2, global: { scale: 0.9 } }));
    const p = readPreferences();
    expect(p.global.scale).toBe(0.9);
    const heard = vi.fn();
    window.addEventListener("powerpoint-navigation-preferences-changed", heard);
    writePreferences({ ...p, excludeFromCapture: false });
    window.removeEventListener("powerpoint-navigation-preferences-changed", heard);
    expect(JSON.parse(localStorage.getItem(PREFERENCES_KEY)!)).toMatchObject({ version: 4, excludeFromCapture: false, global: { scale: 0.9 } });
    expect(heard).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(bridge.calls).toContainEqual({ cmd: "plugin:event|emit", payload: { event: "powerpoint-navigation-preferences-changed" } }));
  });

  it("the effective appearance is the global one while a position uses it", () => {
    const p = defaultPreferences();
    p.global.scale = 1.1;
    p.positions.left = { ...p.positions.left, scale: 0.6, useGlobal: true };
    expect(effectiveAppearance(p, "left").scale).toBe(1.1);
    p.positions.left.useGlobal = false;
    expect(effectiveAppearance(p, "left").scale).toBe(0.6);
  });
});

describe("the controls layout", () => {
  const base: LayoutInputs = { endShow: false, anchor: "bottomRight", scale: 0.7, showPageNumber: true, enabled: true, offset: 0, excludeFromCapture: true, errorShown: false };
  it.each([
    ["horizontal with counter", { scale: 1 }, undefined, { width: 194 + 16, height: 64 + 16 }],
    ["counter off: 134 × d + 16 × d", { showPageNumber: false, scale: 1.5 }, undefined, { width: 134 * 1.5 + 16 * 1.5, height: 64 * 1.5 + 16 * 1.5 }],
    ["vertical: 48 × d and inset 0", { anchor: "left", scale: 0.5 }, { width: 24, height: 97, top: 4 }, { width: 24, height: 194 * 0.5 + 8, content: { width: 24, height: 97, top: 4, inset: 0 } }],
    ["a taller drawn box wins", { scale: 1 }, { width: 194, height: 90, top: 8 }, { width: 210, height: 106, content: { width: 194, height: 90, top: 8, inset: 8 } }],
    ["end show: measured width + 2N", { endShow: true, anchor: "bottomLeft", scale: 0.6, offset: 40, enabled: false, excludeFromCapture: false }, { width: 150, height: 60, top: 8 }, { anchor: "topRight", width: 166, height: 76, enabled: true, offset: 0, excludeFromCapture: true }],
    ["end show unmeasured: 36 + 16", { endShow: true }, undefined, { width: 52, height: 52 }],
    ["end show with error unmeasured: 144 + 16", { endShow: true, errorShown: true }, undefined, { width: 160 }],
  ] as const)("%s", (_what, change, measured, expected) => {
    const layout = controlsLayout({ ...base, ...change } as LayoutInputs, measured as never);
    expect(layout).toMatchObject(expected);
    if (!measured) expect(layout.content).toBeUndefined();
  });
});

describe("keys while a show is connected", () => {
  const key = (k: string, extra: Partial<KeyboardEvent> = {}) => {
    const e = { key: k, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, repeat: false, target: null, taken: 0, ...extra } as KeyboardEvent & { taken: number };
    e.preventDefault = () => void e.taken++;
    e.stopImmediatePropagation = () => {};
    return e;
  };

  it("Escape ends the show only when no zoom closed, once at a time, never with modifiers or repeated", async () => {
    const cases: Array<{ what: string; zoom: boolean; events: Array<ReturnType<typeof key>>; ends: number; taken: number }> = [
      { what: "plain", zoom: false, events: [key("Escape")], ends: 1, taken: 1 },
      { what: "a zoom was open", zoom: true, events: [key("Escape")], ends: 0, taken: 1 },
      { what: "with Shift", zoom: false, events: [key("Escape", { shiftKey: true })], ends: 0, taken: 0 },
      { what: "repeated", zoom: false, events: [key("Escape", { repeat: true })], ends: 0, taken: 1 },
      { what: "twice at once", zoom: false, events: [key("Escape"), key("Escape")], ends: 1, taken: 2 },
    ];
    for (const c of cases) {
      const bridge = connect({ dismiss_zoom_on_escape: { value: c.zoom }, powerpoint_end_show: { value: null } });
      const handle = escapeHandler(() => state(1));
      for (const e of c.events) handle(e);
      await new Promise((r) => setTimeout(r, 10));
      expect(bridge.calls.filter((x) => x.cmd === "powerpoint_end_show").length, c.what).toBe(c.ends);
      expect(c.events.reduce((n, e) => n + e.taken, 0), c.what).toBe(c.taken);
      resetIpcForTests();
    }
  });

  it("a failed end is broadcast as the operation error", async () => {
    const bridge = connect({ dismiss_zoom_on_escape: { value: false }, powerpoint_end_show: { error: "SAVE_FAILED" } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    escapeHandler(() => state(1))(key("Escape"));
    await vi.waitFor(() => expect(bridge.calls).toContainEqual({ cmd: "plugin:event|emit", payload: { event: "powerpoint-operation-error", payload: "SAVE_FAILED" } }));
  });

  it("slide keys turn slides of a connected show, never in text fields or with modifiers", async () => {
    const bridge = connect({ powerpoint_navigate: { value: null } });
    let current: PowerPointState | undefined = undefined;
    const handle = slideKeyHandler(() => current);
    handle(key("ArrowRight"));
    current = state(1, { slideId: 7 });
    const input = document.createElement("input");
    for (const e of [key("ArrowLeft", { ctrlKey: true }), key("PageDown", { target: input }), key("a"), key("ArrowUp"), key("PageDown")]) handle(e);
    await new Promise((r) => setTimeout(r, 10));
    expect(bridge.calls.map((c) => c.payload)).toEqual([
      { direction: -1, sessionId: "s1", slideId: 7 },
      { direction: 1, sessionId: "s1", slideId: 7 },
    ]);
  });
});
