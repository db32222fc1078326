import { afterEach, describe, expect, it, vi } from "vitest";
import { Channel, emit, emitTo, invoke, listen, once, onWebMessage, resetIpcForTests, useTransport, type ShellEvent } from "./ipc";
import { installMockBridge, type MockAnswer } from "./mock-bridge";
import { createSseParser, devhostTransport, mockTransport, webview2Transport } from "./transports";

const tick = () => new Promise((r) => setTimeout(r, 5));

function connectMock(answers: Record<string, MockAnswer> = {}) {
  const bridge = installMockBridge({ answers }, {});
  useTransport(mockTransport(bridge as never));
  return bridge;
}

afterEach(() => resetIpcForTests());

describe("invoke over the mock bridge", () => {
  it("passes name and arguments through, and the command's value or error value back", async () => {
    const bridge = connectMock({
      set_skin_size: { value: null },
      powerpoint_navigate: { error: "NOT_CONNECTED" },
      hotkey_get: (p) => ({ name: p.name, value: "Ctrl+1", conflict: false }),
    });
    await expect(invoke("set_skin_size", { size: 167 })).resolves.toBeNull();
    await expect(invoke("powerpoint_navigate", { direction: 1, sessionId: "s1", slideId: 3 })).rejects.toBe("NOT_CONNECTED");
    await expect(invoke("hotkey_get", { name: "hotkey_tool_darw" })).resolves.toEqual({
      name: "hotkey_tool_darw",
      value: "Ctrl+1",
      conflict: false,
    });
    await expect(invoke("no_such_command")).rejects.toBe("Command no_such_command not found");
    expect(bridge.calls.map((c) => [c.cmd, c.payload])).toEqual([
      ["set_skin_size", { size: 167 }],
      ["powerpoint_navigate", { direction: 1, sessionId: "s1", slideId: 3 }],
      ["hotkey_get", { name: "hotkey_tool_darw" }],
      ["no_such_command", {}],
    ]);
  });
});

describe("events", () => {
  it("delivers {event, id, payload}, honours the target label, once and unlisten", async () => {
    const bridge = connectMock();
    const all: ShellEvent[] = [];
    const toSettings: unknown[] = [];
    const first: unknown[] = [];
    const stop = listen("powerpoint-state", (e) => all.push(e));
    listen("powerpoint-state", (e) => toSettings.push(e.payload), "settings");
    once("powerpoint-state", (e) => first.push(e.payload));

    bridge.emit("powerpoint-state", 1);
    bridge.emit("powerpoint-state", 2, "settings");
    bridge.emit("other-event", 3);
    await tick();
    stop();
    bridge.emit("powerpoint-state", 4);
    await tick();

    expect(all.map((e) => [e.event, e.payload])).toEqual([
      ["powerpoint-state", 1],
      ["powerpoint-state", 2],
    ]);
    expect(all[0]!.id).toBe(all[1]!.id);
    expect(toSettings).toEqual([2]);
    expect(first).toEqual([1]);
  });

  it("emits through the event plug-in, to all windows or one label", async () => {
    const bridge = connectMock();
    const seen: unknown[] = [];
    listen("ping", (e) => seen.push(e.payload));
    await emit("ping", { n: 1 });
    await emitTo("toolbar", "ping", { n: 2 });
    await tick();
    expect(bridge.calls).toEqual([
      { cmd: "plugin:event|listen", payload: { event: "ping", handler: 1 } },
      { cmd: "plugin:event|emit", payload: { event: "ping", payload: { n: 1 } } },
      { cmd: "plugin:event|emit_to", payload: { target: "toolbar", event: "ping", payload: { n: 2 } } },
    ]);
    expect(seen).toEqual([{ n: 1 }, { n: 2 }]);
  });
});

