// @vitest-environment jsdom
import { createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resetIpcForTests, useTransport } from "../shell/ipc";
import { installMockBridge } from "../shell/mock-bridge";
import { ConfigStoreAdapter } from "../shell/store";
import { mockTransport } from "../shell/transports";
import { persistedAtoms, toolbarDirectionAtom } from "./atoms";
import { configAtom, persistedAtom, RESET } from "./persisted";

const tick = () => new Promise((r) => setTimeout(r, 20));

/** What the browser does in every other window of the origin after a local-storage write. */
function deliverStorageEvent(key: string, oldValue: string | null) {
  window.dispatchEvent(new StorageEvent("storage", { key, oldValue, newValue: localStorage.getItem(key), storageArea: localStorage }));
}

beforeEach(() => localStorage.clear());
afterEach(() => resetIpcForTests());

describe("atoms in local storage", () => {
  it("keeps a second window in step through the storage event; the writer gets no event", () => {
    const writer = createStore();
    const other = createStore();
    const otherSeen: string[] = [];
    const writerSeen: string[] = [];
    other.sub(toolbarDirectionAtom, () => otherSeen.push(other.get(toolbarDirectionAtom)));
    writer.sub(toolbarDirectionAtom, () => writerSeen.push(writer.get(toolbarDirectionAtom)));

    writer.set(toolbarDirectionAtom, "vertical");
    expect(localStorage.getItem("toolbar.direction")).toBe('"vertical"');
    expect(other.get(toolbarDirectionAtom)).toBe("horizontal");

    deliverStorageEvent("toolbar.direction", '"horizontal"');
    expect(other.get(toolbarDirectionAtom)).toBe("vertical");
    expect(otherSeen).toEqual(["vertical"]);
    expect(writerSeen).toEqual(["vertical"]);
  });

  it.each([
    ["text that is not JSON", "en", "zh"],
    ["nothing stored", null, "zh"],
    ["JSON text of a code", '"ja"', "ja"],
  ])("reads %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("i18n", stored);
    // A page creates its atoms when its chunk loads, after the storage holds the text.
    expect(createStore().get(persistedAtom("i18n", "zh"))).toBe(expected);
  });

  it("the reset marker restores the default and removes the key", () => {
    const store = createStore();
    store.set(toolbarDirectionAtom, "vertical");
    store.set(toolbarDirectionAtom, RESET);
    expect(store.get(toolbarDirectionAtom)).toBe("horizontal");
    expect(localStorage.getItem("toolbar.direction")).toBeNull();
  });

  it("declares the 37 shared settings with their defaults", () => {
    const store = createStore();
    const local = Object.entries(persistedAtoms).filter(([k]) => k !== "toolbar.bookmark_name_visible" && k !== "canvas.laserSettings");
    expect(Object.keys(persistedAtoms)).toHaveLength(37);
    const defaults = Object.fromEntries(local.map(([k, a]) => [k, store.get(a as never)]));
    expect(defaults).toMatchObject({
      i18n: "zh",
      cursor: null,
      "skin.size": 30,
      "cursor.visible": true,
      "cursor.top": true,
      "skin.position": "top-left",
      local_cursors: [],
      "toolbar.layout": "double-line",
      "toolbar.pagination": {},
      whiteboardRightClickAction: "none",
      "canvas.cursorVisible": false,
      "powerpoint.support": true,
      "powerpoint.autoAnnotate": false,
      "powerpoint.autoScreenshot": false,
      "powerpoint.supportWps": true,
      "powerpoint.autoSaveInk": false,
    });
    expect(defaults.toolbar).toMatchObject({ protected: false, tool: null, drawColor: "red", arrowheadEndStyle: "arrow", geo: "rectangle" });
  });
});

describe("atoms in config.json", () => {
  it("store JSON text inside a string and read stored values, pending until the store answers", async () => {
    const bridge = installMockBridge({ stores: { "config.json": { "toolbar.bookmark_name_visible": "true", raw: false } } }, {});
    useTransport(mockTransport(bridge as never));
    const adapter = new ConfigStoreAdapter();
    const visible = configAtom("toolbar.bookmark_name_visible", false, adapter);
    const raw = configAtom("raw", true, adapter);
    const laser = configAtom("canvas.laserSettings", { delay: 1200, size: 4, opacity: 0.7 }, adapter);
    const store = createStore();
    store.sub(visible, () => {});
    store.sub(raw, () => {});
    store.sub(laser, () => {});
    await tick();
    expect(await store.get(visible)).toBe(true);
    // A plain false written by someone else is a value, not a missing key.
    expect(await store.get(raw)).toBe(false);
    expect(await store.get(laser)).toEqual({ delay: 1200, size: 4, opacity: 0.7 });

    store.set(visible, false);
    store.set(laser, { delay: 800, size: 6, opacity: 1 });
    // Each write is a store call away: on a loaded machine a fixed pause can end before they land.
    await expect.poll(() => bridge.stores["config.json"]).toMatchObject({
      "toolbar.bookmark_name_visible": "false",
      "canvas.laserSettings": '{"delay":800,"size":6,"opacity":1}',
    });
  });
});
