import { afterEach, describe, expect, it, vi } from "vitest";
import { resetIpcForTests, useTransport } from "./ipc";
import { installMockBridge } from "./mock-bridge";
import { ConfigStoreAdapter, Store } from "./store";
import { mockTransport } from "./transports";

const tick = () => new Promise((r) => setTimeout(r, 5));

function connect(config: Record<string, unknown> = {}, answers = {}) {
  const bridge = installMockBridge({ stores: { "config.json": config }, answers }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

afterEach(() => {
  resetIpcForTests();
  vi.restoreAllMocks();
});

describe("ConfigStoreAdapter.getItem", () => {
  it.each([
    ["a missing key", undefined, null],
    ["false", false, false],
    ["zero", 0, 0],
    ["an empty text", "", ""],
    ["the text false", "false", "false"],
    ["a record", { delay: 1 }, { delay: 1 }],
  ])("returns %s as stored", async (_name, stored, expected) => {
    connect(stored === undefined ? {} : { key: stored });
    await expect(new ConfigStoreAdapter().getItem("key")).resolves.toEqual(expected);
  });
});

describe("ConfigStoreAdapter writes", () => {
  it("opens config.json once, sets and deletes keys without saving, and logs the written pair", async () => {
    const bridge = connect({ old: 1 });
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const adapter = new ConfigStoreAdapter();
    await adapter.setItem("lang", "en");
    await adapter.removeItem("old");
    await adapter.getItem("lang");
    expect(bridge.stores["config.json"]).toEqual({ lang: "en" });
    const cmds = bridge.calls.map((c) => c.cmd);
    expect(cmds.filter((c) => c === "plugin:store|load")).toHaveLength(1);
    expect(cmds).not.toContain("plugin:store|save");
    expect(log.mock.calls[0]).toEqual(expect.arrayContaining(["lang", "en"]));
  });
});

describe("ConfigStoreAdapter.subscribeToChanges", () => {
  it("passes the current value once, then every change of that key only", async () => {
    connect({ "toolbar.bookmark_name_visible": "true" });
    const adapter = new ConfigStoreAdapter();
    const seen: unknown[] = [];
    const stop = adapter.subscribeToChanges("toolbar.bookmark_name_visible", (v) => seen.push(v));
    await tick();
    const writer = await Store.load("config.json");
    await writer.set("toolbar.bookmark_name_visible", "false");
    await writer.set("other", 1);
    await writer.delete("toolbar.bookmark_name_visible");
    await tick();
    stop();
    await writer.set("toolbar.bookmark_name_visible", "true");
    await tick();
    expect(seen).toEqual(["true", "false", null]);
  });

  it("does not pass a stale first read when a change arrived before it", async () => {
    const bridge = connect({ k: "old" });
    const adapter = new ConfigStoreAdapter();
    const seen: unknown[] = [];
    // The first read answers only after a change event has been delivered.
    let releaseGet: () => void = () => {};
    const gate = new Promise<void>((r) => (releaseGet = r));
    const originalInvoke = bridge.invoke.bind(bridge);
    bridge.invoke = async (cmd, payload) => {
      if (cmd === "plugin:store|get") {
        const answer = await originalInvoke(cmd, payload);
        await gate;
        return answer;
      }
      return originalInvoke(cmd, payload);
    };
    adapter.subscribeToChanges("k", (v) => seen.push(v));
    await tick();
    bridge.stores["config.json"]!.k = "new";
    bridge.emit("store://change", { path: "config.json", resourceId: 0, key: "k", exists: true, value: "new" });
    await tick();
    releaseGet();
    await tick();
    expect(seen).toEqual(["new"]);
  });

  it("reports a store that cannot be opened", async () => {
    connect({}, { "plugin:store|load": { error: "store unavailable" } });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    new ConfigStoreAdapter().subscribeToChanges("k", () => {});
    await tick();
    expect(error).toHaveBeenCalledWith("Could not subscribe to the config.json store", "store unavailable");
  });
});
