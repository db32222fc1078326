import { expect, test, type Page } from "@playwright/test";
import { languages } from "../src/i18n/codes";
import type { MockCall } from "../src/shell/mock-bridge";
import { afterInputDispatched } from "./settle";
import { callsOf, storeOf, withSettingsMock } from "./settings-mock";

// The toolbar page's three views against the mock native side. The mock keeps the expanded flag
// and tells the page of its changes as the native side does, by DOM events.

const NATIVE = `
  let expanded = false;
  const dispatch = (name, detail) => setTimeout(() => window.dispatchEvent(new CustomEvent(name, { detail })), 0);
  answers.get_toolbar_expanded = () => expanded;
  answers.set_toolbar_expanded = (p) => { expanded = p.expanded; dispatch("toolbar-expanded-changed", expanded); return null; };
  answers.set_toolbar_bookmark_hover = (p) => { if (!p.hovered) dispatch("toolbar-bookmark-hover-changed", false); return null; };
  window.__nativeDragEnded = () => dispatch("toolbar-drag-ended", null);
`;

const bookmarkConfig = {
  activeSchemeId: "scheme_default",
  schemes: [
    {
      id: "scheme_default",
      name: "方案1",
      bookmarks: [
        { id: "bookmark_1", type: "website", value: "https://example.org/", title: "Example", iconStyle: "auto" },
        { id: "bookmark_2", type: "function", value: "settings:floatingball", title: "Settings", iconStyle: "auto" },
      ],
    },
  ],
};

const answers = {
  powerpoint_status: { error: "the presentation bridge is not available yet" },
  powerpoint_set_auto_detection: { error: "the presentation bridge is not available yet" },
  set_canvas_visible: { error: "the canvas is not available yet" },
  onboarding_guide_state: { value: null },
  set_toolbar_hit_regions: { value: null },
  set_toolbar_tool_metrics: { value: null },
  set_toolbar_dragging: { value: null },
  start_toolbar_touch_drag: { value: null },
  set_toolbar_drag_position: { value: true },
  stop_toolbar_touch_drag: { value: null },
  show_floating_ball_hover_guide: { value: true },
  open_context_menu: { value: null },
  "plugin:window|outer_position": { value: { x: 900, y: 10 } },
  "plugin:window|outer_size": { value: { width: 70, height: 70 } },
  "plugin:window|scale_factor": { value: 1 },
  "plugin:window|monitor_from_point": { value: { name: null, position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 } },
  "plugin:window|start_dragging": { value: null },
};

async function toolbarPage(page: Page, options: { bookmarks?: boolean; extra?: string; stores?: Record<string, Record<string, unknown>> } = {}) {
  const problems = await withSettingsMock(page, {
    answers,
    stores: { "toolbar.json": options.bookmarks ? { bookmarkSchemeConfig: bookmarkConfig } : {}, ...options.stores },
    extra: NATIVE + (options.extra ?? ""),
  });
  // The page's own clock: click deferrals and click suppressions are timed by it, so a case moves it on past them.
  await page.clock.install();
  await page.setViewportSize({ width: 70, height: 70 });
  await page.goto("/toolbar");
  await expect(page.getByTestId("toolbar-ball")).toBeVisible();
  // The page has read the native flag and sent its first shapes.
  await expect.poll(async () => (await commands(page)).includes("set_toolbar_tool_metrics")).toBe(true);
  return problems;
}

const toolbarCommands = new Set([
  "set_toolbar_expanded",
  "set_toolbar_bookmark_hover",
  "set_toolbar_dragging",
  "start_toolbar_touch_drag",
  "set_toolbar_drag_position",
  "stop_toolbar_touch_drag",
  "plugin:window|start_dragging",
  "open_context_menu",
  "set_canvas_visible",
]);

async function commands(page: Page): Promise<string[]> {
  return (await callsOf(page)).map((c) => c.cmd);
}

