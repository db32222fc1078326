// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { interceptExternalLinks } from "./external-links";
import { resetIpcForTests, useTransport } from "./ipc";
import type { Transport } from "./protocol";

const tick = () => new Promise((r) => setTimeout(r, 5));

let calls: [string, unknown][];
let stop: () => void;
let leftToPage: boolean | undefined;
// Runs after the interceptor: notes what it left to the page, then keeps the test document from
// navigating.
const lastListener = (event: Event) => {
  leftToPage = !event.defaultPrevented;
  event.preventDefault();
};

beforeEach(() => {
  calls = [];
  const transport: Transport = {
    name: "test",
    invoke: (cmd, payload) => {
      calls.push([cmd, payload]);
      return Promise.resolve(null);
    },
    onMessage: () => {},
  };
  useTransport(transport);
  stop = interceptExternalLinks(document);
  window.addEventListener("click", lastListener);
  window.addEventListener("auxclick", lastListener);
});

afterEach(() => {
  stop();
  window.removeEventListener("click", lastListener);
  window.removeEventListener("auxclick", lastListener);
  document.body.innerHTML = "";
  resetIpcForTests();
});

function link(href: string, target?: string): HTMLAnchorElement {
  const a = document.createElement("a");
  a.setAttribute("href", href);
  if (target) a.setAttribute("target", target);
  a.textContent = "link";
  document.body.append(a);
  return a;
}

/** True when the click was left to the page (no new window was kept from opening). */
function click(a: HTMLElement, init: MouseEventInit = {}, type = "click"): boolean {
  leftToPage = undefined;
  a.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, composed: true, ...init }));
  return leftToPage ?? false;
}

describe("links that would open a new window", () => {
  it("ask the native opener for web addresses and open no window of their own", async () => {
    const cases: [HTMLAnchorElement, MouseEventInit, string][] = [
      [link("https://example.com/help", "_blank"), {}, "click"],
      [link("http://example.com/a?b=1", "_BLANK"), {}, "click"],
      [link("https://example.com/ctrl"), { ctrlKey: true }, "click"],
      [link("https://example.com/middle"), { button: 1 }, "auxclick"],
    ];
    for (const [a, init, type] of cases) expect(click(a, init, type)).toBe(false);
    await tick();
    expect(calls).toEqual([
      ["plugin:shell|open", { path: "https://example.com/help" }],
      ["plugin:shell|open", { path: "http://example.com/a?b=1" }],
      ["plugin:shell|open", { path: "https://example.com/ctrl" }],
      ["plugin:shell|open", { path: "https://example.com/middle" }],
    ]);
  });

  it("drop every other address without asking anything", async () => {
    for (const href of ["javascript:alert(1)", "file:///C:/Windows/System32/calc.exe", "mailto:a@example.com", "ms-settings:privacy"])
      expect(click(link(href, "_blank"))).toBe(false);
    const child = document.createElement("span");
    link("C:\\Windows\\System32\\calc.exe", "_blank").append(child);
    expect(click(child)).toBe(false);
    await tick();
    expect(calls).toEqual([]);
  });

  it("leave ordinary links and clicks to the page", async () => {
    expect(click(link("https://example.com/same"))).toBe(true);
    expect(click(link("#section", "_self"))).toBe(true);
    expect(click(link("https://example.com/right", "_blank"), { button: 2 })).toBe(true);
    await tick();
    expect(calls).toEqual([]);
  });
});
