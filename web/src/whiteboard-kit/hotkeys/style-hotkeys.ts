import { invoke } from "../../shell/ipc";

export type StylePatch = { dashStyle: "draw" | "dashed" } | { drawColor: string };

const actions: Record<string, StylePatch> = {
  hotkey_line_draw: { dashStyle: "draw" },
  hotkey_line_dashed: { dashStyle: "dashed" },
  hotkey_color_red: { drawColor: "red" },
  hotkey_color_yellow: { drawColor: "yellow" },
  hotkey_color_blue: { drawColor: "blue" },
  hotkey_color_green: { drawColor: "green" },
  hotkey_color_black: { drawColor: "black" },
  hotkey_color_grey: { drawColor: "grey" },
  hotkey_color_white: { drawColor: "white" },
  hotkey_color_violet: { drawColor: "violet" },
};

type KeyLike = { key: string; ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean };

const MODIFIER_KEYS = new Set(["Control", "Alt", "Shift", "Meta"]);

/** A key event as hotkey text: modifiers in the order Ctrl, Alt, Shift, Meta, then the key; null for a bare modifier. */
export function keyCombination(e: KeyLike): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const key = e.key === " " ? "Space" : e.key.length === 1 ? e.key.toLowerCase() : e.key;
  return [e.ctrlKey && "Ctrl", e.altKey && "Alt", e.shiftKey && "Shift", e.metaKey && "Meta", key].filter(Boolean).join("+");
}

const normalise = (text: string) =>
  text
    .split("+")
    .map((part) => part.trim().toLowerCase())
    .map((part) => (part === "control" ? "ctrl" : part))
    .join("+");

export type Hotkey = { name: string; value: string | null; conflict?: boolean };

/** The style change a key event asks for, by the hotkey table. */
export function styleForKey(table: readonly Hotkey[], e: KeyLike): StylePatch | null {
  const combination = keyCombination(e);
  if (!combination) return null;
  const wanted = normalise(combination);
  for (const hotkey of table) {
    const patch = actions[hotkey.name];
    if (patch && typeof hotkey.value === "string" && hotkey.value !== "" && normalise(hotkey.value) === wanted) return patch;
  }
  return null;
}

function inTextArea(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return el.tagName === "TEXTAREA" || el.tagName === "INPUT" || el.tagName === "SELECT" || el.isContentEditable === true;
}

/**
 * Listens for the colour and line-style hotkeys while a tool is selected. The table is read once;
 * until it arrives (or when it cannot be read) no key does anything.
 */
export function installStyleHotkeys(target: Pick<Window, "addEventListener" | "removeEventListener">, options: { currentTool: () => string | null; apply: (tool: string, patch: StylePatch) => void }): () => void {
  let table: Hotkey[] = [];
  let stopped = false;
  invoke("hotkey_list").then(
    (list) => {
      if (!stopped && Array.isArray(list)) table = list as Hotkey[];
    },
    (e) => console.warn("Could not read the hotkey table:", e),
  );
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.repeat || inTextArea(e.target)) return;
    const tool = options.currentTool();
    if (!tool) return;
    const patch = styleForKey(table, e);
    if (!patch) return;
    e.preventDefault();
    e.stopPropagation();
    options.apply(tool, patch);
  };
  // Capture: the kit's own single-key shortcuts (r, x, s ...) must not see a key that is ours.
  target.addEventListener("keydown", onKeyDown as EventListener, true);
  return () => {
    stopped = true;
    target.removeEventListener("keydown", onKeyDown as EventListener, true);
  };
}
