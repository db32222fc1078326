import { createStore } from "jotai";
import { afterEach, describe, expect, it, vi } from "vitest";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge } from "../../shell/mock-bridge";
import { ConfigStoreAdapter } from "../../shell/store";
import { mockTransport } from "../../shell/transports";
import { AnswerOrder } from "./commanded";
import { configRecord, defaultMagnifier, defaultSpotlight, readRecord } from "./records";

const settle = () => new Promise((r) => setTimeout(r, 10));

function connect(config: Record<string, unknown> = {}) {
  const bridge = installMockBridge({ stores: { "config.json": config } }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

afterEach(() => {
  resetIpcForTests();
  vi.restoreAllMocks();
});

describe("readRecord", () => {
  it.each([
    ["nothing usable", "not json", defaultSpotlight],
    ["an array", "[1,2]", defaultSpotlight],
    ["a record without shape or switches", '{"size":300,"opacity":40}', { ...defaultSpotlight, size: 300, opacity: 40 }],
    ["an unknown shape and a size of the wrong type", '{"size":"big","shape":"hexagon","middleButtonInvoke":false}', { ...defaultSpotlight, middleButtonInvoke: false }],
    ["a plain object the native side wrote", { size: 250, shape: "square" }, { ...defaultSpotlight, size: 250, shape: "square" }],
  ])("reads %s", (_name, stored, expected) => {
    expect(readRecord(stored, defaultSpotlight)).toEqual(expected);
  });

  it("keeps every member of a whole magnifier record", () => {
    const whole = { size: 174, scale: 3.5, wheelShortcuts: false, shape: "rectangle", showMouseSkin: true };
    expect(readRecord(JSON.stringify(whole), defaultMagnifier)).toEqual(whole);
  });
});

describe("configRecord", () => {
  it("shows the defaults and counts as not loaded until the stored record has arrived", async () => {
    connect({ spotlight: '{"size":300,"opacity":40,"middleButtonInvoke":false}' });
    const rec = configRecord("spotlight", defaultSpotlight, new ConfigStoreAdapter());
    const store = createStore();
    const stop = store.sub(rec.value, () => {});
    expect(store.get(rec.loaded)).toBe(false);
    expect(store.get(rec.value)).toEqual(defaultSpotlight);
    await vi.waitFor(() => expect(store.get(rec.loaded)).toBe(true));
    expect(store.get(rec.value)).toEqual({ ...defaultSpotlight, size: 300, opacity: 40, middleButtonInvoke: false });
    stop();
  });

  it("loads as the defaults when nothing is stored", async () => {
    connect();
    const rec = configRecord("magnifier", defaultMagnifier, new ConfigStoreAdapter());
    const store = createStore();
    const stop = store.sub(rec.loaded, () => {});
    await vi.waitFor(() => expect(store.get(rec.loaded)).toBe(true));
    expect(store.get(rec.value)).toEqual(defaultMagnifier);
    stop();
  });

  it("writes the whole record as text and is not undone by the notices of its own older writes", async () => {
    const bridge = connect();
    const rec = configRecord("magnifier", defaultMagnifier, new ConfigStoreAdapter());
    const store = createStore();
    const seen: number[] = [];
    const stop = store.sub(rec.value, () => seen.push(store.get(rec.value).size));
    await vi.waitFor(() => expect(store.get(rec.loaded)).toBe(true));
    seen.length = 0;
    store.set(rec.value, { ...defaultMagnifier, size: 200 });
    store.set(rec.value, { ...defaultMagnifier, size: 300 });
    await vi.waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "plugin:store|set")).toHaveLength(2));
    await settle();
    expect(JSON.parse(bridge.stores["config.json"]!.magnifier as string)).toEqual({ ...defaultMagnifier, size: 300 });
    expect(seen).toEqual([200, 300]);
    stop();
  });

  it("follows a write from elsewhere, so the next whole-record write keeps it", async () => {
    const bridge = connect({ magnifier: JSON.stringify(defaultMagnifier) });
    const rec = configRecord("magnifier", defaultMagnifier, new ConfigStoreAdapter());
    const store = createStore();
    const stop = store.sub(rec.value, () => {});
    await vi.waitFor(() => expect(store.get(rec.loaded)).toBe(true));
    // The native side's Alt+wheel resize, as the store reports it.
    const resized = JSON.stringify({ ...defaultMagnifier, size: 174 });
    bridge.stores["config.json"]!.magnifier = resized;
    bridge.emit("store://change", { path: "config.json", resourceId: 0, key: "magnifier", exists: true, value: resized });
    await settle();
    await vi.waitFor(() => expect(store.get(rec.value).size).toBe(174));
    store.set(rec.value, { ...store.get(rec.value), scale: 3 });
    await vi.waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "plugin:store|set")).toHaveLength(1));
    expect(JSON.parse(bridge.stores["config.json"]!.magnifier as string)).toEqual({ ...defaultMagnifier, size: 174, scale: 3 });
    stop();
  });
});

describe("AnswerOrder", () => {
  it("applies answers in sending order only: an older value answered late is dropped", () => {
    const order = new AnswerOrder();
    const first = order.send();
    const second = order.send();
    const third = order.send();
    expect(order.answered(second, true)).toBe(true);
    expect(order.answered(first, true)).toBe(false);
    expect(order.pending).toBe(true);
    expect(order.answered(third, false)).toBe(false);
    expect(order.pending).toBe(false);
    const fourth = order.send();
    expect(order.answered(fourth, true)).toBe(true);
  });
});
