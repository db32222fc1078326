import { ONBOARDING_CANVAS_ACTIONS, PENCIL_CHANNEL } from "../../../shell/broadcast";
import { updateStyle, type ToolState, type ToolStyle } from "../../../state/toolbar";

// What the bar and window.switchTool do with a tool: the commands they send, the messages they
// post to the drawing pages and the tool they record. Everything outside goes through BarDeps, so
// the rules run in tests without a page.

export type BarInvoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
export type BarChannel = typeof PENCIL_CHANNEL | typeof ONBOARDING_CANVAS_ACTIONS;
export type BarMessage = { name: "undo" } | { name: "image" } | { name: "clear"; scope?: "current" | "all"; preserveText?: boolean };

export type TutorialView = { sessionId: number; trialTool: string | null };

export type BarDeps = {
  invoke: BarInvoke;
  post: (channel: BarChannel, message: BarMessage) => void;
  /** The record the bar shows: the tutorial's while a session runs. */
  getState: () => ToolState;
  /** Writes that record (the tutorial's own while a session runs). */
  setState: (next: ToolState) => Promise<void> | void;
  tutorial: () => TutorialView | null;
  readAutoExpand: () => Promise<boolean>;
  /** Flips "toolbar.visible" and stores it. */
  toggleVisible: () => void;
  /** The smart-shape toggle of the current tool. */
  toggleSmartShape: (tool: string) => void;
  /** Keeps a brush-cursor trace id for the drawing page. */
  storeTrace: (id: string) => void;
  trace: (label: string, id: string | null, fields?: Record<string, unknown>) => void;
  dispatch: (event: string) => void;
  log: (...args: unknown[]) => void;
  error: (...args: unknown[]) => void;
  later: (ms: number, fn: () => void) => void;
};

export const IMAGE_DELAY_MS = 200;

const COLOUR_HOTKEYS: Record<string, string> = {
  hotkey_color_red: "red",
  hotkey_color_yellow: "yellow",
  hotkey_color_blue: "blue",
  hotkey_color_green: "green",
  hotkey_color_black: "black",
  hotkey_color_grey: "grey",
  hotkey_color_white: "white",
  hotkey_color_violet: "violet",
};

const GEO_HOTKEYS: Record<string, string> = { hotkey_tool_rectangle: "rectangle", hotkey_tool_ellipse: "ellipse", hotkey_tool_cloud: "cloud" };

/** Hotkeys that pick a tool of their own, with its eraser mode. */
const TOOL_HOTKEYS: Record<string, { tool: string; eraserMode?: "stroke" | "partial" }> = {
  hotkey_tool_mouse: { tool: "mouse" },
  hotkey_tool_darw: { tool: "draw" },
  hotkey_tool_arrow: { tool: "arrow" },
  hotkey_tool_text: { tool: "text" },
  hotkey_tool_note: { tool: "note" },
  hotkey_tool_line: { tool: "line" },
  hotkey_tool_laser: { tool: "laser" },
  hotkey_tool_select: { tool: "select" },
  hotkey_tool_highlight: { tool: "highlight" },
  hotkey_tool_eraser: { tool: "eraser", eraserMode: "stroke" },
  hotkey_tool_eraser_partial: { tool: "eraser", eraserMode: "partial" },
};

const OPEN_HOTKEYS: Record<string, string> = {
  hotkey_tool_magnifier: "open_magnifier_window",
  hotkey_tool_spotlight: "open_spotlight_window",
  hotkey_tool_countdown: "open_countdown_window",
  hotkey_tool_quick_draw: "open_quick_draw_window",
};

/** During a tutorial these names only set the tutorial's tool. */
const TUTORIAL_TOOLS: Record<string, string> = {
  hotkey_tool_text: "text",
  hotkey_tool_note: "note",
  hotkey_tool_line: "line",
  hotkey_tool_highlight: "highlight",
  hotkey_tool_laser: "laser",
  hotkey_tool_image: "image",
  hotkey_tool_magnifier: "magnifier",
  hotkey_tool_spotlight: "spotlight",
  hotkey_tool_countdown: "countdown",
  hotkey_tool_quick_draw: "quickDraw",
  hotkey_tool_darw: "draw",
  hotkey_tool_arrow: "arrow",
  hotkey_tool_select: "select",
  hotkey_tool_whiteboard: "whiteboard",
};

