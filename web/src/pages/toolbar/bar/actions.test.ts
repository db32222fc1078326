// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultToolState, updateStyle, type ToolState } from "../../../state/toolbar";
import { ClearClicks, clearMessages, clickTool, closeAction, switchTool, type BarDeps, type TutorialView } from "./actions";

// A bar over a recorded native side: every command, message and record write lands in `log`.

type Harness = { deps: BarDeps; log: string[]; state: () => ToolState; commands: () => { cmd: string; args?: Record<string, unknown> }[] };

function harness(options: { tool?: string | null; state?: Partial<ToolState>; tutorial?: TutorialView | null; autoExpand?: boolean; fail?: string[]; connected?: boolean } = {}): Harness {
  let state: ToolState = { ...defaultToolState, tool: options.tool ?? null, ...options.state };
  const log: string[] = [];
  const commands: { cmd: string; args?: Record<string, unknown> }[] = [];
  const deps: BarDeps = {
    invoke: async (cmd, args) => {
      commands.push(args === undefined ? { cmd } : { cmd, args });
      log.push(`invoke ${cmd}${args === undefined ? "" : " " + JSON.stringify(args)}`);
      if (options.fail?.includes(cmd)) throw new Error(`${cmd} refused`);
      if (cmd === "powerpoint_status") return { connected: options.connected === true };
      return null;
    },
    post: (channel, message) => void log.push(`post ${channel} ${JSON.stringify(message)}`),
    getState: () => state,
    setState: (next) => {
      state = next;
      log.push(`tool ${String(next.tool)}${next.eraserMode ? ` ${next.eraserMode}` : ""}`);
    },
    tutorial: () => options.tutorial ?? null,
    readAutoExpand: async () => options.autoExpand ?? false,
    toggleVisible: () => void log.push("toggle visible"),
    toggleSmartShape: (tool) => void log.push(`smart shape ${tool}`),
    storeTrace: (id) => void log.push(`trace stored ${id}`),
    trace: () => {},
    dispatch: (event) => void log.push(`dispatch ${event}`),
    log: () => {},
    error: (message) => void log.push(`error ${String(message)}`),
    later: (ms, fn) => void setTimeout(fn, ms),
  };
  return { deps, log, state: () => state, commands: () => commands };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("window.switchTool", () => {
  it.each([
    // name, tool before, tool after, the log after it
    ["hotkey_tool_whiteboard", null, "draw", ["invoke open_whiteboard_window", "tool draw"]],
    ["hotkey_tool_darw", "mouse", "draw", ["tool draw", 'invoke set_canvas_visible {"visible":true,"source":"desktop-brush-hotkey"}']],
    ["hotkey_tool_text", null, "text", ["tool text", 'invoke set_canvas_visible {"visible":true}']],
    ["hotkey_tool_mouse", "mouse", "mouse", ["tool mouse", 'invoke set_canvas_ignore_cursor_events {"ignore":true}']],
    ["hotkey_tool_mouse", "draw", "mouse", ["tool mouse", 'invoke set_canvas_visible {"visible":true}', 'invoke set_canvas_ignore_cursor_events {"ignore":true}']],
    ["hotkey_tool_eraser_partial", "draw", "eraser", ["tool eraser partial", 'invoke set_canvas_visible {"visible":true}']],
    ["hotkey_tool_magnifier", "draw", "draw", ["invoke open_magnifier_window"]],
    ["hotkey_tool_quick_draw", null, null, ["invoke open_quick_draw_window"]],
    ["hotkey_tool_undo", "draw", "draw", ['post pencil-channel {"name":"undo"}']],
    ["hotkey_tool_clear", "draw", "draw", ['post pencil-channel {"name":"clear"}']],
    ["hotkey_tool_clear_keep_text", "draw", "draw", ['post pencil-channel {"name":"clear","scope":"current","preserveText":true}']],
    ["hotkey_toolbar_toggle", "draw", "draw", ["toggle visible"]],
    ["hotkey_smart_shape_toggle", "highlight", "highlight", ["smart shape highlight"]],
    ["hotkey_smart_shape_toggle", null, null, []],
    ["none", "draw", null, ["tool null"]],
    ["none", "mouse", "mouse", []],
    ["powerpoint_exit", "draw", "mouse", ["tool mouse"]],
    ["powerpoint_pause", null, "mouse", ["tool mouse"]],
    ['hotkey_"); alert(1)', "draw", "draw", []],
    ["hotkey_unknown", null, null, []],
  ] as const)("%s with %s selected ends with %s", async (name, before, after, expected) => {
    const h = harness({ tool: before });
    await switchTool(h.deps, name);
    await flush();
    expect(h.state().tool).toBe(after);
    expect(h.log).toEqual(expected);
  });

  it("a rectangle hotkey over a geo tool drawing stars makes it draw rectangles", async () => {
    const h = harness({ tool: "draw" });
    h.deps.setState(updateStyle(h.state(), "geo", { geo: "star" }));
    await switchTool(h.deps, "hotkey_tool_rectangle");
    expect(h.state().tool).toBe("geo");
    expect(h.state().toolStyles.geo?.geo).toBe("rectangle");
    expect(h.commands().map((c) => c.cmd)).toEqual(["set_canvas_visible"]);
  });

  it("colour hotkeys colour the current tool, and change nothing while the eraser is selected", async () => {
    const pen = harness({ tool: "draw" });
    await switchTool(pen.deps, "hotkey_color_violet");
    expect(pen.state().toolStyles.draw?.drawColor).toBe("violet");
    await switchTool(pen.deps, "hotkey_line_dashed");
    expect(pen.state().toolStyles.draw?.dashStyle).toBe("dashed");

    const eraser = harness({ tool: "eraser" });
    const before = eraser.state();
    await switchTool(eraser.deps, "hotkey_color_red");
    await switchTool(eraser.deps, "hotkey_line_dashed");
    expect(eraser.state()).toBe(before);
    expect(eraser.log).toEqual([]);
  });

  it("the image hotkey shows the canvas, selects select and asks for an image 200 ms later", async () => {
    vi.useFakeTimers();
    try {
      const h = harness({ tool: "draw" });
      await switchTool(h.deps, "hotkey_tool_image");
      expect(h.log).toEqual(['invoke set_canvas_visible {"visible":true}', "tool select"]);
      vi.advanceTimersByTime(199);
      expect(h.log).toHaveLength(2);
      vi.advanceTimersByTime(1);
      expect(h.log[2]).toBe('post pencil-channel {"name":"image"}');
    } finally {
      vi.useRealTimers();
    }
  });

  it("the image hotkey inserts nothing when the canvas cannot be shown", async () => {
    const h = harness({ tool: "draw", fail: ["set_canvas_visible"] });
    await switchTool(h.deps, "hotkey_tool_image");
    await new Promise((r) => setTimeout(r, 250));
    expect(h.state().tool).toBe("draw");
    expect(h.log.some((l) => l.startsWith("post"))).toBe(false);
  });

  it("the shape and text hotkeys expand the bar only when auto_expand reads true", async () => {
    for (const autoExpand of [true, false]) {
      const h = harness({ autoExpand });
      await switchTool(h.deps, "hotkey_tool_note");
      await flush();
      expect(h.commands().some((c) => c.cmd === "set_toolbar_expanded" && c.args?.expanded === true)).toBe(autoExpand);
    }
    const pen = harness({ autoExpand: true });
    await switchTool(pen.deps, "hotkey_tool_darw");
    await flush();
    expect(pen.commands().some((c) => c.cmd === "set_toolbar_expanded")).toBe(false);
  });

  it("a pencil trace id is kept for the canvas only when the pencil is new, and travels with the show request", async () => {
    const h = harness({ tool: "mouse" });
    await switchTool(h.deps, "hotkey_tool_darw", "t-1");
    expect(h.log).toEqual(["trace stored t-1", "tool draw", 'invoke set_canvas_visible {"visible":true,"cursorTraceId":"t-1","source":"desktop-brush-hotkey"}']);
    h.log.length = 0;
    await switchTool(h.deps, "hotkey_tool_darw", "t-2");
    expect(h.log[0]).toBe("tool draw");
  });

  it("a mouse hotkey whose canvas command fails leaves the mouse selected and says so", async () => {
    const h = harness({ tool: "draw", fail: ["set_canvas_visible"] });
    await switchTool(h.deps, "hotkey_tool_mouse");
    expect(h.state().tool).toBe("mouse");
    expect(h.log.at(-1)).toBe("error Mouse tool could not be prepared");
  });

  describe("during a tutorial", () => {
    const tutorial = { sessionId: 4, trialTool: "draw" };
    it.each([
      ["hotkey_tool_undo", ['post onboarding-canvas-actions {"name":"undo"}']],
      ["hotkey_tool_clear", ['post onboarding-canvas-actions {"name":"clear"}']],
      ["hotkey_tool_clear_keep_text", ['post onboarding-canvas-actions {"name":"clear","scope":"current","preserveText":true}']],
      ["hotkey_tool_whiteboard", ["tool whiteboard"]],
      ["hotkey_tool_quick_draw", ["tool quickDraw"]],
      ["hotkey_tool_eraser_partial", ["tool eraser partial"]],
      ["hotkey_tool_ellipse", ["tool geo"]],
      ["hotkey_tool_mouse", ["tool mouse", 'invoke set_canvas_visible {"visible":true}', 'invoke set_canvas_ignore_cursor_events {"ignore":true}']],
    ] as const)("%s only sets the tutorial's tool or posts to the tutorial", async (name, expected) => {
      const h = harness({ tool: "draw", tutorial, autoExpand: true });
      await switchTool(h.deps, name);
      await flush();
      expect(h.log).toEqual(expected);
    });

    it("keep-text goes to the pencil channel when the try-out is the whiteboard", async () => {
      const h = harness({ tutorial: { sessionId: 4, trialTool: "whiteboard" } });
      await switchTool(h.deps, "hotkey_tool_clear_keep_text");
      expect(h.log).toEqual(['post pencil-channel {"name":"clear","scope":"current","preserveText":true}']);
    });
  });
});

describe("the bar's clear button", () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  const clicks = (tutorial: TutorialView | null = null) => {
    const h = harness({ tutorial });
    const m = clearMessages(h.deps);
    return { h, clear: new ClearClicks(m.current, m.all), delay: m.delayMs() };
  };

  it("a single click clears the current page after 200 ms", () => {
    const { h, clear, delay } = clicks();
    clear.click(1, delay);
    vi.advanceTimersByTime(199);
    expect(h.log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.log).toEqual(['post pencil-channel {"name":"clear","scope":"current"}']);
  });

  it("a double click within 200 ms posts one scope all and no scope current", () => {
    const { h, clear, delay } = clicks();
    clear.click(1, delay);
    vi.advanceTimersByTime(150);
    clear.click(2, delay);
    clear.click(3, delay);
    vi.advanceTimersByTime(1000);
    expect(h.log).toEqual(['post pencil-channel {"name":"clear","scope":"all"}']);
  });

  it("a second click after the 200 ms does nothing more; keyboard activation acts at once", () => {
    const { h, clear, delay } = clicks();
    clear.click(1, delay);
    vi.advanceTimersByTime(200);
    clear.click(2, delay);
    vi.advanceTimersByTime(1000);
    expect(h.log).toEqual(['post pencil-channel {"name":"clear","scope":"current"}']);
    clear.click(0, delay);
    expect(h.log).toHaveLength(2);
  });

  it("during a tutorial it waits 500 ms and its double click clears all through the tutorial", () => {
    const { h, clear, delay } = clicks({ sessionId: 1, trialTool: "draw" });
    expect(delay).toBe(500);
    clear.click(1, delay);
    vi.advanceTimersByTime(499);
    expect(h.log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(h.log).toEqual(['post onboarding-canvas-actions {"name":"clear"}']);
    clear.click(1, delay);
    vi.advanceTimersByTime(400);
    clear.click(2, delay);
    expect(h.log.at(-1)).toBe('post onboarding-canvas-actions {"name":"clear","scope":"all"}');
  });
});

describe("the bar's buttons", () => {
  it.each([
    [{ tool: "mouse" }, "mouse", ["tool mouse", 'invoke set_canvas_ignore_cursor_events {"ignore":true}']],
    [{ tool: "geometry" }, "geometry", ["tool geometry", 'invoke set_canvas_visible {"visible":true}']],
    [{ tool: "eraser", eraserMode: "partial" }, "eraser", ["tool eraser partial", 'invoke set_canvas_visible {"visible":true}']],
    [{ tool: "spotlight" }, "draw", ["invoke open_spotlight_window"]],
    [{ tool: "whiteboard" }, "draw", ["tool draw", "invoke open_whiteboard_window"]],
    [{ tool: "screenshotSave" }, "draw", ["invoke screenshot_save"]],
    [{ tool: "undo" }, "draw", ['post pencil-channel {"name":"undo"}']],
    [{ tool: "clear", keepText: true }, "draw", ['post pencil-channel {"name":"clear","scope":"current","preserveText":true}']],
  ] as const)("%o selects %s and sends what it needs", async (button, after, expected) => {
    const h = harness({ tool: "draw" });
    await clickTool(h.deps, button);
    expect(h.state().tool).toBe(after);
    expect(h.log).toEqual(expected);
  });

  it("in a tutorial close, countdown and quick draw go to the tutorial and the rest only set its tool", async () => {
    const tutorial = { sessionId: 9, trialTool: "draw" };
    const h = harness({ tool: "draw", tutorial });
    await clickTool(h.deps, { tool: "close" });
    await clickTool(h.deps, { tool: "countdown" });
    await clickTool(h.deps, { tool: "spotlight" });
    await clickTool(h.deps, { tool: "clear", keepText: true });
    await clickTool(h.deps, { tool: "screenshotSave" });
    expect(h.log).toEqual([
      'invoke onboarding_toolbar_tool {"sessionId":9,"tool":"close"}',
      'invoke onboarding_toolbar_tool {"sessionId":9,"tool":"countdown"}',
      "tool spotlight",
      'post onboarding-canvas-actions {"name":"clear","scope":"current","preserveText":true}',
      "invoke screenshot_save",
    ]);
  });

  it.each([
    [false, null],
    [true, "mouse"],
  ] as const)("the close action with a show connected %s leaves the tool %s and collapses the bar", async (connected, after) => {
    const h = harness({ tool: "draw", connected });
    await closeAction(h.deps);
    expect(h.state().tool).toBe(after);
    expect(h.log).toEqual([
      "invoke powerpoint_status",
      'invoke set_canvas_visible {"visible":false}',
      "invoke close_whiteboard_window",
      "dispatch toolbar-close-transition-start",
      "dispatch toolbar-suppress-open",
      `tool ${String(after)}`,
      'invoke set_toolbar_expanded {"expanded":false}',
    ]);
  });

  it("the close action without a slide-show bridge acts as without a show; a refused hide is reported", async () => {
    const noBridge = harness({ tool: "draw", fail: ["powerpoint_status"] });
    await closeAction(noBridge.deps);
    expect(noBridge.state().tool).toBe(null);
    const refused = harness({ tool: "draw", fail: ["set_canvas_visible"] });
    await closeAction(refused.deps);
    expect(refused.log.at(-1)).toBe("error Canvas close failed");
    expect(refused.state().tool).toBe("draw");
  });
});
