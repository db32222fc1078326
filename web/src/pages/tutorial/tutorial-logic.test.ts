import { describe, expect, it, vi } from "vitest";
import type { Recognized } from "../../whiteboard-kit/recognition/recognize";
import { recognizeStroke } from "../../whiteboard-kit/recognition/recognize";
import { createActionGuard, FALLBACK_ERROR, initialBackground, isCanvasTrial, keyCaps, shapeOutline, shortcutHeading, shortcutText, shownError, SHORTCUT_FAILED, SHORTCUT_LOADING, SHORTCUT_UNSET } from "./tutorial-logic";

describe("the error line", () => {
  it.each([
    ["a native refusal in Chinese is shown as it is", "请先关闭当前白板，再开始体验。原有白板内容不会用于教程。", "请先关闭当前白板，再开始体验。原有白板内容不会用于教程。"],
    ["an English failure is replaced", "Tutorial session expired", FALLBACK_ERROR],
    ["an Error's Chinese message is shown", new Error("放大镜启动失败"), "放大镜启动失败"],
    ["a character of the extension block counts (U+3400)", "\u3400 failed", "\u3400 failed"],
    ["a character past the range does not (U+A000)", "\ua000 failed", FALLBACK_ERROR],
    ["a failure that is not text is replaced", { code: 5 }, FALLBACK_ERROR],
    ["markup stays text", "<b>失败</b>", "<b>失败</b>"],
  ])("%s", (_name, error, shown) => {
    expect(shownError(error)).toBe(shown);
  });
});

describe("the screen-zoom key caps", () => {
  it.each([
    ["an empty binding", "", SHORTCUT_UNSET, [], null],
    ["no binding", null, SHORTCUT_UNSET, [], null],
    ["the default binding", "ctrl+1", "ctrl+1", ["Ctrl", "1"], "默认快捷键"],
    ["the default with spaces and capitals", "Ctrl + 1", "Ctrl + 1", ["Ctrl", "1"], "默认快捷键"],
    ["the plus key", "ctrl++", "ctrl++", ["Ctrl", "+"], "当前快捷键"],
    ["another binding", "alt+shift+z", "alt+shift+z", ["Alt", "Shift", "Z"], "当前快捷键"],
  ])("%s", (_name, value, text, caps, heading) => {
    expect(shortcutText(value)).toBe(text);
    expect(keyCaps(text)).toEqual(caps);
    if (heading) expect(shortcutHeading(text)).toBe(heading);
  });

  it("the status texts give no caps", () => {
    for (const status of [SHORTCUT_LOADING, SHORTCUT_UNSET, SHORTCUT_FAILED]) expect(keyCaps(status)).toEqual([]);
  });
});

const geo = (kind: Extract<Recognized, { kind: "geo" }>["geo"], rotation = 0): Recognized => ({ kind: "geo", geo: kind, origin: { x: 10, y: 20 }, rotation, w: 40, h: 20 });
const round = (points: { x: number; y: number }[]) => points.map((p) => [Math.round(p.x * 1000) / 1000, Math.round(p.y * 1000) / 1000]);

describe("the outline of a recognised shape", () => {
  it("an ellipse is 65 points round its box, closed", () => {
    const points = shapeOutline(geo("ellipse"));
    expect(points).toHaveLength(65);
    expect(round([points[0]!, points[16]!, points[32]!, points[48]!, points[64]!])).toEqual([
      [50, 30],
      [30, 40],
      [10, 30],
      [30, 20],
      [50, 30],
    ]);
  });

  it.each([
    ["triangle", [[30, 20], [50, 40], [10, 40], [30, 20]]],
    ["diamond", [[30, 20], [50, 30], [30, 40], [10, 30], [30, 20]]],
    ["trapezoid", [[20, 20], [40, 20], [50, 40], [10, 40], [20, 20]]],
    ["rectangle", [[10, 20], [50, 20], [50, 40], [10, 40], [10, 20]]],
  ] as const)("a %s in its box", (kind, expected) => {
    expect(round(shapeOutline(geo(kind)))).toEqual(expected);
  });

  it("a turned shape turns about its origin", () => {
    // A quarter turn: (x, y) in the box lands on (o.x - y, o.y + x).
    expect(round(shapeOutline(geo("rectangle", Math.PI / 2)))).toEqual([
      [10, 20],
      [10, 60],
      [-10, 60],
      [-10, 20],
      [10, 20],
    ]);
    expect(round(shapeOutline(geo("triangle", Math.PI / 2)))[1]).toEqual([-10, 60]);
  });

  it("a line is its two ends and a polygon closes on its first point", () => {
    expect(shapeOutline({ kind: "line", start: { x: 1, y: 2 }, end: { x: 3, y: 4 } })).toEqual([{ x: 1, y: 2 }, { x: 3, y: 4 }]);
    const vertices = [{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 5, y: 5 }];
    expect(shapeOutline({ kind: "polygon", polygon: "pentagon", vertices })).toEqual([...vertices, vertices[0]]);
  });

  it("a hand-drawn circle comes back as the 65-point ellipse", () => {
    const circle = Array.from({ length: 60 }, (_, i) => ({ x: 250 + 60 * Math.cos((i / 59) * 2 * Math.PI), y: 140 + 60 * Math.sin((i / 59) * 2 * Math.PI) }));
    const shape = recognizeStroke(circle);
    expect(shape).toMatchObject({ kind: "geo", geo: "ellipse" });
    expect(shapeOutline(shape!)).toHaveLength(65);
  });
});

describe("the tutorial's choices", () => {
  it.each([
    ["solid_dark_green", "solid_dark_green"],
    ["pattern_cartesian_single", "pattern_cartesian_single"],
    ["pattern_grid_dots", "solid_white"],
    [undefined, "solid_white"],
    [42, "solid_white"],
  ])("a stored background %s starts the whiteboard step on %s", (stored, shown) => {
    expect(initialBackground(stored)).toBe(shown);
  });

  it.each([
    ["draw", true],
    ["geometry", true],
    ["eraser", true],
    ["screenzoom", true],
    ["whiteboard", false],
    ["spotlight", false],
    ["magnifier", false],
  ])("a %s try-out runs in the canvas: %s", (tool, canvas) => {
    expect(isCanvasTrial({ tool })).toBe(canvas);
  });

  it("no try-out is no canvas try-out", () => {
    expect(isCanvasTrial(null)).toBe(false);
  });
});

describe("the action guard", () => {
  it("runs one action at a time and ignores a second while the first runs", async () => {
    const busy: boolean[] = [];
    const run = createActionGuard({ onBusy: (b) => busy.push(b), onStart: () => {}, onError: () => {} });
    let finish!: () => void;
    const first = vi.fn(() => new Promise<void>((r) => (finish = r)));
    const second = vi.fn(async () => {});
    const ran = run(first);
    expect(await run(second)).toBe(false);
    finish();
    expect(await ran).toBe(true);
    expect(second).not.toHaveBeenCalled();
    expect(busy).toEqual([true, false]);
    expect(await run(second)).toBe(true);
    expect(second).toHaveBeenCalledOnce();
  });

  it("clears the error first and reports a failure without throwing", async () => {
    const events: string[] = [];
    const run = createActionGuard({ onBusy: () => {}, onStart: () => events.push("start"), onError: (e) => events.push(`error ${String(e)}`) });
    await expect(run(async () => Promise.reject("Tutorial session ended"))).resolves.toBe(true);
    expect(events).toEqual(["start", "error Tutorial session ended"]);
  });
});