const AUTO_EXPAND_NAMES = new Set([
  "hotkey_tool_rectangle",
  "hotkey_tool_ellipse",
  "hotkey_tool_cloud",
  "hotkey_tool_text",
  "hotkey_tool_note",
  "hotkey_tool_line",
  "hotkey_tool_highlight",
  "hotkey_tool_laser",
  "hotkey_tool_image",
]);

function withTool(state: ToolState, tool: string | null, eraserMode?: "stroke" | "partial"): ToolState {
  const next: ToolState = { ...state, tool };
  if (eraserMode) next.eraserMode = eraserMode;
  return next;
}

function styleOfCurrent(deps: BarDeps, changes: Partial<ToolStyle>): void {
  const state = deps.getState();
  if (!state.tool) return;
  const next = updateStyle(state, state.tool, changes);
  // Tools without a style (the eraser, the mouse) keep their record as it is.
  if (next !== state) void deps.setState(next);
}

const canvasShown = (traceId: string | undefined, source?: string): Record<string, unknown> => ({
  visible: true,
  ...(traceId !== undefined ? { cursorTraceId: traceId } : {}),
  ...(source ? { source } : {}),
});

/** Step 6 of window.switchTool: records the new tool and prepares the canvas for it. */
async function selectNewTool(deps: BarDeps, name: string, tool: string, eraserMode: "stroke" | "partial" | undefined, traceId: string | undefined) {
  const state = deps.getState();
  const previous = state.tool;
  if (traceId !== undefined && tool === "draw" && previous !== "draw") deps.storeTrace(traceId);
  await deps.setState(withTool(state, tool, eraserMode));
  if (name === "hotkey_tool_whiteboard") return;
  if (tool === "mouse") {
    try {
      if (previous !== "mouse") await deps.invoke("set_canvas_visible", { visible: true });
      await deps.invoke("set_canvas_ignore_cursor_events", { ignore: true });
    } catch (e) {
      deps.error("Mouse tool could not be prepared", e);
    }
    return;
  }
  deps.trace("toolbar-show-request", traceId ?? null, { fromTool: previous });
  await deps
    .invoke("set_canvas_visible", canvasShown(traceId, name === "hotkey_tool_darw" ? "desktop-brush-hotkey" : undefined))
    .catch((e) => deps.error("Canvas could not be shown", e));
}