describe("native registration of listeners", () => {
  const eventCalls = (bridge: ReturnType<typeof connectMock>) =>
    bridge.calls.filter((c) => c.cmd.startsWith("plugin:event|")).map((c) => [c.cmd.slice("plugin:event|".length), c.payload]);

  it("tells the native side of each listen and unlisten, also when the unlisten comes before the id", async () => {
    let answerListen: (id: number) => void = () => {};
    const ids = [41, 42];
    const bridge = connectMock({
      "plugin:event|listen": () => new Promise((resolve) => (answerListen = resolve)),
    });
    const early = listen("a", () => {}, "settings");
    early(); // before the native side answered
    early();
    await tick();
    expect(eventCalls(bridge)).toEqual([["listen", { event: "a", target: "settings", handler: 1 }]]);
    answerListen(ids[0]!);
    await tick();
    expect(eventCalls(bridge).slice(1)).toEqual([["unlisten", { event: "a", eventId: 41 }]]);

    const late = listen("b", () => {});
    await tick();
    answerListen(ids[1]!);
    await tick();
    late();
    late();
    await tick();
    expect(eventCalls(bridge).slice(2)).toEqual([
      ["listen", { event: "b", handler: 2 }],
      ["unlisten", { event: "b", eventId: 42 }],
    ]);
  });

  it("once ends its native listener after the first event", async () => {
    const bridge = connectMock();
    const got: unknown[] = [];
    once("ready", (e) => got.push(e.payload));
    await tick();
    bridge.emit("ready", 1);
    bridge.emit("ready", 2);
    await tick();
    expect(got).toEqual([1]);
    expect(eventCalls(bridge)).toEqual([
      ["listen", { event: "ready", handler: 1 }],
      ["unlisten", { event: "ready", eventId: 1 }],
    ]);
  });

  it("a refused listen is reported once and its handler stays silent", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const bridge = connectMock({ "plugin:event|listen": { error: "Command plugin:event|listen not allowed by ACL" } });
      const got: unknown[] = [];
      const stop = listen("x", (e) => got.push(e.payload));
      listen("y", (e) => got.push(e.payload));
      await tick();
      bridge.emit("x", 1);
      bridge.emit("y", 2);
      await tick();
      stop();
      await tick();
      expect(got).toEqual([]);
      expect(warn).toHaveBeenCalledTimes(1);
      expect(String(warn.mock.calls[0]!.at(-1))).toBe("Command plugin:event|listen not allowed by ACL");
      expect(eventCalls(bridge).map(([cmd]) => cmd)).toEqual(["listen", "listen"]);
    } finally {
      warn.mockRestore();
    }
  });
});

describe("pushed messages", () => {
  it("routes channel data to its channel, web messages to their handlers and runs scripts", async () => {
    const bridge = connectMock({ start_download: { value: null } });
    const progress: unknown[] = [];
    const channel = new Channel<number>((n) => progress.push(n));
    await invoke("start_download", { onEvent: channel });
    expect(bridge.calls[0]!.payload).toEqual({ onEvent: channel.id });

    const web: unknown[] = [];
    onWebMessage((d) => web.push(d));
    bridge.push({ kind: "channel", channel: channel.id, data: 10 });
    bridge.push({ kind: "channel", channel: channel.id + 1, data: 99 });
    bridge.push({ kind: "message", data: { clear: true } });
    bridge.push({ kind: "eval", script: "globalThis.__evalRan = 42" });
    await tick();
    expect(progress).toEqual([10]);
    expect(web).toEqual([{ clear: true }]);
    expect((globalThis as Record<string, unknown>).__evalRan).toBe(42);
  });
});

