// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { toolbarAtom } from "../../state/atoms";
import type { Bookmark } from "../bookmarks/records";
import { clampPage, openOrbitBookmark, orbitPage, orbitPageCount, orbitPlace, wheelPage } from "./orbit";

afterEach(resetIpcForTests);

describe("orbit pages", () => {
  it.each([
    [0, 1],
    [1, 1],
    [8, 1],
    [9, 2],
    [17, 3],
  ])("%i bookmarks make %i pages", (count, pages) => {
    expect(orbitPageCount(count)).toBe(pages);
  });

  it.each([
    ["down goes to the next page", 0, 9, 120, 1],
    ["down on the last page goes back to the first", 1, 9, 120, 0],
    ["up on the first page goes to the last", 0, 17, -3, 2],
    ["one page does not page", 0, 8, 120, null],
    ["no movement does not page", 0, 9, 0, null],
    ["an index past the end counts as the last page", 5, 9, 120, 0],
  ])("%s", (_name, page, count, delta, next) => {
    expect(wheelPage(page, count, delta)).toBe(next);
  });

  it("shows eight per page and clamps a page of a list that shrank", () => {
    const items = Array.from({ length: 9 }, (_, i) => i);
    expect(orbitPage(items, 0)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(orbitPage(items, 1)).toEqual([8]);
    expect(clampPage(3, 4)).toBe(0);
    expect(orbitPage(items.slice(0, 4), 1)).toEqual([0, 1, 2, 3]);
  });

  it("places items clockwise from the top, 106 px from the centre", () => {
    expect(orbitPlace(0, 4)).toEqual({ x: 0, y: -106 });
    expect(orbitPlace(1, 4)).toEqual({ x: 106, y: 0 });
    expect(orbitPlace(2, 4)).toEqual({ x: 0, y: 106 });
    const p = orbitPlace(3, 8);
    expect(Math.hypot(p.x, p.y)).toBeCloseTo(106, 2);
    expect(p.x).toBeGreaterThan(0);
    expect(p.y).toBeGreaterThan(0);
  });
});

describe("opening a bookmark from the orbit", () => {
  const bm = (type: Bookmark["type"], value: string): Bookmark => ({ id: "b", type, value, title: "T", iconStyle: "auto" });
  let order: string[];
  beforeEach(() => {
    order = [];
    localStorage.clear();
  });

  function connect(answers: Record<string, MockAnswer> = {}) {
    const bridge = installMockBridge({ answers: { open_toolbar_bookmark: { value: null }, ...answers } }, {});
    useTransport(mockTransport(bridge as never));
    const store = createStore();
    const closeOrbit = vi.fn(async () => {
      order.push("close");
    });
    return { bridge, store, closeOrbit, commands: () => bridge.calls.map((c) => c.cmd) };
  }

  const record = (answer: unknown = null): MockAnswer => ((p: Record<string, unknown>) => {
    order.push(JSON.stringify(p));
    return answer;
  }) as MockAnswer;

  it.each(["website", "local"] as const)("a %s bookmark opens its stored value, then closes the orbit", async (type) => {
    const { bridge, store, closeOrbit } = connect({ open_toolbar_bookmark: record() });
    expect(await openOrbitBookmark(bm(type, "C:\\x.exe"), { store, closeOrbit })).toBe(true);
    expect(bridge.calls.find((c) => c.cmd === "open_toolbar_bookmark")!.payload).toEqual({ target: "C:\\x.exe" });
    expect(order).toEqual(['{"target":"C:\\\\x.exe"}', "close"]);
  });

  it("a refused open leaves the orbit open", async () => {
    const { store, closeOrbit } = connect({ open_toolbar_bookmark: { error: "failed to open target: x" } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await openOrbitBookmark(bm("website", "x"), { store, closeOrbit })).toBe(false);
    expect(closeOrbit).not.toHaveBeenCalled();
  });

  it("the settings function closes the orbit, leaves its route and opens settings at its path", async () => {
    const { bridge, store, closeOrbit } = connect({ open_settings_window: record() });
    await openOrbitBookmark(bm("function", "settings:floatingball"), { store, closeOrbit });
    expect(order).toEqual(["close", '{"path":"floatingball/general"}']);
    expect(localStorage.getItem("__settings_navigate_to")).toBe("/settings/floatingball/general");
    expect(bridge.calls.some((c) => c.cmd === "open_toolbar_bookmark")).toBe(false);
  });

  it("a brush function chooses its tool, shows the canvas and expands the bar, in that order", async () => {
    const { store, closeOrbit, commands } = connect({ set_canvas_visible: record(), set_toolbar_expanded: record() });
    await openOrbitBookmark(bm("function", "brush:arrow"), { store, closeOrbit });
    expect(store.get(toolbarAtom).tool).toBe("arrow");
    expect(order).toEqual(["close", '{"visible":true}', '{"expanded":true}']);
    expect(commands()).toEqual(["set_canvas_visible", "set_toolbar_expanded"]);
  });

  it.each([
    ["presentation:whiteboard", "open_whiteboard_window", "draw"],
    ["presentation:spotlight", "open_spotlight_window", "laser"],
  ])("%s runs %s; the current tool after it is %s", async (id, command, tool) => {
    const { store, closeOrbit, commands } = connect({ [command]: { value: null } });
    store.set(toolbarAtom, { ...store.get(toolbarAtom), tool: "laser" });
    await openOrbitBookmark(bm("function", id), { store, closeOrbit });
    expect(commands()).toEqual([command]);
    expect(store.get(toolbarAtom).tool).toBe(tool);
  });

  it("an unknown function does nothing", async () => {
    const { store, closeOrbit, commands } = connect();
    expect(await openOrbitBookmark(bm("function", "brush:rocket"), { store, closeOrbit })).toBe(false);
    expect(commands()).toEqual([]);
    expect(closeOrbit).not.toHaveBeenCalled();
  });
});
