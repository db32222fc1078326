import { describe, expect, it } from "vitest";
import { detectTransport } from "./transports";

function fakeWindow(search: string, session: Map<string, string>, extra: Record<string, unknown> = {}) {
  return {
    location: { search },
    sessionStorage: { getItem: (k: string) => session.get(k) ?? null, setItem: (k: string, v: string) => void session.set(k, v) },
    ...extra,
  };
}

describe("detectTransport", () => {
  it("prefers the test bridge, then WebView2, then the devhost token, else none", () => {
    const session = new Map<string, string>();
    const bridge = { invoke: async () => null, onMessage: () => {} };
    const webview = { postMessage: () => {}, addEventListener: () => {} };
    expect(detectTransport(fakeWindow("?devhost_token=a", session, { __tamberloMockBridge: bridge })).name).toBe("mock");
    expect(detectTransport(fakeWindow("?devhost_token=a", new Map(), { chrome: { webview } })).name).toBe("webview2");
    expect(detectTransport(fakeWindow("", new Map())).name).toBe("detached");
  });

  it("keeps the devhost token for the tab once the address has lost it", () => {
    const session = new Map<string, string>();
    expect(detectTransport(fakeWindow("?view=x&devhost_token=tok", session)).name).toBe("devhost");
    expect(detectTransport(fakeWindow("", session)).name).toBe("devhost");
    expect(session.get("__devhost_token")).toBe("tok");
  });
});
