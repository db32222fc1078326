import { describe, expect, it } from "vitest";
import { contrastPair, DARK_TEXT, LIGHT_TEXT } from "./contrast";
import { navigatorState } from "./navigator";
import { pasteLayout, pasteScale } from "./paste-layout";
import { backgroundPlacement, exportBounds, freeFolderName, joinPath, localStamp, pageFiles, windowTiles } from "./save-plan";

describe("contrast pairs", () => {
  it.each([
    ["#1b4d3e", LIGHT_TEXT],
    ["#d0d0d0", DARK_TEXT],
    ["#000", LIGHT_TEXT],
    ["#fff", DARK_TEXT],
    ["#a5a5a5", LIGHT_TEXT], // luminance 165 exactly is not above it
    ["#a6a6a6", DARK_TEXT],
    ["red", DARK_TEXT],
    ["#12345", DARK_TEXT],
  ])("%s gets its pair", (colour, pair) => {
    expect(contrastPair(colour)).toEqual(pair);
  });
});

describe("paste layout", () => {
  it.each([
    { name: "small images keep their size", images: [{ w: 100, h: 50 }], view: { w: 1000, h: 500 }, k: 1 },
    { name: "a wide row shrinks to 95 % of the width", images: [{ w: 1000, h: 100 }, { w: 1000, h: 100 }], view: { w: 1000, h: 500 }, k: 0.475 },
    { name: "the tallest image fits 95 % of the height", images: [{ w: 100, h: 1000 }, { w: 100, h: 200 }], view: { w: 1000, h: 500 }, k: 0.475 },
    { name: "the smaller of both limits wins", images: [{ w: 1900, h: 400 }], view: { w: 1000, h: 500 }, k: 0.5 },
  ])("$name (k = $k)", ({ images, view, k }) => {
    expect(pasteScale(images, view)).toBeCloseTo(k, 6);
  });

  it("lays the row out left to right, centred, each image centred vertically", () => {
    const { boxes } = pasteLayout([{ w: 200, h: 100 }, { w: 100, h: 300 }], { x: 0, y: 0, w: 1000, h: 500 });
    expect(boxes).toEqual([
      { x: 350, y: 200, w: 200, h: 100 },
      { x: 550, y: 100, w: 100, h: 300 },
    ]);
  });
});

describe("page navigator", () => {
  it.each([
    { index: 0, count: 1, want: { number: 1, canPrevious: false, canNext: true, adds: true } },
    { index: 0, count: 3, want: { number: 1, canPrevious: false, canNext: true, adds: false } },
    { index: 2, count: 3, want: { number: 3, canPrevious: true, canNext: true, adds: true } },
    { index: 98, count: 100, want: { number: 99, canPrevious: true, canNext: true, adds: false } },
    { index: 99, count: 100, want: { number: 100, canPrevious: true, canNext: false, adds: false } },
  ])("page $index of $count", ({ index, count, want }) => {
    expect(navigatorState(index, count)).toMatchObject({ ...want, count });
  });
});

describe("save plan", () => {
  it("writes a file only for pages with shapes, numbered by page", () => {
    expect(pageFiles([3, 0, 5])).toEqual([
      { index: 0, file: "1.png" },
      { index: 2, file: "3.png" },
    ]);
    expect(pageFiles([0, 0])).toEqual([]);
  });

  it("names the folder after the prefix and the local time, with _1, _2 when a save in that second took the name", async () => {
    const when = new Date(2026, 0, 2, 3, 4, 5);
    expect(localStamp(when)).toBe("20260102030405");
    const taken = new Set<string>();
    const free = (n: string) => Promise.resolve(taken.has(n));
    const names: string[] = [];
    for (let i = 0; i < 3; i++) {
      const name = await freeFolderName("Board", when, free);
      taken.add(name);
      names.push(name);
    }
    expect(names).toEqual(["Board_20260102030405", "Board_20260102030405_1", "Board_20260102030405_2"]);
  });

  it("joins with the picked folder's separator", () => {
    expect(joinPath("C:\\Users\\me", "a")).toBe("C:\\Users\\me\\a");
    expect(joinPath("C:\\", "a")).toBe("C:\\a");
    expect(joinPath("/home/me/", "a")).toBe("/home/me/a");
  });

  it.each([
    { name: "no shapes: the client area", shapes: null, want: { x: 0, y: 0, w: 800, h: 450 } },
    { name: "shapes inside: the client area", shapes: { x: 10, y: 10, w: 100, h: 100 }, want: { x: 0, y: 0, w: 800, h: 450 } },
    { name: "ink beyond the window's right and bottom is kept", shapes: { x: 700, y: 300, w: 1100, h: 700 }, want: { x: 0, y: 0, w: 1800, h: 1000 } },
    { name: "ink left of and above the origin is kept", shapes: { x: -50, y: -20, w: 100, h: 40 }, want: { x: -50, y: -20, w: 850, h: 470 } },
  ])("export bounds: $name", ({ shapes, want }) => {
    expect(exportBounds({ w: 800, h: 450 }, shapes)).toEqual(want);
  });
});

describe("the background of a saved picture", () => {
  const window = { w: 800, h: 450 };
  it.each([
    { size: "100% 100%", image: { w: 1600, h: 900 }, want: { x: 0, y: 0, w: 800, h: 450 } },
    { size: "72% auto", image: { w: 1600, h: 900 }, want: { x: 112, y: 63, w: 576, h: 324 } },
    { size: "auto", image: { w: 400, h: 100 }, want: { x: 200, y: 175, w: 400, h: 100 } },
  ])("a picture of size $size sits where the window shows it", ({ size, image, want }) => {
    const got = backgroundPlacement(size, window, image);
    for (const k of ["x", "y", "w", "h"] as const) expect(got[k]).toBeCloseTo(want[k], 6);
  });

  it.each([
    { name: "a picture the size of the window is the window", at: { x: 0, y: 0 }, picture: { w: 800, h: 450 }, want: [[0, 0]] },
    { name: "ink to the right repeats the window to the right", at: { x: 0, y: 0 }, picture: { w: 1800, h: 450 }, want: [[0, 0], [800, 0], [1600, 0]] },
    { name: "ink above and to the left repeats it from before the window", at: { x: 100, y: 50 }, picture: { w: 900, h: 500 }, want: [[-700, -400], [100, -400], [-700, 50], [100, 50]] },
  ])("tiles: $name", ({ at, picture, want }) => {
    expect(windowTiles({ ...at, ...window }, picture)).toEqual(want.map(([x, y]) => ({ x, y, ...window })));
  });
});
