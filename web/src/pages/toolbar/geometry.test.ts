import { afterEach, describe, expect, it, vi } from "vitest";
import type { ContextMenuItem } from "../../shell/command-types";
import {
  ClickDeferral,
  clickDelay,
  contentSize,
  contextMenuPosition,
  dragReached,
  fallbackMenuPosition,
  hitRegions,
  newDragId,
  stageScale,
  type ContentInput,
} from "./geometry";

afterEach(() => vi.useRealTimers());

describe("when a press becomes a drag", () => {
  it.each([
    ["touch or pen", true, [2, 0], false],
    ["touch or pen", true, [3, 0], true],
    ["touch or pen", true, [2.2, 2.2], true],
    ["mouse", false, [5, 0], false],
    ["mouse", false, [0, 6], true],
    ["mouse", false, [4, 4], false],
  ])("%s (manual %s) moved by %j starts a drag: %s", (_kind, manual, [dx, dy], starts) => {
    expect(dragReached(dx!, dy!, manual)).toBe(starts);
  });

  it("drag ids grow with time and stay exact integers", () => {
    const a = newDragId(1_700_000_000_000, 0.999);
    const b = newDragId(1_700_000_000_001, 0);
    expect(b).toBeGreaterThan(a);
    expect(Number.isSafeInteger(a)).toBe(true);
    expect(Number.isSafeInteger(newDragId(Date.now(), 0.9999999))).toBe(true);
  });
});

describe("click deferral", () => {
  it("a double click never also acts as a single click; a lone click acts after its delay", () => {
    vi.useFakeTimers();
    const single = vi.fn();
    const clicks = new ClickDeferral(single);
    // The browser's order for a double click: click, click, dblclick.
    clicks.click(220);
    vi.advanceTimersByTime(100);
    clicks.click(220);
    clicks.cancel();
    vi.advanceTimersByTime(1000);
    expect(single).not.toHaveBeenCalled();

    clicks.click(clickDelay(false, false));
    vi.advanceTimersByTime(219);
    expect(single).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(single).toHaveBeenCalledTimes(1);
  });

  it("a second click restarts the delay, so two slow clicks act once each", () => {
    vi.useFakeTimers();
    const single = vi.fn();
    const clicks = new ClickDeferral(single);
    clicks.click(430);
    vi.advanceTimersByTime(400);
    clicks.click(430);
    vi.advanceTimersByTime(400);
    expect(single).not.toHaveBeenCalled();
    vi.advanceTimersByTime(30);
    expect(single).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, false, 430],
    [true, true, 220],
    [false, false, 220],
  ])("orbit open %s, bar shown %s: waits %d ms", (orbit, bar, ms) => {
    expect(clickDelay(orbit, bar)).toBe(ms);
  });
});

describe("content size and stage scale", () => {
  const base: ContentInput = {
    phase: "idle",
    orbitOpen: false,
    barShown: false,
    direction: "horizontal",
    layout: "double-line",
    scale: 0.8,
    horizontalDoubleLineWidth: 504,
    opacityPanelVisible: false,
    frameInBrushOrder: false,
    windowSize: { width: 70, height: 70 },
  };

  it.each([
    ["collapsed: the ball", {}, { width: 64, height: 64 }],
    ["ball size 55: a 44 px ball", { scale: 0.55 }, { width: 44, height: 44 }],
    ["orbit: the square", { orbitOpen: true }, { width: 360, height: 360 }],
    ["a shape change in flight: the window", { phase: "opening", orbitOpen: true }, { width: 70, height: 70 }],
    ["horizontal double-line bar, scaled", { barShown: true }, { width: 504 * 0.8, height: 160 }],
    ["horizontal single-line bar with the opacity panel", { barShown: true, layout: "single-line", opacityPanelVisible: true, scale: 1 }, { width: 908, height: 208 }],
    ["horizontal double-line bar with the opacity panel", { barShown: true, opacityPanelVisible: true, scale: 1 }, { width: 504, height: 240 }],
    ["vertical single-line bar", { barShown: true, direction: "vertical", layout: "single-line", scale: 1 }, { width: 140, height: 836 }],
    ["vertical double-line bar with frame", { barShown: true, direction: "vertical", frameInBrushOrder: true, scale: 1 }, { width: 140, height: 592 }],
  ])("%s", (_name, over, size) => {
    const got = contentSize({ ...base, ...(over as Partial<ContentInput>) });
    expect(got.width).toBeCloseTo(size.width, 6);
    expect(got.height).toBeCloseTo(size.height, 6);
  });

  it.each([
    ["a window still growing on a screen that holds the content", { width: 403, height: 160 }, { width: 70, height: 70 }, { width: 1920, height: 1040 }, 1],
    ["a window that fits", { width: 64, height: 64 }, { width: 70, height: 70 }, { width: 1920, height: 1040 }, 1],
    ["a screen too small for the bar", { width: 908, height: 200 }, { width: 800, height: 200 }, { width: 800, height: 600 }, 800 / 908],
    ["an empty content", { width: 0, height: 0 }, { width: 70, height: 70 }, { width: 0, height: 0 }, 1],
  ])("%s", (_name, content, window, screen, expected) => {
    expect(stageScale(content, window, screen)).toBeCloseTo(expected, 9);
  });
});

