import { expect, test, type Page } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { env, pageInvoker, recordEvents, recordedFrames, root, windowOf, type Reply } from "./desktop-program";
import {
  probe,
  probeExe,
  startWithoutToolbarStore,
  stopAndRestoreToolbarStore,
  storePath,
  toolbarInfo,
  windowInfo,
} from "./toolbar-probe";

// What the user does with the floating toolbar of tamberlo-desktop.exe under Wine: clicks that
// reach the window below where the bar draws nothing, Esc, touch drags, the hover guide and the
// context menu. A probe program stands under the toolbar, clicks, presses keys and reads windows.

const toolbarTitle = "Tamberlo鼠标助手";
const targetTitle = "toolbar probe target";

type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;
const info = windowInfo;

function lastLine(text: string): string {
  return text.trim().split("\n").filter((l) => !l.startsWith("wine")).pop() ?? "";
}

/** A plain window under the toolbar that counts the clicks it gets, and where on the screen. */
class Target {
  clicks = 0;
  at: [number, number][] = [];
  private child: ChildProcess;
  ready: Promise<void>;
  constructor(
    readonly x: number,
    readonly y: number,
    readonly w: number,
    readonly h: number,
  ) {
    this.child = spawn(join(root, "scripts/wine-run"), [probeExe, "target", `${x}`, `${y}`, `${w}`, `${h}`, "120"], { env });
    this.ready = new Promise((resolve) => {
      this.child.stdout!.on("data", (chunk: Buffer) => {
        for (const line of chunk.toString().split("\n")) {
          if (line.startsWith("ready")) resolve();
          const m = /^click (\d+) at (-?\d+) (-?\d+)/.exec(line);
          if (m) {
            this.clicks = Number(m[1]);
            this.at.push([Number(m[2]), Number(m[3])]);
          }
        }
      });
    });
  }
  stop() {
    this.child.kill();
  }
}

test.beforeAll(async () => {
  test.setTimeout(180_000);
  await startWithoutToolbarStore();
});

test.afterAll(stopAndRestoreToolbarStore);

async function toolbarTab(page: Page): Promise<{ invoke: Invoke; token: string }> {
  const toolbar = await windowOf("toolbar");
  expect(toolbar).toBeTruthy();
  const invoke = await pageInvoker(page, toolbar!);
  return { invoke, token: new URL(toolbar!.url).searchParams.get("devhost_token")! };
}

/** Events reach a page only for what it listens to. */
async function listen(invoke: Invoke, ...events: string[]) {
  let handler = 100;
  for (const event of events) expect(await invoke("plugin:event|listen", { event, handler: ++handler })).toMatchObject({ ok: true });
}

test.describe.configure({ mode: "serial" });

