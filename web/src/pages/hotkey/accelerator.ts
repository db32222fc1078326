/**
 * The page side of the accelerator grammar: modifiers "Meta", "Ctrl", "Alt", "Shift" in that order,
 * then one key name, joined by "+". The hotkey fields build it from key events, and the canvas
 * matches key presses against stored hotkeys with the same names.
 */

export const MODIFIERS = ["Meta", "Ctrl", "Alt", "Shift"] as const;
export type Modifier = (typeof MODIFIERS)[number];

/** The parts of a key event the grammar reads (a DOM or React keyboard event serves). */
export type KeyEventLike = {
  code: string;
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
};

const ARROWS: Readonly<Record<string, string>> = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

const PUNCTUATION: Readonly<Record<string, string>> = {
  Backquote: "`",
  Backslash: "\\",
  BracketLeft: "[",
  BracketRight: "]",
  Comma: ",",
  Equal: "=",
  Minus: "-",
  Period: ".",
  Quote: "'",
  Semicolon: ";",
  Slash: "/",
};

const NAMED = new Set([
  "Backspace",
  "CapsLock",
  "Delete",
  "End",
  "Enter",
  "Home",
  "Insert",
  "PageDown",
  "PageUp",
  "PrintScreen",
  "ScrollLock",
  "Tab",
]);

const FUNCTION_KEY = /^F([1-9]|1[0-9]|2[0-4])$/;
const ONE_LETTER_OR_DIGIT = /^[\p{L}\p{N}]$/u;

/** The key name of a press, or none for modifiers alone, Escape and every key the grammar has no name for. */
function keyName(code: string, key: string): string | undefined {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1]!.toLowerCase();
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  // Keypad keys keep their code ("Numpad5", "NumpadAdd"), so keypad digits never pass for main-block digits.
  if (code.startsWith("Numpad")) return code;
  if (ARROWS[code]) return ARROWS[code];
  if (code === "Space") return "Space";
  if (FUNCTION_KEY.test(code)) return code;
  if (PUNCTUATION[code]) return PUNCTUATION[code];
  if (NAMED.has(code)) return code;
  if (ONE_LETTER_OR_DIGIT.test(key)) return key.toLowerCase();
  return undefined;
}

/** The modifiers held (in grammar order) followed by the key's name when it has one. */
export function keysFromKeyboardEvent(event: KeyEventLike): string[] {
  const keys: string[] = [];
  if (event.metaKey) keys.push("Meta");
  if (event.ctrlKey) keys.push("Ctrl");
  if (event.altKey) keys.push("Alt");
  if (event.shiftKey) keys.push("Shift");
  const name = keyName(event.code, event.key);
  if (name !== undefined) keys.push(name);
  return keys;
}

const isModifier = (part: string): part is Modifier => (MODIFIERS as readonly string[]).includes(part);

/**
 * Whether a captured key list may be saved: a key after at least one modifier, a function key alone,
 * or, on rows that allow it, a lone letter, digit or keypad digit.
 */
export function isCompleteCombination(keys: readonly string[], singleKey = false): boolean {
  const last = keys[keys.length - 1];
  if (last === undefined || isModifier(last)) return false;
  if (FUNCTION_KEY.test(last)) return true;
  if (keys.length === 1) return singleKey && (/^[a-z0-9]$/.test(last) || /^Numpad[0-9]$/.test(last));
  return keys.slice(0, -1).every(isModifier);
}

const NUMPAD_DIGIT = /^NUM(?:PAD)?\s*([0-9])$/;

function normalizePart(part: string): string {
  const upper = part.toUpperCase();
  switch (upper) {
    case "CONTROL":
    case "CTRL":
      return "Ctrl";
    case "COMMAND":
    case "CMD":
    case "SUPER":
    case "META":
      return "Meta";
    case "ALT":
    case "OPTION":
      return "Alt";
    case "SHIFT":
      return "Shift";
  }
  const m = NUMPAD_DIGIT.exec(upper);
  if (m) return `Numpad${m[1]}`;
  if (ONE_LETTER_OR_DIGIT.test(part)) return part.toLowerCase();
  return part;
}

/**
 * The form a stored accelerator has when built from key events, so that stored and pressed
 * combinations compare as equal texts. An empty or missing text gives null.
 */
export function normalizeAccelerator(value: string | null | undefined): string | null {
  if (!value) return null;
  const parts = value
    .split("+")
    .map((p) => p.trim())
    .filter((p) => p !== "")
    .map(normalizePart);
  const modifiers = MODIFIERS.filter((m) => parts.includes(m));
  const key = parts.find((p) => !isModifier(p));
  const result = key === undefined ? modifiers : [...modifiers, key];
  return result.length === 0 ? null : result.join("+");
}

/** The display form: keypad digits read "Num 5"; every other part as stored. */
export function formatAccelerator(text: string): string {
  return text
    .split("+")
    .map((part) => {
      const m = /^num(?:pad)?\s*([0-9])$/i.exec(part);
      return m ? `Num ${m[1]}` : part;
    })
    .join("+");
}