/** window.switchTool: what the native side (hotkeys, tray, zoom, slide show) asks of the bar. */
export async function switchTool(deps: BarDeps, name: string, traceId?: string): Promise<void> {
  deps.log("switchTool", name);
  deps.trace("toolbar-received", traceId ?? null, { name });
  const tutorial = deps.tutorial();

  if (name === "hotkey_tool_clear_keep_text") {
    const channel = tutorial && tutorial.trialTool !== "whiteboard" ? ONBOARDING_CANVAS_ACTIONS : PENCIL_CHANNEL;
    deps.post(channel, { name: "clear", scope: "current", preserveText: true });
    return;
  }

  if (tutorial) {
    if (name === "hotkey_tool_undo") return deps.post(ONBOARDING_CANVAS_ACTIONS, { name: "undo" });
    if (name === "hotkey_tool_clear") return deps.post(ONBOARDING_CANVAS_ACTIONS, { name: "clear" });
    const erasing = TOOL_HOTKEYS[name];
    if (name === "hotkey_tool_eraser" || name === "hotkey_tool_eraser_partial") {
      await deps.setState(withTool(deps.getState(), "eraser", erasing!.eraserMode));
      return;
    }
    const geo = GEO_HOTKEYS[name];
    if (geo) {
      await deps.setState(withTool(updateStyle(deps.getState(), "geo", { geo }), "geo"));
      return;
    }
    const tool = TUTORIAL_TOOLS[name];
    if (tool) {
      await deps.setState(withTool(deps.getState(), tool));
      return;
    }
  }

  if (AUTO_EXPAND_NAMES.has(name)) {
    deps.readAutoExpand().then(
      (on) => {
        if (on) deps.invoke("set_toolbar_expanded", { expanded: true }).catch((e) => deps.error("Toolbar expansion failed", e));
      },
      () => {},
    );
  }

  const geo = GEO_HOTKEYS[name];
  if (geo) {
    await deps.setState(updateStyle(deps.getState(), "geo", { geo }));
    return selectNewTool(deps, name, "geo", undefined, traceId);
  }
  const pick = TOOL_HOTKEYS[name];
  if (pick) return selectNewTool(deps, name, pick.tool, pick.eraserMode, traceId);
  if (name === "hotkey_tool_whiteboard") {
    deps.invoke("open_whiteboard_window").catch((e) => deps.error("Whiteboard could not be opened", e));
    return selectNewTool(deps, name, "draw", undefined, traceId);
  }
  const open = OPEN_HOTKEYS[name];
  if (open) {
    await deps.invoke(open).catch((e) => deps.error(`${open} failed`, e));
    return;
  }
  const colour = COLOUR_HOTKEYS[name];
  if (colour) return styleOfCurrent(deps, { drawColor: colour });
  switch (name) {
    case "hotkey_smart_shape_toggle": {
      const tool = deps.getState().tool;
      if (tool) deps.toggleSmartShape(tool);
      return;
    }
    case "hotkey_toolbar_toggle":
      return deps.toggleVisible();
    case "hotkey_line_draw":
      return styleOfCurrent(deps, { dashStyle: "draw" });
    case "hotkey_line_dashed":
      return styleOfCurrent(deps, { dashStyle: "dashed" });
    case "hotkey_tool_undo":
      return deps.post(PENCIL_CHANNEL, { name: "undo" });
    case "hotkey_tool_clear":
      return deps.post(PENCIL_CHANNEL, { name: "clear" });
    case "hotkey_tool_image":
      try {
        await deps.invoke("set_canvas_visible", { visible: true });
      } catch (e) {
        deps.error("Canvas could not be shown", e);
        return;
      }
      await deps.setState(withTool(deps.getState(), "select"));
      deps.later(IMAGE_DELAY_MS, () => deps.post(PENCIL_CHANNEL, { name: "image" }));
      return;
    case "powerpoint_exit":
    case "powerpoint_pause":
      await deps.setState(withTool(deps.getState(), "mouse"));
      return;
    case "none": {
      const state = deps.getState();
      if (state.tool !== "mouse" && state.tool !== null) await deps.setState(withTool(state, null));
      return;
    }
    default:
      return; // a name the bar does not know selects nothing
  }
}

// ---- the bar's buttons --------------------------------------------------------------------------

export const CANVAS_TOOLS: ReadonlySet<string> = new Set([
  "select",
  "draw",
  "geo",
  "geometry",
  "arrow",
  "curvedArrow",
  "text",
  "note",
  "eraser",
  "line",
  "highlight",
  "laser",
  "frame",
  "image",
]);

const OPEN_TOOLS: Record<string, string> = {
  magnifier: "open_magnifier_window",
  spotlight: "open_spotlight_window",
  countdown: "open_countdown_window",
  quickDraw: "open_quick_draw_window",
};

/** A button as the click rules see it. */
export type ButtonAction = { tool: string; eraserMode?: "stroke" | "partial"; keepText?: boolean };

/** Step 6: what the close button does. */
export async function closeAction(deps: BarDeps): Promise<void> {
  try {
    let connected = false;
    try {
      connected = ((await deps.invoke("powerpoint_status")) as { connected?: unknown } | null)?.connected === true;
    } catch {
      connected = false; // no bridge: as without a show
    }
    await deps.invoke("set_canvas_visible", { visible: false });
    await deps.invoke("close_whiteboard_window");
    deps.dispatch("toolbar-close-transition-start");
    deps.dispatch("toolbar-suppress-open");
    await deps.setState(withTool(deps.getState(), connected ? "mouse" : null));
    await deps.invoke("set_toolbar_expanded", { expanded: false });
  } catch (e) {
    deps.error("Canvas close failed", e);
  }
}