/** The shape and drag commands from call `from` on, with their payloads. */
async function shapeCalls(page: Page, from = 0): Promise<MockCall[]> {
  return (await callsOf(page)).slice(from).filter((c) => toolbarCommands.has(c.cmd));
}

const mark = async (page: Page) => (await callsOf(page)).length;

async function lastHitRegions(page: Page) {
  const calls = (await callsOf(page)).filter((c) => c.cmd === "set_toolbar_hit_regions");
  return calls.at(-1)?.payload.regions as Array<{ left: number; top: number; right: number; bottom: number; ellipse: boolean }>;
}

const mode = (page: Page) => page.getByTestId("toolbar-view").getAttribute("data-mode");

/** Gives the tab the native window's size for the shape it shows now (ball size 80). */
async function followShape(page: Page) {
  const m = await mode(page);
  const size = m === "bar" ? { width: 403, height: 160 } : m === "orbit" ? { width: 360, height: 360 } : { width: 70, height: 70 };
  await page.setViewportSize(size);
}

/** Pointer events as a touch screen or pen sends them, on the ball: down, moves, up. */
function manualPointer(page: Page, pointerType: "touch" | "pen") {
  const fire = (type: string, dx: number, dy: number) =>
    page.evaluate(
      ({ type, dx, dy, pointerType }) => {
        const ball = document.querySelector('[data-testid="toolbar-ball"]')!;
        const w = window as unknown as { __downAt?: { x: number; y: number } };
        if (type === "pointerdown") {
          const r = ball.getBoundingClientRect();
          w.__downAt = { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        }
        const at = w.__downAt!;
        ball.dispatchEvent(
          new PointerEvent(type, { bubbles: true, pointerId: 7, pointerType, button: type === "pointermove" ? -1 : 0, buttons: type === "pointerup" ? 0 : 1, clientX: at.x + dx, clientY: at.y + dy }),
        );
      },
      { type, dx, dy, pointerType },
    );
  let last: [number, number] = [0, 0];
  return {
    down: () => fire("pointerdown", 0, 0),
    move: (dx: number, dy: number) => ((last = [dx, dy]), fire("pointermove", dx, dy)),
    up: () => fire("pointerup", ...last),
  };
}

const countOf = async (page: Page, cmd: string, from = 0) => (await callsOf(page)).slice(from).filter((c) => c.cmd === cmd).length;

test.describe("toolbar main view", () => {
  test("a double click expands the bar without opening the orbit, a second one collapses it; hit regions only in bar mode", async ({ page }) => {
    const problems = await toolbarPage(page, { bookmarks: true });
    expect(await lastHitRegions(page)).toEqual([]);
    const from = await mark(page);
    await page.getByTestId("toolbar-ball").dblclick();
    await expect.poll(() => mode(page)).toBe("bar");
    await followShape(page);
    // The presentation bridge and the canvas answer "not available yet": expanding goes on.
    expect((await shapeCalls(page, from)).map((c) => [c.cmd, c.payload])).toEqual([
      ["set_canvas_visible", { visible: false }],
      ["set_toolbar_expanded", { expanded: true }],
    ]);
    await expect.poll(async () => (await lastHitRegions(page))?.length).toBe(2);
    const [bar, ball] = await lastHitRegions(page);
    expect(bar).toMatchObject({ ellipse: false });
    expect(ball).toMatchObject({ ellipse: true });
    expect(ball!.right).toBeLessThanOrEqual(1);
    expect(ball!.left).toBeGreaterThan(bar!.left);
    await expect.poll(() => page.evaluate(() => document.documentElement.style.getPropertyValue("--toolbar-unit"))).toBe("0.8px");

    // Past the first double click's click delay and suppression, then collapse.
    await page.clock.runFor(300);
    const second = await mark(page);
    await page.getByTestId("toolbar-ball").dblclick();
    await expect.poll(() => mode(page)).toBe("collapsed");
    await followShape(page);
    await page.clock.runFor(500);
    expect((await shapeCalls(page, second)).map((c) => [c.cmd, c.payload])).toEqual([["set_toolbar_expanded", { expanded: false }]]);
    expect(await lastHitRegions(page)).toEqual([]);
    await expect.poll(() => page.evaluate(() => document.documentElement.style.getPropertyValue("--toolbar-unit"))).toBe("");
    expect(problems).toEqual([]);
  });

  test("a single click opens the orbit with bookmarks and a second closes it; no hit regions while it is open", async ({ page }) => {
    await toolbarPage(page, { bookmarks: true });
    const from = await mark(page);
    await page.getByTestId("toolbar-ball").click();
    await expect.poll(() => mode(page)).toBe("orbit");
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(2);
    expect((await shapeCalls(page, from)).map((c) => [c.cmd, c.payload])).toEqual([["set_toolbar_bookmark_hover", { hovered: true, mode: "orbit" }]]);
    expect(await lastHitRegions(page)).toEqual([]);

    const second = await mark(page);
    await page.getByTestId("toolbar-ball").click();
    await expect.poll(() => mode(page)).toBe("collapsed");
    expect((await shapeCalls(page, second)).map((c) => [c.cmd, c.payload])).toEqual([["set_toolbar_bookmark_hover", { hovered: false }]]);
  });

  test("a single click without bookmarks opens the orbit to say there are none; its button opens the bookmark settings and closes it", async ({ page }) => {
    await toolbarPage(page, { extra: `answers.open_settings_window = () => null;` });
    await page.setViewportSize({ width: 360, height: 360 });
    const from = await mark(page);
    await page.getByTestId("toolbar-ball").click();
    await expect.poll(() => mode(page)).toBe("orbit");
    expect((await shapeCalls(page, from)).map((c) => [c.cmd, c.payload])).toEqual([["set_toolbar_bookmark_hover", { hovered: true, mode: "orbit" }]]);
    const hint = page.getByTestId("toolbar-orbit-empty");
    await expect(hint).toContainText("No bookmarks yet");
    await expect(page.getByTestId("orbit-bookmark")).toHaveCount(0);
    // Above the ball, inside the circle where the native side takes the pointer (radius 178 about the centre).
    const box = (await hint.boundingBox())!;
    const ball = (await page.getByTestId("toolbar-ball").boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual(ball.y);
    for (const [x, y] of [[box.x, box.y], [box.x + box.width, box.y]]) expect((x - 180) ** 2 + (y - 180) ** 2).toBeLessThan(178 ** 2);

    const add = await mark(page);
    await hint.getByRole("button", { name: "Add Bookmark" }).click();
    await expect.poll(() => mode(page)).toBe("collapsed");
    await expect.poll(async () => (await callsOf(page)).slice(add).map((c) => c.cmd)).toContain("open_settings_window");
    expect((await callsOf(page)).slice(add).find((c) => c.cmd === "open_settings_window")!.payload).toEqual({ path: "floatingball/bookmark" });
    expect(await page.evaluate(() => localStorage.getItem("__settings_navigate_to"))).toBe("/settings/floatingball/bookmark");
    expect((await shapeCalls(page, add)).map((c) => [c.cmd, c.payload])).toEqual([["set_toolbar_bookmark_hover", { hovered: false }]]);
  });

  test("a single click on the open bar collapses it and then opens the orbit", async ({ page }) => {
    await toolbarPage(page, { bookmarks: true });
    await page.getByTestId("toolbar-ball").dblclick();
    await expect.poll(() => mode(page)).toBe("bar");
    await page.clock.runFor(300);
    const from = await mark(page);
    await page.getByTestId("toolbar-ball").click();
    await expect.poll(() => mode(page)).toBe("orbit");
    expect((await shapeCalls(page, from)).map((c) => [c.cmd, c.payload])).toEqual([
      ["set_toolbar_expanded", { expanded: false }],
      ["set_toolbar_bookmark_hover", { hovered: true, mode: "orbit" }],
    ]);
  });

  test("a touch drag sends positions under one drag id and stops with that id; 2 px does not start it", async ({ page }) => {
    await toolbarPage(page);
    const before = await mark(page);
    const short = manualPointer(page, "touch");
    await short.down();
    await short.move(2, 0);
    await short.up();
    // These pointer events are dispatched from the page's script: their handlers have run already.
    expect(await shapeCalls(page, before)).toEqual([]);

    const from = await mark(page);
    const touch = manualPointer(page, "touch");
    await touch.down();
    await touch.move(3, 0);
    await expect.poll(() => countOf(page, "set_toolbar_drag_position", from)).toBe(1);
    await touch.move(10, 4);
    await touch.move(20, 8);
    await expect.poll(() => countOf(page, "set_toolbar_drag_position", from)).toBeGreaterThanOrEqual(2);
    await touch.up();
    await expect.poll(async () => (await shapeCalls(page, from)).at(-1)?.cmd).toBe("set_toolbar_dragging");
    const calls = await shapeCalls(page, from);
    const start = calls.find((c) => c.cmd === "start_toolbar_touch_drag")!;
    const dragId = start.payload.dragId as number;
    expect(Number.isSafeInteger(dragId)).toBe(true);
    expect(start.payload.pointerId).toBe(7);
    const positions = calls.filter((c) => c.cmd === "set_toolbar_drag_position");
    expect(positions.map((c) => c.payload.sequence)).toEqual(positions.map((_, i) => i + 1));
    expect(positions.every((c) => c.payload.dragId === dragId)).toBe(true);
    // The first position: the window's place plus the movement up to the start (3 px).
    expect(positions[0]!.payload).toMatchObject({ x: 903, y: 10 });
    expect(calls.map((c) => c.cmd)).toEqual([
      "set_toolbar_dragging",
      "start_toolbar_touch_drag",
      ...positions.map(() => "set_toolbar_drag_position"),
      "stop_toolbar_touch_drag",
      "set_toolbar_dragging",
    ]);
    expect(calls.filter((c) => c.cmd === "stop_toolbar_touch_drag").map((c) => c.payload)).toEqual([{ dragId }]);
    expect(calls.filter((c) => c.cmd === "set_toolbar_dragging").map((c) => c.payload)).toEqual([{ dragging: true }, { dragging: false }]);
  });

  test("a touch drag while the bar is open collapses it, and the bar opens again at the drop", async ({ page }) => {
    await toolbarPage(page);
    await page.getByTestId("toolbar-ball").dblclick();
    await expect.poll(() => mode(page)).toBe("bar");
    await page.clock.runFor(300);
    const from = await mark(page);
    const pen = manualPointer(page, "pen");
    await pen.down();
    await pen.move(4, 0);
    await expect.poll(() => countOf(page, "set_toolbar_drag_position", from)).toBe(1);
    await pen.move(12, 0);
    await pen.up();
    await expect.poll(() => mode(page)).toBe("bar");
    await expect.poll(async () => (await shapeCalls(page, from)).at(-1)?.cmd).toBe("set_toolbar_expanded");
    const calls = (await shapeCalls(page, from)).map((c) => [c.cmd, c.payload.expanded ?? c.payload.dragging]);
    expect(calls[0]).toEqual(["set_toolbar_expanded", false]);
    expect(calls[1]).toEqual(["set_toolbar_dragging", true]);
    expect(calls.at(-2)).toEqual(["set_toolbar_dragging", false]);
    expect(calls.at(-1)).toEqual(["set_toolbar_expanded", true]);
  });

  test("a mouse drag starts the native move at 6 px, not 5, and ends only on the native drag end", async ({ page }) => {
    await toolbarPage(page);
    const box = (await page.getByTestId("toolbar-ball").boundingBox())!;
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    const from = await mark(page);
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 5, cy);
    await afterInputDispatched(page);
    expect(await shapeCalls(page, from)).toEqual([]);
    await page.mouse.move(cx + 6, cy);
    await expect.poll(async () => (await shapeCalls(page, from)).map((c) => c.cmd)).toEqual(["set_toolbar_dragging", "plugin:window|start_dragging"]);
    await page.mouse.up();
    await afterInputDispatched(page);
    expect((await shapeCalls(page, from)).map((c) => c.cmd)).toEqual(["set_toolbar_dragging", "plugin:window|start_dragging"]);
    await page.evaluate(() => (window as unknown as { __nativeDragEnded: () => void }).__nativeDragEnded());
    await expect.poll(async () => (await shapeCalls(page, from)).map((c) => [c.cmd, c.payload.dragging])).toEqual([
      ["set_toolbar_dragging", true],
      ["plugin:window|start_dragging", undefined],
      ["set_toolbar_dragging", false],
    ]);
    // A click right after the drag is swallowed.
    const after = await mark(page);
    await page.getByTestId("toolbar-ball").dblclick();
    await afterInputDispatched(page);
    await page.clock.runFor(300);
    expect(await shapeCalls(page, after)).toEqual([]);
  });

  test("a right click opens the menu below a ball near the top of the monitor with the expand item", async ({ page }) => {
    await toolbarPage(page);
    await page.getByTestId("toolbar-ball").click({ button: "right" });
    await expect.poll(async () => (await shapeCalls(page)).filter((c) => c.cmd === "open_context_menu").length).toBe(1);
    const call = (await shapeCalls(page)).find((c) => c.cmd === "open_context_menu")!;
    const payload = call.payload.payload as { items: Array<Record<string, unknown>>; position: Record<string, unknown> };
    expect(payload.items).toEqual([
      { id: "context_menu_settings", label: "Settings", icon: "settings" },
      { id: "toolbar_expanded", label: "Expand Toolbar", icon: "expand", kind: "check", checked: false },
      { id: "toolbar_invisible", label: "Hide Floating Button", icon: "hide" },
    ]);
    expect(payload.position).toMatchObject({ align: "bottom-left" });
    // Fully drawn while its menu is open.
    await expect.poll(() => page.getByTestId("toolbar-view").evaluate((el) => getComputedStyle(el).opacity)).toBe("1");
  });

  test("the first hover asks for the guide once", async ({ page }) => {
    await toolbarPage(page);
    await page.getByTestId("toolbar-ball").hover();
    await page.mouse.move(1, 1);
    await page.getByTestId("toolbar-ball").hover();
    await afterInputDispatched(page);
    expect(await countOf(page, "show_floating_ball_hover_guide")).toBe(1);
  });

  test("the polls follow the stored layout and ball size, and an order change reaches the metrics", async ({ page }) => {
    await toolbarPage(page, { stores: { "toolbar.json": { layout: "single-line", ball_size: 54 } } });
    await expect.poll(() => page.evaluate(() => localStorage.getItem("toolbar.layout"))).toBe('"single-line"');
    await expect.poll(async () => Math.round((await page.getByTestId("toolbar-ball").boundingBox())!.width)).toBe(44);
    const metrics = (await callsOf(page)).filter((c) => c.cmd === "set_toolbar_tool_metrics");
    expect(metrics[0]!.payload).toEqual({ horizontalDoubleLineWidth: 504, frameVisible: false, opacityPanelVisible: false });
    await page.evaluate(async () => {
      const bridge = (window as unknown as { __tamberloMockBridge: { stores: Record<string, Record<string, unknown>> } }).__tamberloMockBridge;
      bridge.stores["config.json"]!["floatingBall.brushToolOrder"] = JSON.stringify(["draw", "frame"]);
      bridge.stores["config.json"]!["floatingBall.brushToolOrder.schemaVersion"] = "9";
    });
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "set_toolbar_tool_metrics").at(-1)!.payload).toEqual({
      horizontalDoubleLineWidth: 384,
      frameVisible: true,
      opacityPanelVisible: false,
    });
    expect((await commands(page)).filter((c) => c === "plugin:store|save")).toEqual([]);
    expect(await storeOf(page, "toolbar.json")).toEqual({ layout: "single-line", ball_size: 54 });
  });
});