describe("webview2 transport", () => {
  it("pairs replies with calls by id, in any order, and passes other data on as web messages", async () => {
    const posted: Array<{ id: number; cmd: string }> = [];
    let deliver: (e: { data: unknown }) => void = () => {};
    const transport = webview2Transport({
      postMessage: (m) => posted.push(m as never),
      addEventListener: (_t, l) => (deliver = l),
    });
    const pushed: unknown[] = [];
    transport.onMessage((m) => pushed.push(m));
    const a = transport.invoke("a", {});
    const b = transport.invoke("b", {});
    deliver({ data: { kind: "reply", id: posted[1]!.id, ok: false, error: "BUSY" } });
    deliver({ data: JSON.stringify({ kind: "reply", id: posted[0]!.id, ok: true, value: 7 }) });
    deliver({ data: { ink: [1, 2] } });
    await expect(a).resolves.toBe(7);
    await expect(b).rejects.toBe("BUSY");
    expect(pushed).toEqual([{ kind: "message", data: { ink: [1, 2] } }]);
  });
});

describe("devhost transport", () => {
  it("posts the invoke with the window token and unwraps the reply", async () => {
    const fetchImpl = vi.fn(async (_url: string, init?: RequestInit) => {
      const body = JSON.parse(String(init!.body));
      const reply =
        body.cmd === "good"
          ? { kind: "reply", id: body.id, ok: true, value: { x: 1 } }
          : { kind: "reply", id: body.id, ok: false, error: "command bad missing required key name" };
      return new Response(JSON.stringify(reply));
    });
    const transport = devhostTransport("tok123", fetchImpl as never);
    await expect(transport.invoke("good", { a: 1 })).resolves.toEqual({ x: 1 });
    await expect(transport.invoke("bad", {})).rejects.toBe("command bad missing required key name");
    const [url, init] = fetchImpl.mock.calls[0]!;
    expect(url).toBe("/__ipc/invoke");
    expect((init!.headers as Record<string, string>)["X-Devhost-Token"]).toBe("tok123");
    expect(JSON.parse(String(init!.body))).toMatchObject({ kind: "invoke", cmd: "good", payload: { a: 1 } });
  });

  it("reads pushed messages from the event stream, split anywhere", async () => {
    const events = [
      'data: {"kind":"event","event":"a","payload":1}\n\n',
      'data: {"kind":"eval","scr',
      'ipt":"void 0"}\r\n\r\n: keep-alive\n\n',
    ];
    const fetchImpl = vi.fn(async () => new Response(new Blob(events).stream()));
    const transport = devhostTransport("t", fetchImpl as never);
    const got: unknown[] = [];
    transport.onMessage((m) => got.push(m));
    await vi.waitFor(() => expect(got).toHaveLength(2));
    expect(got).toEqual([
      { kind: "event", event: "a", payload: 1 },
      { kind: "eval", script: "void 0" },
    ]);
    expect((fetchImpl.mock.calls[0] as unknown[])[0]).toBe("/__ipc/events");
  });

  it("opens a new event stream when the host drops one", async () => {
    let opened = 0;
    const fetchImpl = vi.fn(async () => {
      opened++;
      return new Response(new Blob([`data: {"kind":"event","event":"n","payload":${opened}}\n\n`]).stream());
    });
    const transport = devhostTransport("t", fetchImpl as never);
    const got: unknown[] = [];
    transport.onMessage((m) => got.push(m));
    await vi.waitFor(() => expect(got.length).toBeGreaterThanOrEqual(2), { timeout: 3000 });
    expect(got.slice(0, 2)).toEqual([
      { kind: "event", event: "n", payload: 1 },
      { kind: "event", event: "n", payload: 2 },
    ]);
  });

  it("rejects a refused call with the host's reason", async () => {
    const fetchImpl = vi.fn(async () => new Response("message nested too deeply", { status: 400 }));
    const transport = devhostTransport("t", fetchImpl as never);
    await expect(transport.invoke("x", {})).rejects.toThrow("devhost refused the call: 400 message nested too deeply");
  });

  it("joins multi-line data fields of one event", () => {
    const out: string[] = [];
    const feed = createSseParser((d) => out.push(d));
    feed("data: a\ndata: b\n\ndata: c");
    feed("\n\n");
    expect(out).toEqual(["a\nb", "c"]);
  });
});
