// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it, vi } from "vitest";
import { resetIpcForTests, useTransport } from "../shell/ipc";
import { installMockBridge } from "../shell/mock-bridge";
import { mockTransport } from "../shell/transports";
import { FloatingPage } from "./FloatingPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => resetIpcForTests());

it("logs its own text when it cannot listen for the window's moves", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const bridge = installMockBridge({ answers: { "plugin:event|listen": { error: "not allowed" } } }, {});
  useTransport(mockTransport(bridge as never));
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  try {
    await act(async () => root.render(<FloatingPage />));
    await act(async () => new Promise((r) => setTimeout(r, 5)));
    expect(error.mock.calls.map((c) => c.map(String))).toContainEqual(["Failed to listen countdown floating window move:", "not allowed"]);
  } finally {
    act(() => root.unmount());
    host.remove();
    error.mockRestore();
  }
});
