// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { GuideState } from "../../shell/command-types";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { defaultToolState, toolbarAtom } from "../atoms";
import { applyGuideState, currentToolStateAtom, followGuideState, setTutorialSmartShape, tutorialRecordAtom, writeCurrentToolState } from "./tutorial";

afterEach(() => {
  resetIpcForTests();
  vi.restoreAllMocks();
  localStorage?.clear?.();
});

const trial = (tool: string, extra: Partial<NonNullable<GuideState["trial"]>> = {}): GuideState => ({
  sessionId: 7,
  trial: { sessionId: 7, requestId: 1, tool, geo: null, background: null, style: null, ...extra },
});

function connect(answers: Record<string, MockAnswer>) {
  const bridge = installMockBridge({ answers }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

describe("the tutorial record", () => {
  it.each([
    ["a try-out selects its tool in blue, medium", trial("arrow"), { tool: "arrow", style: { drawColor: "blue", drawSize: "m" } }],
    ["the screen zoom try-out draws", trial("screenzoom"), { tool: "draw", style: { drawColor: "blue" } }],
    ["the try-out's style and geo win", trial("geo", { geo: "star", style: { drawColor: "green" } }), { tool: "geo", style: { drawColor: "green", geo: "star" } }],
    ["a session without a try-out selects nothing", { sessionId: 7, trial: null }, { tool: null }],
  ])("%s", (_name, state, expected) => {
    const store = createStore();
    applyGuideState(store, state as GuideState);
    const record = store.get(tutorialRecordAtom)!;
    expect(record.sessionId).toBe(7);
    expect(record.state.tool).toBe(expected.tool);
    if ("style" in expected) expect(record.state.toolStyles[expected.tool!]).toMatchObject(expected.style);
  });

  it("no session drops the record and the bar reads the stored tool again", () => {
    const store = createStore();
    store.set(toolbarAtom, { ...defaultToolState, tool: "laser" });
    applyGuideState(store, trial("draw"));
    expect(store.get(currentToolStateAtom).tool).toBe("draw");
    applyGuideState(store, null);
    expect(store.get(tutorialRecordAtom)).toBeNull();
    expect(store.get(currentToolStateAtom).tool).toBe("laser");
  });
});

describe("tool changes during a session", () => {
  it("leave the stored record unchanged and reach the tutorial in order", async () => {
    const seen: unknown[] = [];
    connect({ onboarding_toolbar_tool: (p) => (seen.push(p), null) });
    const store = createStore();
    store.set(toolbarAtom, { ...defaultToolState, tool: "mouse" });
    const stored = store.get(toolbarAtom);
    applyGuideState(store, trial("draw"));
    const base = store.get(currentToolStateAtom);
    void writeCurrentToolState(store, { ...base, tool: "eraser", eraserMode: "partial", areaEraserSize: 30 });
    await writeCurrentToolState(store, { ...base, tool: "geometry" });
    expect(store.get(toolbarAtom)).toBe(stored);
    expect(seen).toEqual([
      { sessionId: 7, tool: "eraser", style: expect.objectContaining({ eraserMode: "partial", areaEraserSize: 30, smartShapeEnabled: false }) },
      { sessionId: 7, tool: "geometry", geo: "cuboid", style: expect.objectContaining({ geo: "cuboid" }) },
    ]);
  });

  it("a refused send restores the previous record, unless a newer one was written since", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    connect({ onboarding_toolbar_tool: { error: "BUSY" } });
    const store = createStore();
    applyGuideState(store, trial("draw"));
    const before = store.get(tutorialRecordAtom);
    await writeCurrentToolState(store, { ...before!.state, tool: "text" });
    expect(store.get(tutorialRecordAtom)).toBe(before);
    expect(error).toHaveBeenCalledWith("更新引导工具失败", "BUSY");

    const first = writeCurrentToolState(store, { ...before!.state, tool: "line" });
    const second = writeCurrentToolState(store, { ...before!.state, tool: "note" });
    await first;
    expect(store.get(currentToolStateAtom).tool).toBe("note");
    await second;
  });

  it("without a session, writes go to the stored record and nothing is sent", async () => {
    const bridge = connect({});
    const store = createStore();
    await writeCurrentToolState(store, { ...defaultToolState, tool: "draw" });
    expect(store.get(toolbarAtom).tool).toBe("draw");
    expect(bridge.calls).toEqual([]);
  });

  it("a smart-shape flag change re-sends the record with the flag; a new session resets it", async () => {
    const seen: Array<{ style: { smartShapeEnabled: boolean } }> = [];
    connect({ onboarding_toolbar_tool: (p) => (seen.push(p as never), null) });
    const store = createStore();
    applyGuideState(store, trial("draw"));
    await setTutorialSmartShape(store, false, true);
    applyGuideState(store, { ...trial("draw"), sessionId: 8 });
    await writeCurrentToolState(store, store.get(currentToolStateAtom));
    expect(seen.map((s) => s.style.smartShapeEnabled)).toEqual([true, false]);
  });
});

describe("reading the tutorial state", () => {
  it("drops an answer that arrives after a newer request's", async () => {
    const answers: Array<(v: GuideState | null) => void> = [];
    connect({ onboarding_guide_state: () => new Promise((resolve) => answers.push(resolve)) });
    const store = createStore();
    const follow = followGuideState(store);
    const older = follow.refresh();
    const newer = follow.refresh();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!(null);
    await newer;
    answers[0]!(trial("draw"));
    await older;
    expect(store.get(tutorialRecordAtom)).toBeNull();
  });

  it("a failed read counts as no tutorial and is written to the console", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    connect({ onboarding_guide_state: { error: "gone" } });
    const store = createStore();
    applyGuideState(store, trial("draw"));
    await followGuideState(store).refresh();
    expect(store.get(tutorialRecordAtom)).toBeNull();
    expect(error).toHaveBeenCalledWith("读取引导工具栏状态失败", "gone");
  });
});
