import { describe, expect, it } from "vitest";
import { canvasCursorMode, showsOwnCursor } from "./cursor-mode";

describe("the canvas cursor mode", () => {
  it.each([
    { skin: "shou", nativeMode: true, tool: "draw", cursorVisible: false, want: "nativeSkin" },
    { skin: "shou", nativeMode: true, tool: "laser", cursorVisible: true, want: "nativeSkin" },
    // Not a drawing tool: the native skin does not stand in, and the native mode is not off.
    { skin: "shou", nativeMode: true, tool: "select", cursorVisible: false, want: "editor" },
    { skin: null, nativeMode: true, tool: "draw", cursorVisible: false, want: "editor" },
    { skin: "shou", nativeMode: false, tool: "draw", cursorVisible: false, want: "hidden" },
    { skin: "shou", nativeMode: false, tool: null, cursorVisible: false, want: "hidden" },
    { skin: "shou", nativeMode: false, tool: "draw", cursorVisible: true, want: "editor" },
    // The native mode not yet read is not "off".
    { skin: "shou", nativeMode: undefined, tool: "draw", cursorVisible: false, want: "editor" },
    { skin: null, nativeMode: false, tool: "draw", cursorVisible: false, want: "editor" },
  ] as const)("skin $skin, native $nativeMode, tool $tool, cursorVisible $cursorVisible: $want", (row) => {
    expect(canvasCursorMode(row)).toBe(row.want);
    expect(showsOwnCursor(canvasCursorMode(row))).toBe(row.want !== "hidden");
  });
});