test("clicks over the page's regions land on the bar, elsewhere on the window below; the ball takes its whole square", async ({ page }) => {
  const { invoke } = await toolbarTab(page);
  const ball = toolbarInfo();
  expect((await invoke("set_toolbar_expanded", { expanded: true })).ok).toBe(true);
  const bar = toolbarInfo();
  expect([bar.width, bar.height]).toEqual([403, 160]);
  const target = new Target(bar.x - 20, bar.y - 20, bar.width + 40, bar.height + 40);
  try {
    await target.ready;
    // The left half of the bar is solid.
    expect((await invoke("set_toolbar_hit_regions", { regions: [{ left: 0, top: 0, right: 0.5, bottom: 1 }] })).ok).toBe(true);
    expect(lastLine(probe("click", `${bar.x + 50}`, `${bar.y + 80}`))).toBe(toolbarTitle);
    // Outside every region it goes through, once the toolbar has seen the pointer there and lets
    // it through. That click reaches the target after the first would have: only it arrives.
    probe("cursor", `${bar.x + 300}`, `${bar.y + 20}`);
    await expect.poll(() => lastLine(probe("hit", `${bar.x + 300}`, `${bar.y + 20}`)), { timeout: 10_000 }).toBe(targetTitle);
    expect(lastLine(probe("click", `${bar.x + 300}`, `${bar.y + 20}`))).toBe(targetTitle);
    await expect.poll(() => target.at.at(-1), { timeout: 5_000 }).toEqual([bar.x + 300, bar.y + 20]);
    expect(target.at).toEqual([[bar.x + 300, bar.y + 20]]);

    // Collapsed, the ball takes input over its whole square, corners included.
    expect((await invoke("set_toolbar_hit_regions", { regions: [] })).ok).toBe(true);
    expect((await invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
    const back = toolbarInfo();
    expect([back.x, back.y, back.width]).toEqual([ball.x, ball.y, 70]);
    expect(lastLine(probe("click", `${back.x + 1}`, `${back.y + 1}`))).toBe(toolbarTitle);
    // A click beside the ball reaches the target after the corner's would have.
    const beside: [number, number] = [back.x - 15, back.y + 35];
    expect(beside[0]).toBeGreaterThan(target.x);
    expect(beside[1]).toBeLessThan(target.y + target.h);
    await expect.poll(() => lastLine(probe("hit", `${beside[0]}`, `${beside[1]}`)), { timeout: 10_000 }).toBe(targetTitle);
    probe("click", `${beside[0]}`, `${beside[1]}`);
    await expect.poll(() => target.at.at(-1), { timeout: 5_000 }).toEqual(beside);
    expect(target.at).toEqual([[bar.x + 300, bar.y + 20], beside]);
  } finally {
    target.stop();
  }
});

test("Esc collapses the bar while another program is in front, not with Shift held or the settings window in front", async ({ page }) => {
  const { invoke } = await toolbarTab(page);
  const ball = toolbarInfo();
  const target = new Target(100, 100, 300, 200);
  try {
    await target.ready;
    expect(lastLine(probe("foreground"))).toBe(targetTitle);
    expect((await invoke("set_toolbar_expanded", { expanded: true })).ok).toBe(true);
    probe("key", "0x1B", "shift");
    await page.waitForTimeout(300);
    expect(toolbarInfo().width).toBe(403);
    probe("key", "0x1B");
    await expect.poll(() => toolbarInfo().width, { timeout: 5_000 }).toBe(70);
    expect([toolbarInfo().x, toolbarInfo().y]).toEqual([ball.x, ball.y]);

    expect((await invoke("set_toolbar_expanded", { expanded: true })).ok).toBe(true);
    expect((await invoke("select_context_menu_item", { id: "context_menu_settings" })).ok).toBe(true);
    // The settings window shares the toolbar's title; the probe marks the toolbar itself.
    await expect.poll(() => lastLine(probe("foreground")), { timeout: 10_000 }).toBe(toolbarTitle);
    probe("key", "0x1B");
    await page.waitForTimeout(300);
    expect(toolbarInfo().width).toBe(403);
    expect((await invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
  } finally {
    target.stop();
  }
});

test("touch positions move the window; a late position after its stop answers false and leaves it in place", async ({ page }) => {
  const { invoke } = await toolbarTab(page);
  const home = toolbarInfo();
  const dragId = Date.now() * 1000;
  expect(await invoke("start_toolbar_touch_drag", { pointerId: 1, dragId })).toMatchObject({ ok: true });
  expect(await invoke("set_toolbar_drag_position", { x: 600, y: 400, dragId, sequence: 1, sentAtMs: 0 })).toMatchObject({
    ok: true,
    value: true,
  });
  expect(toolbarInfo()).toMatchObject({ x: 600, y: 400 });

  // 300 positions at 60 per second, sent without waiting for the answers as the page does.
  const took: number[] = [];
  const sends: Promise<void>[] = [];
  for (let i = 0; i < 300; i++) {
    const started = performance.now();
    sends.push(
      invoke("set_toolbar_drag_position", { x: 600 + (i % 100), y: 400, dragId, sequence: i + 2, sentAtMs: 0 }).then((r) => {
        expect(r).toMatchObject({ ok: true, value: true });
        took.push(performance.now() - started);
      }),
    );
    await page.waitForTimeout(1000 / 60);
  }
  await Promise.all(sends);
  const first = [...took.slice(0, 50)].sort((a, b) => a - b)[25];
  const last = [...took.slice(-50)].sort((a, b) => a - b)[25];
  took.sort((a, b) => a - b);
  console.log(
    `touch position to window moved: median ${took[150].toFixed(1)} ms, p95 ${took[285].toFixed(1)} ms; ` +
      `median of the first 50 ${first.toFixed(1)} ms, of the last 50 ${last.toFixed(1)} ms`,
  );
  // Each answered true, in the order sent: the window stands at the last position (how the
  // answer time grows over the run is the figure above, not a limit).
  expect(toolbarInfo()).toMatchObject({ x: 600 + (299 % 100), y: 400 });

  expect(await invoke("stop_toolbar_touch_drag", { dragId })).toMatchObject({ ok: true });
  const stopped = toolbarInfo();
  expect(await invoke("set_toolbar_drag_position", { x: 50, y: 50, dragId, sequence: 999, sentAtMs: 0 })).toMatchObject({
    ok: true,
    value: false,
  });
  expect(toolbarInfo()).toMatchObject({ x: stopped.x, y: stopped.y });
  probe("move", `${home.x}`, `${home.y}`);
});

test("a mouse drag started from the page while the button is held moves the window; the release tells the page", async ({ page }) => {
  const { invoke, token } = await toolbarTab(page);
  await recordEvents(page, token);
  const home = toolbarInfo();
  probe("down", `${home.x + 35}`, `${home.y + 35}`);
  try {
    expect(await invoke("set_toolbar_dragging", { dragging: true })).toMatchObject({ ok: true });
    expect(await invoke("plugin:window|start_dragging")).toMatchObject({ ok: true });
    probe("moveto", `${home.x + 35 - 400}`, `${home.y + 35 - 300}`);
    await expect.poll(() => [toolbarInfo().x, toolbarInfo().y], { timeout: 5_000 }).toEqual([home.x - 400, home.y - 300]);
  } finally {
    probe("up");
  }
  const released = performance.now();
  const dragEnded = () =>
    page.evaluate(
      () =>
        (window as unknown as { __frames: { kind: string; script?: string }[] }).__frames.filter(
          (f) => f.kind === "eval" && f.script?.includes("toolbar-drag-ended"),
        ).length,
    );
  await expect.poll(dragEnded, { timeout: 5_000 }).toBe(1);
  console.log(`mouse release to "toolbar-drag-ended" in the page: ${(performance.now() - released).toFixed(0)} ms or less`);
  expect(await invoke("set_toolbar_dragging", { dragging: false })).toMatchObject({ ok: true });
  probe("move", `${home.x}`, `${home.y}`);
});

test("the hover guide appears above the ball, follows it, hides with it and goes away for good when dismissed", async ({ page, context }) => {
  const { invoke, token } = await toolbarTab(page);
  await listen(invoke, "floating-ball-hover-guide-anchor");
  await recordEvents(page, token);
  const ball = toolbarInfo();
  const centre = { x: ball.x + 35, y: ball.y + 35 };
  expect(await invoke("show_floating_ball_hover_guide")).toMatchObject({ ok: true, value: true });
  const guide = info("Floating Ball Guide");
  expect(guide).toMatchObject({ visible: true, topmost: true, width: 272, height: 74 });
  // Above the ball, kept inside the monitor: near its right edge the tip moves along the bubble.
  const x = Math.min(centre.x - 136, ball.monitor.x + ball.monitor.width - 272);
  expect([guide!.x, guide!.y]).toEqual([x, centre.y - 38 - 74]);
  await expect
    .poll(async () => (await recordedFrames(page, "floating-ball-hover-guide-anchor")).map((f) => f.payload), { timeout: 5_000 })
    .toContainEqual(["bottom", centre.x - x]);

  // Moving the toolbar moves the guide with one placement.
  probe("move", `${ball.x - 300}`, `${ball.y - 200}`);
  await expect.poll(() => info("Floating Ball Guide")?.x, { timeout: 5_000 }).toBe(centre.x - 300 - 136);
  probe("move", `${ball.x}`, `${ball.y}`);

  // Hidden with the toolbar (Alt+Z), back with it.
  probe("altz");
  await expect.poll(() => info("Floating Ball Guide")?.visible, { timeout: 10_000 }).toBe(false);
  probe("altz");
  await expect.poll(() => info("Floating Ball Guide")?.visible, { timeout: 10_000 }).toBe(true);

  // Only the ball's own page may ask for it.
  const settings = await windowOf("settings");
  if (settings) {
    const other = await context.newPage();
    const fromSettings = await pageInvoker(other, settings);
    expect(await fromSettings("show_floating_ball_hover_guide")).toMatchObject({ ok: true, value: false });
    await other.close();
  }

  const guideTab = await context.newPage();
  const fromGuide = await pageInvoker(guideTab, (await windowOf("floating_ball_hover_guide"))!);
  expect(await fromGuide("dismiss_floating_ball_hover_guide")).toMatchObject({ ok: true });
  await guideTab.close();
  await expect.poll(() => info("Floating Ball Guide"), { timeout: 10_000 }).toBeUndefined();
  // Waited for, not read once: in one whole run of the suite the file still lacked the key just
  // after the guide had gone (not seen alone; the dismissal saves before it answers).
  await expect
    .poll(() => (JSON.parse(readFileSync(storePath, "utf8")) as Record<string, unknown>).hoverGuideDismissed, { timeout: 10_000 })
    .toBe(true);
  // The guide is built and placed before the call answers: once answered, none means none.
  expect(await invoke("show_floating_ball_hover_guide")).toMatchObject({ ok: true, value: true });
  expect(await windowOf("floating_ball_hover_guide")).toBeUndefined();
  expect(info("Floating Ball Guide")).toBeUndefined();
});

test("the context menu opens at its place with the focus, hides on a click elsewhere, and runs its items", async ({ page }) => {
  const { invoke, token } = await toolbarTab(page);
  await listen(invoke, "floating-ball-context-menu-closed", "floating-ball-context-menu-open");
  await recordEvents(page, token);
  const ball = toolbarInfo();
  const items = [
    { id: "toolbar_expanded", label: "Expand", icon: "expand", kind: "check" },
    { id: "toolbar_invisible", label: "Hide", icon: "hide" },
  ];
  const target = new Target(100, 100, 300, 200);
  try {
    await target.ready;
    // Opened, hidden and opened again: each time at its place with the focus. (How long opening
    // takes is toolbar-menu.bench.ts's figure.)
    for (const again of [false, true]) {
      expect(
        await invoke("open_context_menu", { payload: { items, position: { x: 20, y: 10, align: "top-left" } } }),
      ).toMatchObject({ ok: true });
      const menu = info("Floating Ball Menu");
      // No page measures this menu, so it keeps its least width; the place asked for would put
      // its right part past the 1920-pixel display, so it is moved back inside the work area.
      expect(menu).toMatchObject({ visible: true, x: Math.min(ball.x + 20, 1920 - 180), y: ball.y + 10 - 114, width: 180, height: 114 });
      expect(lastLine(probe("foreground"))).toBe("Floating Ball Menu");
      if (!again) expect((await invoke("hide_context_menu")).ok).toBe(true);
    }
    const closed = async () => (await recordedFrames(page, "floating-ball-context-menu-closed")).length;
    // The hide above has told the toolbar by the time the menu shows again.
    const closedBefore = await closed();

    // A click on another window takes the focus away: hidden, and the toolbar told once.
    probe("click", "200", "200");
    await expect.poll(() => info("Floating Ball Menu")?.visible, { timeout: 10_000 }).toBe(false);
    await expect.poll(closed).toBe(closedBefore + 1);
    const payload = await invoke("get_context_menu_payload");
    // Events reach the page in order: a second close would have come before this answer.
    expect(await closed()).toBe(closedBefore + 1);
    expect(JSON.stringify(payload.value)).toBe(
      JSON.stringify({
        items: [
          { id: "toolbar_expanded", label: "Expand", icon: "expand", kind: "check", enabled: true, checked: false },
          { id: "toolbar_invisible", label: "Hide", icon: "hide", kind: "item", enabled: true, checked: false },
        ],
        position: { x: 20, y: 10, align: "top-left" },
      }),
    );

    expect((await invoke("select_context_menu_item", { id: "toolbar_expanded" })).ok).toBe(true);
    await expect.poll(() => toolbarInfo().width, { timeout: 5_000 }).toBe(403);
    expect((await invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
    expect((await invoke("open_context_menu", { payload: { items } })).ok).toBe(true);
    expect((await invoke("select_context_menu_item", { id: "toolbar_invisible" })).ok).toBe(true);
    await expect.poll(() => [toolbarInfo().visible, info("Floating Ball Menu")?.visible], { timeout: 10_000 }).toEqual([
      false,
      false,
    ]);
    probe("altz");
    await expect.poll(() => toolbarInfo().visible, { timeout: 10_000 }).toBe(true);
  } finally {
    target.stop();
  }
});
