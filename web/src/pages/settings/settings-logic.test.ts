// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { inLogCorner } from "./AboutPage";
import { pressStartsDrag } from "./drag";
import { readConflictRecord, withIgnore } from "./HotkeyConflictPage";
import { isActiveRoute, isSettingsHandOverRoute, NAVIGATE_KEY, takeHandOverRoute } from "./navigation";

function memoryStorage(initial: Record<string, string>) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    removeItem: (k: string) => void data.delete(k),
  };
}

describe("navigation hand-over", () => {
  it.each([
    ["/settings/floatingball/bookmark", "/settings/floatingball/bookmark"],
    ["/settings/hotkey", "/settings/hotkey"],
    ["/settings/features/powerpoint", "/settings/features/powerpoint"],
    // Other windows' pages, unknown pages and the bare frame are dropped.
    ["/toolbar", null],
    ["/settings", null],
    ["/settings/", null],
    ["/settings/nowhere", null],
    ["https://example.com/settings/basic", null],
    ["/settings/basic/../../toolbar", null],
  ])("a stored %s is followed as %s, and the key is gone either way", (stored, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const storage = memoryStorage({ [NAVIGATE_KEY]: stored });
    expect(takeHandOverRoute(storage)).toBe(expected);
    expect(storage.data.has(NAVIGATE_KEY)).toBe(false);
  });

  it("follows a stored route only once", () => {
    const storage = memoryStorage({ [NAVIGATE_KEY]: "/settings/about" });
    expect(takeHandOverRoute(storage)).toBe("/settings/about");
    expect(takeHandOverRoute(storage)).toBeNull();
  });

  it("leaves an empty key alone", () => {
    const storage = memoryStorage({ [NAVIGATE_KEY]: "" });
    expect(takeHandOverRoute(storage)).toBeNull();
    expect(isSettingsHandOverRoute("")).toBe(false);
  });
});

describe("active link rule", () => {
  it.each([
    ["/settings/features", "/settings/features/magnifier", true],
    ["/settings/features/magnifier", "/settings/features/magnifier", true],
    ["/settings/features/magnifier", "/settings/features/magnifier/", true],
    ["/settings/features/magnifier", "/settings/features/spotlight", false],
    // A segment is compared whole, never as a text prefix.
    ["/settings/floatingball/general", "/settings/floatingball/generalx", false],
    ["/settings/basic", "/settings", false],
  ])("%s is active at %s: %s", (to, here, active) => {
    expect(isActiveRoute(to, here)).toBe(active);
  });
});

describe("header press", () => {
  document.body.innerHTML = `
    <header id="h">
      <span id="space">x</span>
      <button id="btn"><svg><path id="icon"/></svg></button>
      <a id="link" href="#">a</a><input id="input"/><textarea id="text"></textarea><select id="select"></select>
      <div role="button" id="role">r</div>
      <div data-no-window-drag id="marked"><span id="inside">m</span></div>
    </header>`;
  it.each([
    ["h", true],
    ["space", true],
    ["btn", false],
    ["icon", false],
    ["link", false],
    ["input", false],
    ["text", false],
    ["select", false],
    ["role", false],
    ["marked", false],
    ["inside", false],
  ])("pressing #%s starts a drag: %s", (id, drags) => {
    expect(pressStartsDrag(document.getElementById(id))).toBe(drags);
  });
});

describe("log folder corner", () => {
  it.each([
    [1000 - 180, 700 - 180, true],
    [999, 699, true],
    [1000 - 181, 699, false],
    [999, 700 - 181, false],
    [10, 10, false],
  ])("(%i, %i) in a 1000 by 700 window is in the corner: %s", (x, y, inside) => {
    expect(inLogCorner(x, y, 1000, 700)).toBe(inside);
  });
});

describe("hotkey conflict record", () => {
  it.each([
    [JSON.stringify({ ignore: true, since: 3 }), { ignore: true, since: 3 }],
    [{ ignore: true }, { ignore: true }],
    ["{not json", {}],
    ["[1,2]", {}],
    ["5", {}],
    [null, {}],
  ])("stored %j reads as %j", (stored, record) => {
    expect(readConflictRecord(stored)).toEqual(record);
  });

  it("sets ignore and keeps the record's other members", () => {
    expect(JSON.stringify(withIgnore({ ignore: false, note: "kept" }, true))).toBe('{"ignore":true,"note":"kept"}');
    expect(withIgnore({}, false)).toEqual({ ignore: false });
  });
});