describe("hit regions", () => {
  it("are fractions of the window in document order, the ball an ellipse, empty rectangles dropped", () => {
    const regions = hitRegions(
      [
        { rect: { left: 0, top: 40, right: 400, bottom: 160 }, ellipse: false },
        { rect: { left: 10, top: 10, right: 10, bottom: 50 }, ellipse: false },
        { rect: { left: 330, top: 62, right: 394, bottom: 126 }, ellipse: true },
      ],
      { width: 400, height: 160 },
    );
    expect(regions).toEqual([
      { left: 0, top: 0.25, right: 1, bottom: 1, ellipse: false },
      { left: 330 / 400, top: 62 / 160, right: 394 / 400, bottom: 126 / 160, ellipse: true },
    ]);
  });

  it("a window without width sends nothing", () => {
    expect(hitRegions([{ rect: { left: 0, top: 0, right: 1, bottom: 1 }, ellipse: false }], { width: 0, height: 100 })).toBeUndefined();
  });
});

describe("context menu placement", () => {
  const items: ContextMenuItem[] = [
    { id: "context_menu_settings", label: "Settings" },
    { id: "toolbar_expanded", label: "Expand Toolbar", kind: "check" },
    { id: "toolbar_invisible", label: "Hide Floating Button" },
  ];
  const monitor = { x: 0, y: 0, width: 1920, height: 1080 };
  const ball = { left: 3, top: 3, right: 67, bottom: 67 };

  it.each([
    ["near the top of a monitor it opens below", "horizontal", { x: 900, y: 10 }, 1, { x: -55, y: 71, align: "bottom-left" }],
    ["at the bottom right it opens above", "horizontal", { x: 1813, y: 1003 }, 1, { x: -81, y: -1, align: "top-left" }],
    ["vertical near the right edge it opens to the left", "vertical", { x: 1850, y: 500 }, 1, { x: -1, y: -22, align: "left-top" }],
    ["vertical elsewhere it opens to the right", "vertical", { x: 100, y: 500 }, 1, { x: 71, y: -22, align: "right-top" }],
    ["at scale 1.5 the sizes and result scale too", "horizontal", { x: 900, y: 10 }, 1.5, { x: -55, y: 71, align: "bottom-left" }],
  ])("%s", (_name, direction, outer, scaleFactor, expected) => {
    expect(contextMenuPosition({ items, direction: direction as "horizontal" | "vertical", ball, outer, scaleFactor, monitor })).toEqual(expected);
  });

  it("is kept inside the monitor at its left edge on a second monitor", () => {
    const second = { x: -1280, y: 0, width: 1280, height: 1024 };
    const p = contextMenuPosition({ items, direction: "horizontal", ball, outer: { x: -1280, y: 500 }, scaleFactor: 1, monitor: second });
    expect(p).toEqual({ x: 8, y: -1, align: "top-left" });
  });

  it.each([
    ["horizontal", { x: 3, y: 71, align: "bottom-left" }],
    ["vertical", { x: 71, y: 3, align: "right-top" }],
  ])("without the screen, %s opens beside the ball", (direction, expected) => {
    expect(fallbackMenuPosition(ball, direction as "horizontal" | "vertical")).toEqual(expected);
  });
});