/** A click on a tool button other than the plain clear button (whose timing ClearClicks owns). */
export async function clickTool(deps: BarDeps, button: ButtonAction): Promise<void> {
  const { tool } = button;
  const tutorial = deps.tutorial();
  if (tool === "screenshotSave") {
    await deps.invoke("screenshot_save").catch((e) => deps.error("Screenshot save failed", e));
    return;
  }
  if (tutorial) {
    if (tool === "clear" && button.keepText) {
      const channel = tutorial.trialTool === "whiteboard" ? PENCIL_CHANNEL : ONBOARDING_CANVAS_ACTIONS;
      return deps.post(channel, { name: "clear", scope: "current", preserveText: true });
    }
    if (tool === "undo") return deps.post(ONBOARDING_CANVAS_ACTIONS, { name: "undo" });
    if (tool === "clear") return deps.post(ONBOARDING_CANVAS_ACTIONS, { name: "clear" });
    if (tool === "close" || tool === "countdown" || tool === "quickDraw") {
      await deps.invoke("onboarding_toolbar_tool", { sessionId: tutorial.sessionId, tool }).catch((e) => deps.error("Tutorial tool failed", e));
      return;
    }
    await deps.setState(withTool(deps.getState(), tool, button.eraserMode));
    return;
  }
  if (tool === "mouse") {
    await deps.setState(withTool(deps.getState(), "mouse"));
    await deps.invoke("set_canvas_ignore_cursor_events", { ignore: true }).catch((e) => deps.error("Mouse tool could not be prepared", e));
    return;
  }
  if (CANVAS_TOOLS.has(tool)) {
    await deps.setState(withTool(deps.getState(), tool, tool === "eraser" ? (button.eraserMode ?? "stroke") : undefined));
    await deps.invoke("set_canvas_visible", { visible: true }).catch((e) => deps.error("Canvas could not be shown", e));
    return;
  }
  const open = OPEN_TOOLS[tool];
  if (open) {
    await deps.invoke(open).catch((e) => deps.error(`${open} failed`, e));
    return;
  }
  if (tool === "whiteboard") {
    await deps.setState(withTool(deps.getState(), "draw"));
    await deps.invoke("open_whiteboard_window").catch((e) => deps.error("Whiteboard could not be opened", e));
    return;
  }
  if (tool === "undo") return deps.post(PENCIL_CHANNEL, { name: "undo" });
  if (tool === "clear") return deps.post(PENCIL_CHANNEL, { name: "clear", scope: "current", ...(button.keepText ? { preserveText: true } : {}) });
  if (tool === "close") return closeAction(deps);
}

export const CLEAR_DELAY_MS = 200;
export const TUTORIAL_CLEAR_DELAY_MS = 500;

/**
 * The plain clear button's clicks: a single click clears the current page after the delay; the
 * second click of a double click inside it clears all pages instead; later clicks of a multiple
 * click do nothing more. Keyboard activation (click count 0) acts at once.
 */
export class ClearClicks {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private pending = false;

  constructor(
    private readonly current: () => void,
    private readonly all: () => void,
    private readonly timers: { set: typeof setTimeout; clear: typeof clearTimeout } = { set: setTimeout, clear: clearTimeout },
  ) {}

  click(count: number, delayMs: number): void {
    if (count === 0) return this.current();
    if (count === 1) {
      if (this.pending) return;
      this.pending = true;
      this.timer = this.timers.set(() => {
        this.pending = false;
        this.timer = undefined;
        this.current();
      }, delayMs);
      return;
    }
    if (count === 2 && this.pending) {
      this.cancel();
      this.all();
    }
  }

  cancel(): void {
    if (this.timer !== undefined) this.timers.clear(this.timer);
    this.timer = undefined;
    this.pending = false;
  }
}

/** The messages of the plain clear button's two outcomes, in or out of a tutorial. */
export function clearMessages(deps: BarDeps): { current: () => void; all: () => void; delayMs: () => number } {
  return {
    current: () => (deps.tutorial() ? deps.post(ONBOARDING_CANVAS_ACTIONS, { name: "clear" }) : deps.post(PENCIL_CHANNEL, { name: "clear", scope: "current" })),
    all: () => deps.post(deps.tutorial() ? ONBOARDING_CANVAS_ACTIONS : PENCIL_CHANNEL, { name: "clear", scope: "all" }),
    delayMs: () => (deps.tutorial() ? TUTORIAL_CLEAR_DELAY_MS : CLEAR_DELAY_MS),
  };
}
