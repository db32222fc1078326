// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { ConfigStoreAdapter } from "../../shell/store";
import { mockTransport } from "../../shell/transports";
import { toolbarAutoExpandAtom, toolbarDirectionAtom, toolbarLayoutAtom, toolbarProtectedAtom, toolbarVisibleAtom } from "../../state/atoms";
import { DEFAULT_ASSIST_ORDER, DEFAULT_BASIC_ORDER, DEFAULT_BRUSH_ORDER } from "../../state/toolbar/orders";
import { changeAutoExpand, changeBallSize, changeDirection, changeHidden, changeLayout, changeProtected, layoutAndSizeTexts, loadGeneral } from "./general";
import { initialState, orderReducer, readStoredOrders, removedOf, saveOrders, type OrderState } from "./tool-order";

afterEach(resetIpcForTests);
beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});

function connect(stores: Record<string, Record<string, unknown>> = {}, answers: Record<string, MockAnswer> = {}) {
  const bridge = installMockBridge({ stores: { "toolbar.json": {}, "config.json": {}, ...stores }, answers }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

/** Store writes and saves named by key, commands by name: the order the tab made them in. */
const steps = (bridge: ReturnType<typeof connect>) =>
  bridge.calls
    .filter((c) => !["plugin:store|load", "plugin:store|get", "plugin:store|reload"].includes(c.cmd))
    .map((c) => (c.cmd === "plugin:store|set" ? `set ${String(c.payload.key)}` : c.cmd === "plugin:store|save" ? "save" : c.cmd));

describe("general tab", () => {
  it("reads layout, ball size and auto expand from toolbar.json when it opens", async () => {
    connect({ "toolbar.json": { layout: "single-line", ball_size: 60, auto_expand: false } });
    const store = createStore();
    expect(await loadGeneral(store)).toBe(60);
    expect(store.get(toolbarLayoutAtom)).toBe("single-line");
    expect(store.get(toolbarAutoExpandAtom)).toBe(false);
  });

  it.each([
    ["direction", (s: ReturnType<typeof createStore>) => changeDirection(s, "vertical"), ["set direction", "set_toolbar_direction", "save"], toolbarDirectionAtom, "vertical"],
    ["layout", (s: ReturnType<typeof createStore>) => changeLayout(s, "single-line"), ["set layout", "save", "set_toolbar_layout"], toolbarLayoutAtom, "single-line"],
    ["hide", (s: ReturnType<typeof createStore>) => changeHidden(s, true), ["set visible", "set_toolbar_visible", "save"], toolbarVisibleAtom, false],
    ["auto expand", (s: ReturnType<typeof createStore>) => changeAutoExpand(s, false), ["set auto_expand", "save"], toolbarAutoExpandAtom, false],
  ] as const)("%s: the file and the native side in their order, then the shown value", async (_name, change, order, atom, shown) => {
    const bridge = connect({}, { set_toolbar_direction: { value: null }, set_toolbar_layout: { value: null }, set_toolbar_visible: { value: null } });
    const store = createStore();
    expect(await change(store)).toBe(true);
    expect(steps(bridge)).toEqual(order);
    expect(store.get(atom as never)).toBe(shown);
  });

  it.each([
    ["direction", (s: ReturnType<typeof createStore>) => changeDirection(s, "vertical"), "set_toolbar_direction", toolbarDirectionAtom, "horizontal"],
    ["layout", (s: ReturnType<typeof createStore>) => changeLayout(s, "single-line"), "set_toolbar_layout", toolbarLayoutAtom, "double-line"],
    ["hide", (s: ReturnType<typeof createStore>) => changeHidden(s, true), "set_toolbar_visible", toolbarVisibleAtom, true],
  ] as const)("a failing %s command leaves the shown value as it was", async (_name, change, cmd, atom, shown) => {
    connect({}, { [cmd]: { error: "no toolbar window" } });
    const store = createStore();
    expect(await change(store)).toBe(false);
    expect(store.get(atom as never)).toBe(shown);
  });

  it("invisible shows its value before writing and is put back when the write fails", async () => {
    const ok = connect({}, { set_toolbar_protected: { value: null } });
    const store = createStore();
    expect(await changeProtected(store, true)).toBe(true);
    expect(steps(ok)).toEqual(["set protected", "save", "set_toolbar_protected"]);
    expect(localStorage.getItem("toolbar.protected")).toBe("true");

    resetIpcForTests();
    let seenWhileSending: unknown;
    connect({}, {
      set_toolbar_protected: () => {
        seenWhileSending = store.get(toolbarProtectedAtom);
        throw "no toolbar window";
      },
    });
    expect(await changeProtected(store, false)).toBe(false);
    expect(seenWhileSending).toBe(false);
    expect(store.get(toolbarProtectedAtom)).toBe(true);
    expect(localStorage.getItem("toolbar.protected")).toBe("true");
  });

  it("a failed ball-size send shows the size toolbar.json holds", async () => {
    connect({ "toolbar.json": { ball_size: 70 } }, { set_toolbar_ball_size: { error: "no toolbar window" } });
    const shown: number[] = [];
    await changeBallSize(55, (s) => shown.push(s));
    expect(shown).toEqual([55, 70]);
  });

  it("a ball-size send that works shows only the new size", async () => {
    const bridge = connect({}, { set_toolbar_ball_size: { value: null } });
    const shown: number[] = [];
    await changeBallSize(55, (s) => shown.push(s));
    expect(shown).toEqual([55]);
    expect(bridge.calls.find((c) => c.cmd === "set_toolbar_ball_size")!.payload).toEqual({ size: 55 });
  });

  it("layout and size words are Chinese only in Chinese", () => {
    expect(layoutAndSizeTexts("zh").singleLine).toBe("单行");
    expect(layoutAndSizeTexts("ja").singleLine).toBe("Single Line");
    expect(layoutAndSizeTexts("en").large).toBe("Large");
  });
});

describe("tool-order tab", () => {
  const stored = { brush: ["draw", "frame", "text"], assist: ["spotlight"], basic: ["undo"] };
  const base = (): OrderState => initialState(stored);

  it("Restore Default in the brush group sets the twelve defaults and leaves frame among the removed", () => {
    const s = orderReducer(base(), { type: "restore", kind: "brush" });
    expect(s.edited.brush).toEqual([...DEFAULT_BRUSH_ORDER]);
    expect(removedOf("brush", s.edited.brush)).toEqual(["frame"]);
    expect(s.unsaved).toBe(true);
  });

  it("remove, add at the end and move mark unsaved changes; Cancel restores the stored orders", () => {
    let s = orderReducer(base(), { type: "remove", kind: "brush", id: "frame" });
    expect(s.edited.brush).toEqual(["draw", "text"]);
    s = orderReducer(s, { type: "add", kind: "brush", id: "laser" });
    expect(s.edited.brush).toEqual(["draw", "text", "laser"]);
    s = orderReducer(s, { type: "move", kind: "brush", id: "laser", over: "draw" });
    expect(s.edited.brush).toEqual(["laser", "draw", "text"]);
    expect(removedOf("brush", s.edited.brush)).toEqual(["mouse", "select", "geo", "geometry", "arrow", "note", "line", "image", "highlight", "frame"]);
    // Stored orders read meanwhile do not replace unsaved edits.
    s = orderReducer(s, { type: "stored", orders: { ...stored, assist: [] } });
    expect(s.edited.brush).toEqual(["laser", "draw", "text"]);
    s = orderReducer(s, { type: "cancel" });
    expect(s.edited).toEqual({ ...stored, assist: [] });
    expect(s.unsaved).toBe(false);
  });

  it("a group may become empty", () => {
    const s = orderReducer(base(), { type: "remove", kind: "assist", id: "spotlight" });
    expect(s.edited.assist).toEqual([]);
    expect(removedOf("assist", s.edited.assist)).toEqual([...DEFAULT_ASSIST_ORDER]);
  });

  it("a failed save keeps the unsaved flag and clears the saving flag", () => {
    let s = orderReducer(orderReducer(base(), { type: "remove", kind: "basic", id: "undo" }), { type: "saving" });
    expect(s.saving).toBe(true);
    s = orderReducer(s, { type: "saveFailed" });
    expect([s.unsaved, s.saving]).toEqual([true, false]);
  });

  it("Save stores basic, brush and assist with version 9, then announces to every window and to the toolbar", async () => {
    const bridge = connect();
    const adapter = new ConfigStoreAdapter();
    const saved = await saveOrders(adapter, { brush: ["text", "text", "nope", "frame"], assist: [], basic: ["undo", "clear"] });
    expect(saved).toEqual({ brush: ["text", "frame"], assist: [], basic: ["undo", "clear"] });
    const relevant = bridge.calls.filter((c) => c.cmd === "plugin:store|set" || c.cmd.startsWith("plugin:event|emit"));
    expect(relevant.map((c) => [c.cmd, c.payload.key ?? c.payload.target ?? "all", c.payload.value ?? c.payload.payload])).toEqual([
      ["plugin:store|set", "floatingBall.basicToolOrder", '["undo","clear"]'],
      ["plugin:store|set", "floatingBall.brushToolOrder", '["text","frame"]'],
      ["plugin:store|set", "floatingBall.brushToolOrder.schemaVersion", "9"],
      ["plugin:store|set", "floatingBall.assistToolOrder", "[]"],
      ["plugin:store|set", "floatingBall.assistToolOrder.schemaVersion", "9"],
      ["plugin:event|emit", "all", { brushOrder: ["text", "frame"], assistOrder: [] }],
      ["plugin:event|emit_to", "toolbar", { brushOrder: ["text", "frame"], assistOrder: [] }],
    ]);
    // What was saved reads back the same, the empty group included.
    expect(await readStoredOrders(adapter)).toEqual(saved);
  });

  it("a store that refuses the save rejects and announces nothing", async () => {
    const bridge = connect({}, { "plugin:store|set": { error: "disk full" } });
    await expect(saveOrders(new ConfigStoreAdapter(), { brush: [], assist: [], basic: [...DEFAULT_BASIC_ORDER] })).rejects.toBe("disk full");
    expect(bridge.calls.some((c) => c.cmd.startsWith("plugin:event|emit"))).toBe(false);
  });
});
