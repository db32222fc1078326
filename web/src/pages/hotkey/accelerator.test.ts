import { describe, expect, it } from "vitest";
import { formatAccelerator, isCompleteCombination, keysFromKeyboardEvent, normalizeAccelerator, type KeyEventLike } from "./accelerator";

const press = (code: string, key: string, mods: Partial<Pick<KeyEventLike, "metaKey" | "ctrlKey" | "altKey" | "shiftKey">> = {}): KeyEventLike => ({
  code,
  key,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("keysFromKeyboardEvent", () => {
  it.each<[string, KeyEventLike, string[]]>([
    // Letters by position: a French layout's A key (code KeyQ) is still "q".
    ["letter by code, not key value", press("KeyQ", "a"), ["q"]],
    ["shifted letter stays lower case", press("KeyZ", "Z", { shiftKey: true }), ["Shift", "z"]],
    ["main-block digit by code even when shifted", press("Digit1", "!", { shiftKey: true }), ["Shift", "1"]],
    ["keypad digit", press("Numpad5", "5"), ["Numpad5"]],
    ["keypad digit with NumLock off (key Clear)", press("Numpad5", "Clear", { altKey: true }), ["Alt", "Numpad5"]],
    ["other keypad key keeps its code", press("NumpadAdd", "+"), ["NumpadAdd"]],
    ["keypad Enter keeps its code", press("NumpadEnter", "Enter"), ["NumpadEnter"]],
    ["arrow up", press("ArrowUp", "ArrowUp"), ["up"]],
    ["arrow down", press("ArrowDown", "ArrowDown"), ["down"]],
    ["arrow left", press("ArrowLeft", "ArrowLeft"), ["left"]],
    ["arrow right", press("ArrowRight", "ArrowRight"), ["right"]],
    ["space bar", press("Space", " "), ["Space"]],
    ["F1", press("F1", "F1"), ["F1"]],
    ["F24", press("F24", "F24"), ["F24"]],
    ["F25 has no name", press("F25", "F25"), []],
    ["backquote", press("Backquote", "`"), ["`"]],
    ["backslash", press("Backslash", "\\"), ["\\"]],
    ["left bracket", press("BracketLeft", "["), ["["]],
    ["right bracket", press("BracketRight", "]"), ["]"]],
    ["comma", press("Comma", ","), [","]],
    ["equal", press("Equal", "="), ["="]],
    ["minus", press("Minus", "-"), ["-"]],
    ["period", press("Period", "."), ["."]],
    ["quote", press("Quote", "'"), ["'"]],
    ["semicolon by code even with another layout's key value", press("Semicolon", "ö"), [";"]],
    ["slash", press("Slash", "/"), ["/"]],
    ["named key keeps its name", press("PageDown", "PageDown"), ["PageDown"]],
    ["Print Screen", press("PrintScreen", "PrintScreen", { ctrlKey: true }), ["Ctrl", "PrintScreen"]],
    ["Tab", press("Tab", "Tab"), ["Tab"]],
    ["unknown code with a one-letter key value", press("IntlRo", "Ж"), ["ж"]],
    ["unknown code with a long key value has no name", press("AudioVolumeUp", "AudioVolumeUp"), []],
    ["Control alone", press("ControlLeft", "Control", { ctrlKey: true }), ["Ctrl"]],
    ["Shift alone", press("ShiftRight", "Shift", { shiftKey: true }), ["Shift"]],
    ["Alt alone", press("AltLeft", "Alt", { altKey: true }), ["Alt"]],
    ["Meta alone", press("MetaLeft", "Meta", { metaKey: true }), ["Meta"]],
    ["Escape has no name", press("Escape", "Escape"), []],
    ["Ctrl with Escape gives only Ctrl", press("Escape", "Escape", { ctrlKey: true }), ["Ctrl"]],
    ["modifiers in grammar order", press("KeyK", "k", { shiftKey: true, altKey: true, ctrlKey: true, metaKey: true }), ["Meta", "Ctrl", "Alt", "Shift", "k"]],
  ])("%s", (_, event, keys) => {
    expect(keysFromKeyboardEvent(event)).toEqual(keys);
  });
});

describe("isCompleteCombination", () => {
  it.each<[string, string[], boolean, boolean]>([
    ["K alone on a toolbar row", ["k"], false, false],
    ["K alone on a colour row", ["k"], true, true],
    ["digit alone on a colour row", ["3"], true, true],
    ["keypad digit alone on a colour row", ["Numpad3"], true, true],
    ["other keypad key alone on a colour row", ["NumpadAdd"], true, false],
    ["Space alone on a colour row", ["Space"], true, false],
    ["punctuation alone on a colour row", [";"], true, false],
    ["F5 alone on a toolbar row", ["F5"], false, true],
    ["F24 alone", ["F24"], false, true],
    ["Ctrl alone", ["Ctrl"], false, false],
    ["Ctrl alone on a colour row", ["Ctrl"], true, false],
    ["Ctrl and Shift without a key", ["Ctrl", "Shift"], false, false],
    ["empty list", [], true, false],
    ["Ctrl+Shift+k", ["Ctrl", "Shift", "k"], false, true],
    ["Alt+Numpad5", ["Alt", "Numpad5"], false, true],
    ["Shift+Space", ["Shift", "Space"], false, true],
    ["two keys without a modifier", ["a", "b"], true, false],
  ])("%s", (_, keys, singleKey, complete) => {
    expect(isCompleteCombination(keys, singleKey)).toBe(complete);
  });
});

describe("normalizeAccelerator", () => {
  it.each<[string | null | undefined, string | null]>([
    ["Ctrl+Alt+z", "Ctrl+Alt+z"],
    ["ctrl + ALT + Z", "Ctrl+Alt+z"],
    ["Control+Option+Z", "Ctrl+Alt+z"],
    ["NUMPAD 5", "Numpad5"],
    ["alt+num5", "Alt+Numpad5"],
    ["Shift+Meta+a", "Meta+Shift+a"],
    ["cmd+super+x", "Meta+x"],
    ["Shift+F5", "Shift+F5"],
    ["Ctrl+NumpadAdd", "Ctrl+NumpadAdd"],
    ["Ctrl++k", "Ctrl+k"],
    ["Ctrl+a+b", "Ctrl+a"],
    ["Ctrl+Shift", "Ctrl+Shift"],
    ["", null],
    [" + ", null],
    [null, null],
    [undefined, null],
  ])("%j gives %j", (stored, normalized) => {
    expect(normalizeAccelerator(stored)).toBe(normalized);
  });

  it("gives what a key press of the same combination joins to", () => {
    const pressed = keysFromKeyboardEvent(press("Numpad7", "7", { shiftKey: true, ctrlKey: true })).join("+");
    expect(normalizeAccelerator("shift + ctrl + num 7")).toBe(pressed);
  });
});

describe("formatAccelerator", () => {
  it.each<[string, string]>([
    ["Numpad5", "Num 5"],
    ["Alt+Numpad5", "Alt+Num 5"],
    ["Ctrl+numpad 0", "Ctrl+Num 0"],
    ["NUM9", "Num 9"],
    ["Ctrl+NumpadAdd", "Ctrl+NumpadAdd"],
    ["Ctrl+Shift+k", "Ctrl+Shift+k"],
    ["", ""],
  ])("%j shows as %j", (text, shown) => {
    expect(formatAccelerator(text)).toBe(shown);
  });
});