test.describe("toolbar hover guide and menu views", () => {
  test("the guide's link hands the bookmark tab to the settings window; its close button dismisses it", async ({ page }) => {
    await withSettingsMock(page, { answers: { refresh_floating_ball_hover_guide: { value: null }, dismiss_floating_ball_hover_guide: { value: null } } });
    await page.setViewportSize({ width: 460, height: 52 });
    await page.goto("/toolbar?view=hover-guide");
    await expect(page.getByText("Double-click to open brush tools")).toBeVisible();
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "refresh_floating_ball_hover_guide").length).toBeGreaterThan(0);
    const refresh = (await callsOf(page)).find((c) => c.cmd === "refresh_floating_ball_hover_guide")!;
    const bubbleWidth = (await page.getByTestId("hover-guide-bubble").boundingBox())!.width;
    expect(refresh.payload.width).toBe(Math.ceil(bubbleWidth) + 16);

    await page.evaluate(() => (window as unknown as { __tamberloMockBridge: { emit: (e: string, p: unknown) => void } }).__tamberloMockBridge.emit("floating-ball-hover-guide-anchor", ["top", 40]));
    await expect(page.getByTestId("hover-guide-tip")).toHaveAttribute("data-side", "top");

    await page.getByRole("button", { name: "Click to open quick bookmarks" }).click();
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "open_settings_window").map((c) => c.payload)).toEqual([{ path: "floatingball/bookmark" }]);
    expect(await page.evaluate(() => localStorage.getItem("__settings_navigate_to"))).toBe("/settings/floatingball/bookmark");

    await page.getByRole("button", { name: "Close" }).click();
    await expect(page.getByRole("button", { name: "Close" })).toBeDisabled();
    expect((await callsOf(page)).filter((c) => c.cmd === "dismiss_floating_ball_hover_guide")).toHaveLength(1);
  });

  test("the menu shows the payload's items, and a choice tells the toolbar and selects the item", async ({ page }) => {
    const payload = {
      items: [
        { id: "context_menu_settings", label: "Settings", icon: "settings" },
        { id: "sep", label: "", kind: "separator" },
        { id: "toolbar_unexpanded", label: "Collapse Toolbar", icon: "collapse", kind: "check", checked: true },
        { id: "toolbar_invisible", label: "Hide Floating Button", icon: "hide", enabled: false },
      ],
      position: { x: 0, y: 0, align: "bottom-left" },
    };
    await withSettingsMock(page, {
      answers: {
        get_context_menu_payload: { value: payload },
        select_context_menu_item: { value: null },
        hide_context_menu: { value: null },
        refresh_context_menu: { value: null },
      },
    });
    await page.setViewportSize({ width: 180, height: 114 });
    await page.goto("/toolbar?view=context-menu");
    await expect(page.getByRole("menuitem")).toHaveText(["Settings", "Collapse Toolbar", "Hide Floating Button"]);
    await page.getByRole("menuitem", { name: "Hide Floating Button" }).dispatchEvent("click");
    await page.getByRole("menuitem", { name: "Collapse Toolbar" }).click();
    await expect.poll(async () => (await callsOf(page)).filter((c) => c.cmd === "select_context_menu_item").map((c) => c.payload)).toEqual([{ id: "toolbar_unexpanded" }]);
    const closed = (await callsOf(page)).filter((c) => c.cmd === "plugin:event|emit_to");
    expect(closed.map((c) => c.payload)).toEqual([{ target: "toolbar", event: "floating-ball-context-menu-closed" }]);
    // The panel is as wide as its longest label, never narrower than the 180 px window's, and the
    // page asks for it with the window's 5 px around it.
    const box = (await page.getByTestId("context-menu").boundingBox())!;
    expect(box.width).toBeGreaterThanOrEqual(170);
    await expect
      .poll(async () => (await callsOf(page)).filter((c) => c.cmd === "refresh_context_menu").at(-1)?.payload)
      .toEqual({ width: Math.ceil(box.width) + 10 });
    // Every label stays on one line of its 30 px row.
    const rows = await page.getByRole("menuitem").evaluateAll((items) =>
      items.map((item) => {
        const label = item.querySelector("span")!;
        return { row: item.getBoundingClientRect().height, line: label.getBoundingClientRect().height };
      }),
    );
    for (const r of rows) {
      expect(r.row).toBe(30);
      expect(r.line).toBeLessThan(20);
    }
  });
});

