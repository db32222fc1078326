import { isNativeMessage, type InvokeMessage, type NativeMessage, type Transport } from "./protocol";

type Handler = (message: NativeMessage) => void;

/** Pairs replies with their calls by id; shared by the transports that carry replies as messages. */
class PendingCalls {
  private next = 1;
  private readonly calls = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();

  start(): { id: number; done: Promise<unknown> } {
    const id = this.next++;
    const done = new Promise<unknown>((resolve, reject) => this.calls.set(id, { resolve, reject }));
    return { id, done };
  }

  /** True when the message was a reply to one of our calls. */
  settle(message: NativeMessage): boolean {
    if (message.kind !== "reply") return false;
    const call = this.calls.get(message.id);
    if (!call) return true;
    this.calls.delete(message.id);
    if (message.ok) call.resolve(message.value);
    else call.reject(message.error);
    return true;
  }
}

type WebViewHost = {
  postMessage(message: unknown): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
};

/** WebView2: web messages both ways. */
export function webview2Transport(host: WebViewHost): Transport {
  const pending = new PendingCalls();
  const handlers: Handler[] = [];
  host.addEventListener("message", (event) => {
    let data = event.data;
    if (typeof data === "string") {
      try {
        data = JSON.parse(data);
      } catch {
        // not JSON: pass the text on as it is
      }
    }
    // Anything outside the protocol is a plain web message posted to the page.
    const message: NativeMessage = isNativeMessage(data) ? data : { kind: "message", data };
    if (pending.settle(message)) return;
    for (const h of handlers) h(message);
  });
  return {
    name: "webview2",
    invoke(cmd, payload) {
      const { id, done } = pending.start();
      const message: InvokeMessage = { kind: "invoke", id, cmd, payload };
      host.postMessage(message);
      return done;
    },
    onMessage(handler) {
      handlers.push(handler);
    },
  };
}

/** Splits a server-sent-event stream into the data of each event. */
export function createSseParser(onData: (data: string) => void): (chunk: string) => void {
  let buffer = "";
  return (chunk) => {
    buffer += chunk.replace(/\r\n?/g, "\n");
    let end: number;
    while ((end = buffer.indexOf("\n\n")) >= 0) {
      const block = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      const data = block
        .split("\n")
        .filter((line) => line.startsWith("data:"))
        .map((line) => line.slice(line.startsWith("data: ") ? 6 : 5));
      if (data.length > 0) onData(data.join("\n"));
    }
  };
}

/**
 * Devhost: an invoke is one POST whose answer is the reply; pushed messages come as server-sent events.
 * EventSource cannot send the token header, so the event stream is read with fetch.
 */
export function devhostTransport(token: string, fetchImpl: typeof fetch = fetch.bind(globalThis)): Transport {
  const handlers: Handler[] = [];
  let nextId = 1;
  let streaming = false;

  const deliver = (text: string) => {
    let data: unknown;
    try {
      data = JSON.parse(text);
    } catch {
      return;
    }
    if (isNativeMessage(data) && data.kind !== "reply") for (const h of handlers) h(data);
  };

  const stream = async () => {
    const response = await fetchImpl("/__ipc/events", { headers: { "X-Devhost-Token": token }, cache: "no-store" });
    if (!response.ok || !response.body) throw new Error(`event stream refused: ${response.status}`);
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    const feed = createSseParser(deliver);
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      feed(value);
    }
  };

  // The host drops a stream that falls behind (and ends them all when it stops); what it sends
  // meanwhile waits for the window's next stream, so the page reconnects, a little later each time.
  const keepStreaming = async () => {
    let pause = 100;
    for (;;) {
      const opened = Date.now();
      try {
        await stream();
      } catch (e) {
        console.error("devhost event stream ended:", e);
      }
      if (Date.now() - opened > 10_000) pause = 100;
      await new Promise((resolve) => setTimeout(resolve, pause));
      pause = Math.min(pause * 2, 5_000);
    }
  };

  return {
    name: "devhost",
    async invoke(cmd, payload) {
      const message: InvokeMessage = { kind: "invoke", id: nextId++, cmd, payload };
      // The reply is never cached: skipping the browser's cache saves a look-up on every call.
      const response = await fetchImpl("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Devhost-Token": token },
        body: JSON.stringify(message),
        cache: "no-store",
      });
      // A message the host could not read is answered with the reason, as text.
      if (!response.ok) throw new Error(`devhost refused the call: ${response.status} ${await response.text()}`);
      const reply: unknown = await response.json();
      if (!isNativeMessage(reply) || reply.kind !== "reply") throw new Error("malformed reply from devhost");
      if (!reply.ok) throw reply.error;
      return reply.value;
    },
    onMessage(handler) {
      handlers.push(handler);
      if (!streaming) {
        streaming = true;
        void keepStreaming();
      }
    },
  };
}

/** The test bridge object that `installMockBridge` puts on the window. */
export type MockBridgeHost = {
  invoke(cmd: string, payload: unknown): Promise<unknown>;
  onMessage(handler: (message: NativeMessage) => void): void;
};

export function mockTransport(bridge: MockBridgeHost): Transport {
  return {
    name: "mock",
    invoke: (cmd, payload) => bridge.invoke(cmd, payload),
    onMessage: (handler) => bridge.onMessage(handler),
  };
}

/** Outside any host (a plain browser tab): every call fails, nothing arrives. */
export function detachedTransport(): Transport {
  return {
    name: "detached",
    invoke: (cmd) => Promise.reject(`no native host for ${cmd}`),
    onMessage: () => {},
  };
}

type HostWindow = {
  location: { search: string };
  sessionStorage?: Pick<Storage, "getItem" | "setItem">;
  chrome?: { webview?: WebViewHost };
  __tamberloMockBridge?: MockBridgeHost;
};

const DEVHOST_TOKEN_KEY = "__devhost_token";

/** Picks the transport of the window the page runs in. */
export function detectTransport(win: HostWindow): Transport {
  if (win.__tamberloMockBridge) return mockTransport(win.__tamberloMockBridge);
  if (win.chrome?.webview) return webview2Transport(win.chrome.webview);
  // The router may drop the query string (redirects) and the tab may reload: keep the token for the tab.
  let token = new URLSearchParams(win.location.search).get("devhost_token");
  if (token) win.sessionStorage?.setItem(DEVHOST_TOKEN_KEY, token);
  else token = win.sessionStorage?.getItem(DEVHOST_TOKEN_KEY) ?? null;
  if (token) return devhostTransport(token);
  return detachedTransport();
}
