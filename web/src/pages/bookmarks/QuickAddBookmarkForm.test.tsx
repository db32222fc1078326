// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../../i18n";
import { resetIpcForTests, useTransport } from "../../shell/ipc";
import { installMockBridge, type MockBridge } from "../../shell/mock-bridge";
import { mockTransport } from "../../shell/transports";
import { QuickAddBookmarkForm } from "./QuickAddBookmarkForm";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let bridge: MockBridge;

beforeAll(() => i18n.changeLanguage("en"));

const existing = { id: "bookmark_1_a", type: "website", value: "https://a.org", title: "A", iconStyle: "auto" };

beforeEach(() => {
  bridge = installMockBridge(
    {
      stores: {
        "toolbar.json": {
          bookmarkSchemeConfig: {
            activeSchemeId: "s2",
            schemes: [
              { id: "s1", name: "One", bookmarks: [existing] },
              { id: "s2", name: "Two", bookmarks: [] },
            ],
          },
        },
      },
    },
    {},
  );
  useTransport(mockTransport(bridge as never));
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  resetIpcForTests();
});

const tick = () => act(() => new Promise<void>((r) => setTimeout(r, 10)));

/** Lets React and the mock bridge run until `check` holds; a loaded machine only makes it slower. */
async function until(check: () => boolean, what: string) {
  for (let waited = 0; !check(); waited += 10) {
    if (waited > 10_000) throw new Error(`still waiting for ${what}`);
    await tick();
  }
}

const radios = () => [...host.querySelectorAll('input[type="radio"]')].map((r) => (r as HTMLInputElement).value);

function type(testId: string, text: string) {
  const input = host.querySelector<HTMLInputElement>(`[data-testid="${testId}"]`)!;
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("the tutorial's quick-add form", () => {
  it("offers website and local only, without icon styles, and adds to the active scheme", async () => {
    const onAdded = vi.fn();
    const onClose = vi.fn();
    act(() => root.render(<QuickAddBookmarkForm onAdded={onAdded} onClose={onClose} />));
    await until(() => radios().length > 0, "the type choices");
    expect(host.querySelector(".ob-bookmark-dialog")).not.toBeNull();
    expect(radios()).toEqual(["website", "local"]);
    expect(host.querySelector('[data-testid="icon-style-auto"]')).toBeNull();

    type("bookmark-value", "example.com！");
    type("bookmark-title", "Example");
    await act(async () => host.querySelector<HTMLButtonElement>(".ob-bookmark-save")!.click());
    await until(() => onClose.mock.calls.length > 0, "the form to close after its save");

    const cfg = bridge.stores["toolbar.json"]!.bookmarkSchemeConfig as { schemes: { id: string; bookmarks: { value: string; title: string }[] }[] };
    expect(cfg.schemes[1]!.bookmarks.map((b) => [b.value, b.title])).toEqual([["https://example.com", "Example"]]);
    expect(cfg.schemes[0]!.bookmarks).toEqual([existing]);
    expect(onAdded).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("an empty save shows the errors and calls nothing", async () => {
    const onAdded = vi.fn();
    act(() => root.render(<QuickAddBookmarkForm onAdded={onAdded} />));
    await until(() => radios().length > 0, "the form");
    await act(async () => host.querySelector<HTMLButtonElement>(".ob-bookmark-save")!.click());
    await until(() => (host.textContent ?? "").includes("Please enter a title"), "the errors");
    expect(host.textContent).toContain("Please enter a website URL");
    expect(host.textContent).toContain("Please enter a title");
    expect(onAdded).not.toHaveBeenCalled();
    expect(bridge.calls.some((c) => c.cmd === "plugin:store|save")).toBe(false);
  });
});
