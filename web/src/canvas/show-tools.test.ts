// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetIpcForTests, useTransport } from "../shell/ipc";
import { installMockBridge, type MockBridge } from "../shell/mock-bridge";
import { mockTransport } from "../shell/transports";
import { applyShowToolChange, ShowToolFollower } from "./show-tools";
import { TOOLBAR_KEY } from "./toolbar-record";

const show = (sessionId: string, extra: Record<string, unknown> = {}) => ({ connected: true, sessionId, annotateOnEntry: true, ...extra }) as never;
const ended = { connected: false, sessionId: "" } as never;

describe("the canvas's tool as shows come and go", () => {
  it.each([
    ["entering with annotation gives the pen", [show("a")], ["pen"]],
    ["entering without annotation gives the mouse", [show("a", { annotateOnEntry: false })], ["mouse"]],
    ["a state that does not say how to enter changes nothing", [show("a", { annotateOnEntry: undefined })], [null]],
    ["later pages of the same session change nothing", [show("a"), show("a", { slideId: 2 }), show("a", { slideId: 3 })], ["pen", null, null]],
    ["the end of a show is one exit", [show("a"), ended, ended], ["pen", "exit", null]],
    ["no show before: nothing to leave", [ended], [null]],
    ["a new session enters again", [show("a"), ended, show("b", { annotateOnEntry: false })], ["pen", "exit", "mouse"]],
  ])("%s", (_name, states, changes) => {
    const follower = new ShowToolFollower();
    expect(states.map((s) => follower.take(s))).toEqual(changes);
  });
});

describe("applying the change to the toolbar's record", () => {
  let bridge: MockBridge;
  const record = () => JSON.parse(localStorage.getItem(TOOLBAR_KEY)!);
  beforeEach(() => {
    localStorage.clear();
    bridge = installMockBridge({ answers: { set_toolbar_expanded: { value: null } } }, {});
    useTransport(mockTransport(bridge as never));
  });
  afterEach(() => resetIpcForTests());

  it("the pen turns red and keeps the rest of its style and of the record", () => {
    localStorage.setItem(TOOLBAR_KEY, JSON.stringify({ tool: "mouse", drawSize: "l", toolStyles: { highlight: { drawColor: "yellow" }, draw: { drawColor: "blue", drawWidth: 7 } } }));
    applyShowToolChange("pen", () => true);
    expect(record()).toEqual({ tool: "draw", drawSize: "l", toolStyles: { highlight: { drawColor: "yellow" }, draw: { drawColor: "red", drawWidth: 7 } } });
  });

  it("a pen without a style of its own keeps the record's common style", () => {
    localStorage.setItem(TOOLBAR_KEY, JSON.stringify({ tool: null, drawSize: "s", dashStyle: "dashed" }));
    applyShowToolChange("pen", () => true);
    expect(record().toolStyles.draw).toMatchObject({ drawColor: "red", drawSize: "s", dashStyle: "dashed" });
  });

  it.each([
    [true, [{ cmd: "set_toolbar_expanded", payload: { expanded: false } }]],
    [false, []],
  ])("the exit selects the mouse; the toolbar folds when the setting says %s", (collapse, calls) => {
    localStorage.setItem(TOOLBAR_KEY, JSON.stringify({ tool: "draw", drawSize: "m" }));
    applyShowToolChange("exit", () => collapse);
    expect(record()).toEqual({ tool: "mouse", drawSize: "m" });
    expect(bridge.calls).toEqual(calls);
  });
});
