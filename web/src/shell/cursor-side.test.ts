// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cursorAtom, cursorHideSystemAtom, cursorVisibleAtom } from "../state/atoms";
import { checkNativeModeSelection, startMagnifierListener } from "./cursor-side";
import { resetIpcForTests, useTransport } from "./ipc";
import { installMockBridge, type MockBridge } from "./mock-bridge";
import { mockTransport } from "./transports";

// Waits that expect nothing to happen; where something must happen, the test waits for it instead,
// so a loaded machine cannot make it fail.
const tick = () => new Promise((r) => setTimeout(r, 40));
const settled = (check: () => void) => vi.waitFor(check, { timeout: 5_000, interval: 10 });
const storedSkin = { encrypted: true, normal: "C:/res/skins/shou.webp", left: "", right: "", offset_x: 3, offset_y: 4, size: 2000, native_hotspots: {} };

function connect(cursorJson: Record<string, unknown>, answers = {}): MockBridge {
  const bridge = installMockBridge(
    {
      stores: { "cursor.json": cursorJson },
      answers: { set_skin: { value: null }, set_system_cursor_visible: { value: null }, ...answers },
    },
    {},
  );
  useTransport(mockTransport(bridge as never));
  return bridge;
}

const commands = (bridge: MockBridge) =>
  bridge.calls.filter((c) => !c.cmd.startsWith("plugin:store") && !c.cmd.startsWith("plugin:event|")).map((c) => [c.cmd, c.payload]);

beforeEach(() => localStorage.clear());
afterEach(() => resetIpcForTests());

describe("magnifier listener", () => {
  it("hides the skin live while the lens is open, keeps the stored skin, and restores it on close", async () => {
    const bridge = connect({ skin: storedSkin });
    const store = createStore();
    store.set(cursorAtom, "shou");
    store.set(cursorVisibleAtom, false);
    const stop = startMagnifierListener(store);

    bridge.emit("magnifier-state-changed", true);
    await settled(() => expect(bridge.stores["cursor.json"]!.system_cursor_visible).toBe(true));
    // A crash now must not lose the user's skin: the file and the selection are untouched.
    expect(bridge.stores["cursor.json"]!.skin).toEqual(storedSkin);
    expect(store.get(cursorAtom)).toBe("shou");
    expect(commands(bridge)).toEqual([
      ["set_skin", {}],
      ["set_system_cursor_visible", { visible: true }],
    ]);
    await settled(() => expect(store.get(cursorVisibleAtom)).toBe(true));

    bridge.calls.length = 0;
    bridge.emit("magnifier-state-changed", false);
    await settled(() => expect(commands(bridge)).toEqual([["set_skin", { data: storedSkin }]]));
    expect(store.get(cursorAtom)).toBe("shou");
    stop();
  });

  it("leaves a skin chosen while the lens was open alone", async () => {
    const bridge = connect({ skin: storedSkin });
    const store = createStore();
    store.set(cursorAtom, "shou");
    startMagnifierListener(store);
    bridge.emit("magnifier-state-changed", true);
    await settled(() => expect(commands(bridge)).toContainEqual(["set_skin", {}]));
    store.set(cursorAtom, "gangbi");
    bridge.calls.length = 0;
    bridge.emit("magnifier-state-changed", false);
    await tick();
    expect(commands(bridge)).toEqual([]);
  });

  it("keeps the system pointer hidden when the user hides it, and does nothing without a skin", async () => {
    const bridge = connect({ skin: storedSkin });
    const store = createStore();
    store.set(cursorHideSystemAtom, true);
    store.set(cursorVisibleAtom, false);
    startMagnifierListener(store);
    bridge.emit("magnifier-state-changed", true);
    bridge.emit("magnifier-state-changed", false);
    await tick();
    expect(commands(bridge)).toEqual([]);
  });

  it("in Windows cursor mode waits for the cursor program and leaves the pointer to it", async () => {
    const bridge = connect({ skin: storedSkin, native_cursor_mode: true });
    const store = createStore();
    store.set(cursorAtom, "mypack");
    store.set(cursorVisibleAtom, false);
    startMagnifierListener(store);
    bridge.emit("magnifier-state-changed", true);
    await settled(() => expect(commands(bridge)).toEqual([["set_skin", {}]]));
    bridge.emit("magnifier-state-changed", false);
    await settled(() =>
      expect(commands(bridge)).toEqual([
        ["set_skin", {}],
        ["set_skin", { data: storedSkin, waitForNative: true }],
      ]),
    );
  });
});

describe("native-mode selection check", () => {
  it.each([
    ["a built-in skin without a built-in pack is cleared", true, "shou", [], null],
    ["a built-in skin with its built-in pack stays", true, "shou", [{ id: "shou", builtin: true }], "shou"],
    ["a user pack of the same id does not count", true, "shou", [{ id: "shou", builtin: false }], null],
    ["overlay mode keeps it", false, "shou", [], "shou"],
    ["a user skin stays", true, "my-skin", [], "my-skin"],
  ])("%s", async (_name, nativeMode, selected, packs, expected) => {
    connect({ native_cursor_mode: nativeMode }, { list_native_cursor_packs: { value: packs } });
    const store = createStore();
    store.set(cursorAtom, selected);
    await checkNativeModeSelection(store);
    expect(store.get(cursorAtom)).toBe(expected);
  });
});
