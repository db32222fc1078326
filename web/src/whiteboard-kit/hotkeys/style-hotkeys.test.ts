import { afterEach, describe, expect, it } from "vitest";
import { installMockBridge } from "../../shell/mock-bridge";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { mockTransport } from "../../shell/transports";
import { installStyleHotkeys, keyCombination, styleForKey, type Hotkey } from "./style-hotkeys";

const key = (k: string, mods: Partial<{ ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean }> = {}) => ({
  key: k,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

const table: Hotkey[] = [
  { name: "hotkey_color_red", value: "r", conflict: false },
  { name: "hotkey_color_blue", value: "Ctrl+B", conflict: false },
  { name: "hotkey_line_dashed", value: "x", conflict: false },
  { name: "hotkey_line_draw", value: null, conflict: false },
  { name: "hotkey_tool_undo", value: "Ctrl+z", conflict: false },
];

describe("style hotkeys", () => {
  it.each([
    [key("r"), { drawColor: "red" }],
    [key("R", { shiftKey: true }), null],
    [key("b", { ctrlKey: true }), { drawColor: "blue" }],
    [key("b"), null],
    [key("x"), { dashStyle: "dashed" }],
    [key("z", { ctrlKey: true }), null],
    [key("s"), null],
    [key("Control", { ctrlKey: true }), null],
  ])("%j gives %j", (e, patch) => {
    expect(styleForKey(table, e)).toEqual(patch);
  });

  it("writes combinations as the hotkey table does", () => {
    expect(keyCombination(key("A", { ctrlKey: true, altKey: true, shiftKey: true }))).toBe("Ctrl+Alt+Shift+a");
    expect(keyCombination(key("F2"))).toBe("F2");
    expect(keyCombination(key("Shift", { shiftKey: true }))).toBeNull();
  });
});

describe("the hotkey listener", () => {
  afterEach(() => resetIpcForTests());

  const rig = (answer: { value: unknown } | { error: unknown }) => {
    const bridge = installMockBridge({ answers: { hotkey_list: answer } }, {});
    useTransport(mockTransport(bridge as never));
    const target = new EventTarget();
    const applied: unknown[] = [];
    let tool: string | null = "draw";
    const stop = installStyleHotkeys(target as never, { currentTool: () => tool, apply: (t, p) => applied.push([t, p]) });
    const press = (k: string, init: Record<string, unknown> = {}) => {
      const e = Object.assign(new Event("keydown", { cancelable: true }), key(k), { repeat: false }, init);
      target.dispatchEvent(e);
      return e;
    };
    return { bridge, applied, press, stop, setTool: (t: string | null) => (tool = t) };
  };
  const settle = () => new Promise((r) => setTimeout(r, 5));

  it("reads the table once and applies a match to the current tool's style", async () => {
    const r = rig({ value: table });
    await settle();
    expect(r.press("r").defaultPrevented).toBe(true);
    r.setTool("geo");
    r.press("x");
    r.setTool(null);
    r.press("r");
    expect(r.applied).toEqual([
      ["draw", { drawColor: "red" }],
      ["geo", { dashStyle: "dashed" }],
    ]);
    expect(r.bridge.calls.filter((c) => c.cmd === "hotkey_list")).toHaveLength(1);
    r.stop();
    r.press("r");
    expect(r.applied).toHaveLength(2);
  });

  it("does nothing when the table cannot be read", async () => {
    const r = rig({ error: "global hotkeys are not available yet" });
    await settle();
    expect(r.press("r").defaultPrevented).toBe(false);
    expect(r.applied).toEqual([]);
  });
});
