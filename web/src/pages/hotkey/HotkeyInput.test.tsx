// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { i18n } from "../../i18n";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import type { Transport } from "../../shell/protocol";
import { HotkeyInput } from "./HotkeyInput";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Stored records as the native side answers hotkey_get; a delay holds one answer back.
const stored: Record<string, { value: string | null; conflict: boolean; delayMs?: number }> = {
  hotkey_screenshot: { value: "Ctrl+1", conflict: false, delayMs: 60 },
  hotkey_tool_magnifier: { value: "Alt+Numpad3", conflict: true },
};

let calls: [string, unknown][];
let root: Root;
let host: HTMLDivElement;

beforeAll(() => i18n.changeLanguage("en"));

beforeEach(() => {
  calls = [];
  const transport: Transport = {
    name: "test",
    invoke: (cmd, payload) => {
      calls.push([cmd, payload]);
      const name = (payload as { name: string }).name;
      const record = stored[name]!;
      return new Promise((r) => setTimeout(() => r({ name, value: record.value, conflict: record.conflict }), record.delayMs ?? 0));
    },
    onMessage: () => {},
  };
  useTransport(transport);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  resetIpcForTests();
});

const settle = (ms: number) => act(() => new Promise((r) => setTimeout(r, ms)));
const shown = () => host.querySelector("input")!.value;
const noted = () => host.textContent?.includes("Conflict") ?? false;

describe("HotkeyInput loading its own record", () => {
  it("shows what hotkey_get answers, ignoring the value and conflict props", async () => {
    act(() => root.render(<HotkeyInput name="hotkey_tool_magnifier" value="Ctrl+q" conflict={false} />));
    await settle(20);
    expect(calls).toEqual([["hotkey_get", { name: "hotkey_tool_magnifier" }]]);
    expect(shown()).toBe("Alt+Num 3");
    expect(noted()).toBe(true);
  });

  it("loads again when the name changes and drops the answer for the old name", async () => {
    act(() => root.render(<HotkeyInput name="hotkey_screenshot" />));
    act(() => root.render(<HotkeyInput name="hotkey_tool_magnifier" />));
    // The slow answer for hotkey_screenshot arrives last and must not replace the new record.
    await settle(120);
    expect(calls.map((c) => c[1])).toEqual([{ name: "hotkey_screenshot" }, { name: "hotkey_tool_magnifier" }]);
    expect(shown()).toBe("Alt+Num 3");
  });
});
