import { afterEach, describe, expect, it } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockAnswer } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { activeBookmarksOf } from "./bookmarks";
import {
  normaliseBallSize,
  readAutoExpand,
  readBallSize,
  readDirection,
  readLayout,
  writeAutoExpand,
  writeDirection,
  writeLayout,
  writeProtected,
  writeVisible,
} from "./toolbar-store";

afterEach(resetIpcForTests);

function connect(toolbar: Record<string, unknown>, answers: Record<string, MockAnswer> = {}) {
  const bridge = installMockBridge({ stores: { "toolbar.json": toolbar }, answers }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

/** The calls after the store was opened, with the store plumbing named by what it did. */
function steps(bridge: ReturnType<typeof connect>): string[] {
  return bridge.calls
    .filter((c) => c.cmd !== "plugin:store|load" && c.cmd !== "plugin:store|get")
    .map((c) => (c.cmd === "plugin:store|set" ? `set ${String(c.payload.key)}` : c.cmd.replace("plugin:store|", "")));
}

describe("ball_size", () => {
  it.each([
    [54, 55],
    [101, 100],
    [80.5, 80],
    ["large", 100],
    [55, 55],
    [-3, 80],
    ["90", 80],
    [null, 80],
    [2 ** 60, 80],
  ])("stored %j reads as %d", (stored, expected) => {
    expect(normaliseBallSize(stored)).toBe(expected);
  });

  it("is read from the reloaded store", async () => {
    const bridge = connect({ ball_size: 54 });
    await expect(readBallSize()).resolves.toBe(55);
    expect(steps(bridge)).toEqual(["reload"]);
    expect(bridge.calls[0]).toMatchObject({ cmd: "plugin:store|load", payload: { path: "toolbar.json", autoSave: false } });
  });
});

describe("readers fall back to their defaults", () => {
  it.each([
    ["layout", { layout: "single-line" }, readLayout, "single-line"],
    ["layout", { layout: "triple" }, readLayout, "double-line"],
    ["direction", { direction: "vertical" }, readDirection, "vertical"],
    ["direction", { direction: 1 }, readDirection, "horizontal"],
    ["auto_expand", { auto_expand: false }, readAutoExpand, false],
    ["auto_expand", { auto_expand: "false" }, readAutoExpand, true],
  ])("%s %j", async (_key, stored, read, expected) => {
    connect(stored);
    await expect((read as () => Promise<unknown>)()).resolves.toBe(expected);
  });
});

describe("writers keep their order of store write, command and save", () => {
  it.each([
    ["layout saves before its command, which gets the previous layout", () => writeLayout("single-line"), ["reload", "set layout", "save", "set_toolbar_layout"], { layout: "single-line", previousLayout: "double-line" }],
    ["direction sends its command before saving", () => writeDirection("vertical"), ["set direction", "set_toolbar_direction", "save"], { direction: "vertical" }],
    ["visible sends its command before saving", () => writeVisible(false), ["set visible", "set_toolbar_visible", "save"], { visible: false }],
    ["protected saves before its command", () => writeProtected(true), ["set protected", "save", "set_toolbar_protected"], { enabled: true }],
    ["auto_expand only saves", () => writeAutoExpand(false), ["set auto_expand", "save"], undefined],
  ])("%s", async (_name, write, order, payload) => {
    const bridge = connect({}, { set_toolbar_layout: { value: null }, set_toolbar_direction: { value: null }, set_toolbar_visible: { value: null }, set_toolbar_protected: { value: null } });
    await write();
    expect(steps(bridge)).toEqual(order);
    if (payload) expect(bridge.calls.at(-1)!.cmd === "plugin:store|save" ? bridge.calls.at(-2)!.payload : bridge.calls.at(-1)!.payload).toEqual(payload);
  });

  it.each([
    ["direction", () => writeDirection("vertical"), "set_toolbar_direction", ["set direction", "set_toolbar_direction"]],
    ["visible", () => writeVisible(false), "set_toolbar_visible", ["set visible", "set_toolbar_visible"]],
    ["protected", () => writeProtected(true), "set_toolbar_protected", ["set protected", "save", "set_toolbar_protected"]],
  ])("a failed %s command rejects and leaves what was done", async (_name, write, cmd, order) => {
    const bridge = connect({}, { [cmd]: { error: "no toolbar window" } });
    await expect(write()).rejects.toBe("no toolbar window");
    expect(steps(bridge)).toEqual(order);
  });
});

describe("active bookmarks", () => {
  const bookmark = (id: string) => ({ id, type: "website", value: "https://example.org/", title: id, iconStyle: "auto" });
  it.each([
    ["the active scheme's", { activeSchemeId: "b", schemes: [{ id: "a", name: "S", bookmarks: [bookmark("1")] }, { id: "b", name: "S", bookmarks: [bookmark("2")] }] }, ["2"]],
    ["the first scheme's when the active id is unknown", { activeSchemeId: "zz", schemes: [{ id: "a", name: "S", bookmarks: [bookmark("1")] }] }, ["1"]],
    ["none from an empty scheme", { activeSchemeId: "a", schemes: [{ id: "a", name: "S", bookmarks: [] }] }, []],
    ["a bare list's, as the default scheme", [bookmark("1")], ["1"]],
    ["none from a record that is neither a list nor a configuration", "bookmark", []],
    ["none from nothing", undefined, []],
    ["only well-formed bookmarks", { activeSchemeId: "a", schemes: [{ id: "a", name: "S", bookmarks: [bookmark("1"), { id: 3 }] }] }, ["1"]],
  ])("%s", (_name, config, ids) => {
    expect(activeBookmarksOf(config).map((b) => b.id)).toEqual(ids);
  });
});