// The native side as the menu window needs it: it keeps the payload the toolbar page opened, for
// the menu page's own load, and starts the toolbar expanded when asked to.
const MENU_NATIVE = `
  expanded = sessionStorage.getItem("start-expanded") === "1";
  answers.open_context_menu = (p) => { sessionStorage.setItem("menu-payload", JSON.stringify(p.payload)); return null; };
  answers.get_context_menu_payload = () => JSON.parse(sessionStorage.getItem("menu-payload") ?? "null");
`;

/** The native sizing rule on a monitor wider than any menu: the page's width, never under 180. */
const nativeMenuWidth = (width: number) => Math.max(180, width);

test.describe("the menu in every language", () => {
  for (const language of languages) {
    test(`${language}: every item of the ball's menu shows whole in the window sized to the page`, async ({ page }) => {
      const problems = await withSettingsMock(page, {
        language,
        answers: { ...answers, refresh_context_menu: { value: null } },
        stores: { "toolbar.json": {} },
        extra: NATIVE + MENU_NATIVE,
      });
      const seen = new Set<string>();
      for (const startExpanded of [false, true]) {
        // The toolbar page chooses and translates the items: collapsed it offers to expand, expanded to collapse.
        if (startExpanded) await page.evaluate(() => sessionStorage.setItem("start-expanded", "1"));
        await page.setViewportSize(startExpanded ? { width: 403, height: 160 } : { width: 70, height: 70 });
        await page.goto("/toolbar");
        await expect(page.getByTestId("toolbar-view")).toHaveAttribute("data-mode", startExpanded ? "bar" : "collapsed");
        await page.getByTestId("toolbar-ball").click({ button: "right" });
        await expect.poll(() => page.evaluate(() => sessionStorage.getItem("menu-payload"))).not.toBeNull();
        const labels = JSON.parse((await page.evaluate(() => sessionStorage.getItem("menu-payload")))!).items.map((i: { label: string }) => i.label);
        expect(labels).toHaveLength(3);

        await page.setViewportSize({ width: 180, height: 114 });
        await page.goto("/toolbar?view=context-menu");
        await expect(page.getByRole("menuitem")).toHaveText(labels);
        // The page reports its panel; the window then takes that width.
        const panel = page.getByTestId("context-menu");
        await expect
          .poll(async () => {
            const asked = (await callsOf(page)).filter((c) => c.cmd === "refresh_context_menu").at(-1)?.payload.width;
            return asked === Math.ceil((await panel.boundingBox())!.width) + 10 ? asked : null;
          })
          .not.toBeNull();
        const asked = (await callsOf(page)).filter((c) => c.cmd === "refresh_context_menu").at(-1)!.payload.width as number;
        await page.setViewportSize({ width: nativeMenuWidth(asked), height: 114 });
        const cut = await page.getByRole("menuitem").evaluateAll((items) =>
          items
            .filter((item) => {
              const label = item.querySelector("span")!;
              return (
                label.scrollWidth > label.clientWidth ||
                item.scrollWidth > item.clientWidth ||
                label.getBoundingClientRect().right > item.getBoundingClientRect().right - 12 ||
                item.getBoundingClientRect().right > window.innerWidth - 5
              );
            })
            .map((item) => item.textContent),
        );
        expect(cut).toEqual([]);
        for (const label of labels) seen.add(label);
        await page.evaluate(() => sessionStorage.removeItem("menu-payload"));
      }
      // Both forms of the middle item were shown.
      expect(seen.size).toBe(4);
      expect(problems).toEqual([]);
    });
  }
});
