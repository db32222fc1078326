import { expect, test, type Page } from "@playwright/test";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { appData, callerOf, openSettingsWindow, programOutput, root, setAside, startDesktop, stopDesktop, windowOf } from "./desktop-program";
import { openToolbarTab, recordedTool, touchDrag, type ToolbarTab } from "./toolbar-tab";
import { clearPixel, painted, paintThrough } from "./paint-through";
import { box, grabScreen, movePointer } from "./screen";
import { pressOnSystem, probe, storePath, toolbarInfo, windowInfo } from "./toolbar-probe";

// The toolbar page in the real program under Wine: the page runs in a Chromium tab through the
// development host, with the tab kept at the native window's size, and what it asks for is
// checked on the native windows.

const bookmarks = {
  activeSchemeId: "scheme_default",
  schemes: [
    {
      id: "scheme_default",
      name: "方案1",
      bookmarks: [
        { id: "bookmark_1", type: "website", value: "https://example.org/", title: "Example", iconStyle: "auto" },
        { id: "bookmark_2", type: "function", value: "settings:floatingball", title: "设置", iconStyle: "auto" },
      ],
    },
  ],
};

let putBack: () => void = () => {};
let putBackHotkeys: () => void = () => {};

test.describe.configure({ mode: "serial" });

test.beforeAll(async () => {
  test.setTimeout(180_000);
  putBack = setAside(storePath);
  // The default bindings (Ctrl+2 for the pencil); a test adds one and it must not outlive the spec.
  putBackHotkeys = setAside(join(appData, "hotkeys.json"));
  // Bookmarks are not read natively; the orbit needs them. No "hoverGuideDismissed": the guide shows.
  mkdirSync(dirname(storePath), { recursive: true });
  writeFileSync(storePath, JSON.stringify({ bookmarkSchemeConfig: bookmarks }));
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  putBack();
  putBackHotkeys();
});

let tab: ToolbarTab | undefined;
let consoleLines: string[] = [];

test.afterEach(({}, testInfo) => {
  tab?.stop();
  tab = undefined;
  // What the page wrote to its console says why a step did not happen.
  if (testInfo.status !== testInfo.expectedStatus) console.log(consoleLines.join("\n"));
  consoleLines = [];
});

async function open(page: Page): Promise<ToolbarTab> {
  page.on("console", (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  tab = await openToolbarTab(page);
  await expect(page.getByTestId("toolbar-ball")).toBeVisible();
  await tab.settled();
  return tab;
}

/** The darkest pixel of a rectangle of an image file, as [r, g, b]. */
function darkest(file: string, x: number, y: number, w: number, h: number): [number, number, number] {
  const out = spawnSync("convert", [file, "-crop", `${w}x${h}+${x}+${y}`, "+repage", "-depth", "8", "rgb:-"]);
  expect(out.status, String(out.stderr)).toBe(0);
  let best: [number, number, number] = [255, 255, 255];
  for (let i = 0; i + 2 < out.stdout.length; i += 3) {
    const p: [number, number, number] = [out.stdout[i], out.stdout[i + 1], out.stdout[i + 2]];
    if (p[0] + p[1] + p[2] < best[0] + best[1] + best[2]) best = p;
  }
  return best;
}

const mode = (page: Page) => page.getByTestId("toolbar-view").getAttribute("data-mode");
const shape = () => {
  const w = toolbarInfo();
  return [w.width, w.height];
};

test("on the X display the 64 px ball ends 40 px from the monitor's right and bottom edges", async ({ page }) => {
  movePointer(5, 5);
  const t = await open(page);
  const shots = join(root, "build/e2e/toolbar-page");
  mkdirSync(shots, { recursive: true });
  const empty = grabScreen(join(shots, "ball-empty.png"));
  await paintThrough(t.page, "toolbar");
  const [width, height] = spawnSync("identify", ["-format", "%w %h", empty], { encoding: "utf8" }).stdout.split(" ").map(Number);
  const monitor = { w: width, h: height };
  // What the page's pixels changed in the monitor's bottom-right quarter (a skin may follow the
  // pointer in the top-left one): the ball, its faint shadow left out. Wine shows the painted
  // picture a moment after the paint has answered: grabs until the ball's size is there.
  const quarter = `${width / 2}x${height / 2}+${width / 2}+${height / 2}`;
  const drawn = join(shots, "ball-drawn.png");
  const changed = () => box([empty, grabScreen(drawn), "-compose", "difference", "-composite", "-crop", quarter, "+repage", "-colorspace", "gray", "-threshold", "25%"]);
  let inQuarter = changed();
  await expect
    .poll(() => {
      inQuarter = changed();
      return Math.abs(inQuarter.w - 64) <= 2 && Math.abs(inQuarter.h - 64) <= 2 ? "a ball" : JSON.stringify(inQuarter);
    }, { message: "the ball drawn", timeout: 30_000 })
    .toBe("a ball");
  const ball = { ...inQuarter, x: inQuarter.x + width / 2, y: inQuarter.y + height / 2 };
  expect(Math.abs(ball.w - 64), `ball ${JSON.stringify(ball)}`).toBeLessThanOrEqual(2);
  expect(Math.abs(ball.h - 64), `ball ${JSON.stringify(ball)}`).toBeLessThanOrEqual(2);
  expect(Math.abs(monitor.w - (ball.x + ball.w) - 40), `right gap, monitor ${JSON.stringify(monitor)}`).toBeLessThanOrEqual(2);
  expect(Math.abs(monitor.h - (ball.y + ball.h) - 40), `bottom gap, monitor ${JSON.stringify(monitor)}`).toBeLessThanOrEqual(2);
});

test("the first hover shows the guide beside the ball, and its link opens the bookmark tab of the settings", async ({ page, context }) => {
  await open(page);
  const ball = toolbarInfo();
  await page.getByTestId("toolbar-ball").hover();
  await expect.poll(() => windowInfo("Floating Ball Guide")?.visible, { timeout: 15_000 }).toBe(true);
  const guide = windowInfo("Floating Ball Guide")!;
  expect(guide.y + guide.height).toBeLessThanOrEqual(ball.y + 35);

  const guideTab = await context.newPage();
  const guideWindow = (await windowOf("floating_ball_hover_guide"))!;
  await guideTab.goto(guideWindow.url);
  await guideTab.getByRole("button", { name: "单击展开快捷书签" }).click();
  await expect.poll(async () => Boolean(await windowOf("settings")), { timeout: 30_000 }).toBe(true);
  const settingsTab = await context.newPage();
  await settingsTab.goto((await windowOf("settings"))!.url);
  // The same origin's local storage carries the hand-over to the settings page.
  await expect.poll(() => new URL(settingsTab.url()).pathname, { timeout: 15_000 }).toBe("/settings/floatingball/bookmark");
  await settingsTab.close();
  await guideTab.close();
});

test("the English hover guide's window takes the bubble's measured width, so the whole bubble shows", async ({ page, context }) => {
  await open(page);
  await page.getByTestId("toolbar-ball").hover();
  await expect.poll(() => windowInfo("Floating Ball Guide")?.visible, { timeout: 15_000 }).toBe(true);
  const guideTab = await context.newPage();
  const guideWindow = (await windowOf("floating_ball_hover_guide"))!;
  await guideTab.goto(guideWindow.url);
  await guideTab.evaluate(() => localStorage.setItem("i18n", JSON.stringify("en")));
  await guideTab.reload();
  const close = guideTab.getByRole("button", { name: "Close" });
  await expect(guideTab.getByRole("button", { name: "Click to open quick bookmarks" })).toBeVisible();
  await expect(close).toBeVisible();
  // What the page reports: its bubble and the 8 px around it, wider in English than the 420 px
  // the window was once held to.
  const measured = await guideTab.getByTestId("hover-guide-bubble").evaluate((el) => Math.ceil(el.getBoundingClientRect().width) + 16);
  expect(measured).toBeGreaterThan(420);
  await expect.poll(() => windowInfo("Floating Ball Guide")?.width, { timeout: 15_000 }).toBe(measured);

  // The picture: the page painted into its window, against the window left clear.
  const shots = join(root, "build/e2e/toolbar-page");
  mkdirSync(shots, { recursive: true });
  const place = await painted("floating_ball_hover_guide", clearPixel());
  const empty = grabScreen(join(shots, "guide-empty.png"));
  await paintThrough(guideTab, "floating_ball_hover_guide");
  const drawn = grabScreen(join(shots, "guide-en.png"));
  const area = `${place.width}x${place.height}+${place.x}+${place.y}`;
  const bubble = box([empty, drawn, "-compose", "difference", "-composite", "-crop", area, "+repage", "-colorspace", "gray", "-threshold", "25%"]);
  // The bubble, its close button last, ends inside the window with clear pixels to its right; a
  // window narrower than the bubble would cut it at its right edge.
  expect(bubble.x + bubble.w, `bubble ${JSON.stringify(bubble)} in ${area}`).toBeLessThanOrEqual(place.width - 4);
  expect(bubble.w, `bubble ${JSON.stringify(bubble)}`).toBeGreaterThanOrEqual(measured - 16 - 2);
  // The close button's "×" is drawn: its middle is dark on the white bubble.
  const x = (await close.boundingBox())!;
  const viewport = guideTab.viewportSize()!;
  expect(viewport.width).toBe(place.width);
  const [r, g, b] = darkest(drawn, place.x + Math.round(x.x), place.y + Math.round(x.y), Math.round(x.width), Math.round(x.height));
  expect(r + g + b, "the close button's cross").toBeLessThan(3 * 160);
  await guideTab.close();
});

test("a double click on the ball expands the native window to the bar and a second one collapses it", async ({ page }) => {
  const t = await open(page);
  const home = toolbarInfo();
  expect(shape()).toEqual([70, 70]);
  await page.getByTestId("toolbar-ball").dblclick();
  await expect.poll(shape, { timeout: 10_000 }).toEqual([403, 160]);
  await t.settled();
  await expect.poll(() => mode(page)).toBe("bar");
  // The ball sits at the bar's right end, where the native side keeps it.
  const ballBox = (await page.getByTestId("toolbar-ball").boundingBox())!;
  expect(Math.round(ballBox.x + ballBox.width)).toBe(403 - Math.round(8 * 0.8));
  await t.atRest();
  await page.getByTestId("toolbar-ball").dblclick();
  await expect.poll(shape, { timeout: 10_000 }).toEqual([70, 70]);
  const back = toolbarInfo();
  expect([back.x, back.y]).toEqual([home.x, home.y]);
  await t.settled();
  await expect.poll(() => mode(page)).toBe("collapsed");
});

test("a single click opens the 360 px orbit square and a click outside closes it", async ({ page }) => {
  const t = await open(page);
  await t.atRest();
  await page.getByTestId("toolbar-ball").click();
  await expect.poll(shape, { timeout: 10_000 }).toEqual([360, 360]);
  await t.settled();
  await expect.poll(() => mode(page)).toBe("orbit");
  await expect(page.getByTestId("orbit-bookmark")).toHaveCount(2);
  const square = toolbarInfo();
  probe("click", `${square.x - 200}`, `${square.y + 100}`);
  await expect.poll(shape, { timeout: 10_000 }).toEqual([70, 70]);
  await expect.poll(() => mode(page), { timeout: 10_000 }).toBe("collapsed");
});

test("a touch drag on the ball moves the native window", async ({ page }) => {
  const t = await open(page);
  const home = toolbarInfo();
  await touchDrag(page, { x: 35, y: 35 }, { x: 5, y: 15 });
  await expect.poll(() => toolbarInfo().x, { timeout: 10_000 }).toBeLessThan(home.x);
  expect(toolbarInfo().y).toBeLessThan(home.y);
  expect(shape()).toEqual([70, 70]);
  await t.settled();
  expect(await mode(page)).toBe("collapsed");
  probe("move", `${home.x}`, `${home.y}`);
});

test("a drag while the bar is open collapses it, moves the ball and opens the bar again at the drop", async ({ page }) => {
  const t = await open(page);
  const home = toolbarInfo();
  await t.atRest();
  await page.getByTestId("toolbar-ball").dblclick();
  await expect.poll(shape, { timeout: 10_000 }).toEqual([403, 160]);
  await t.settled();
  const bar = toolbarInfo();
  const ball = (await page.getByTestId("toolbar-ball").boundingBox())!;
  const centre = { x: ball.x + ball.width / 2, y: ball.y + ball.height / 2 };
  await touchDrag(page, centre, { x: centre.x - 30, y: centre.y - 20 });
  await expect.poll(shape, { timeout: 15_000 }).toEqual([403, 160]);
  const dropped = toolbarInfo();
  expect(dropped.x).toBeLessThan(bar.x);
  expect(dropped.y).toBeLessThan(bar.y);
  await t.settled();
  await expect.poll(() => mode(page)).toBe("bar");
  expect((await t.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
  probe("move", `${home.x}`, `${home.y}`);
});

test("a right click opens the menu window beside the ball, and its expand item expands the bar", async ({ page, context }) => {
  const t = await open(page);
  const ball = toolbarInfo();
  await page.getByTestId("toolbar-ball").click({ button: "right" });
  await expect.poll(() => windowInfo("Floating Ball Menu")?.visible, { timeout: 10_000 }).toBe(true);
  const menu = windowInfo("Floating Ball Menu")!;
  expect([menu.width, menu.height]).toEqual([180, 114]);
  // Near the bottom of the monitor: above the ball, its bottom 4 px over the ball's top.
  expect(menu.y + menu.height).toBeLessThanOrEqual(ball.y + 3);
  expect(Math.abs(menu.x + menu.width / 2 - (ball.x + 35))).toBeLessThanOrEqual(Math.max(8, ball.x + 35 - (ball.monitor.x + ball.monitor.width - 8 - 90)));

  const menuTab = await context.newPage();
  await menuTab.setViewportSize({ width: 180, height: 114 });
  await menuTab.goto((await windowOf("floating_ball_context_menu"))!.url);
  await expect(menuTab.getByRole("menuitem")).toHaveText(["设置", "展开工具栏", "隐藏悬浮球"]);
  await menuTab.getByRole("menuitem", { name: "展开工具栏" }).click();
  await expect.poll(shape, { timeout: 10_000 }).toEqual([403, 160]);
  await t.settled();
  await expect.poll(() => mode(page)).toBe("bar");
  await menuTab.close();
  expect((await t.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
});

test("the English menu's window takes the panel's measured width, so every item shows whole", async ({ page, context }) => {
  // Every tab of this test, the toolbar's included, speaks English: the toolbar page translates the items.
  await context.addInitScript(() => localStorage.setItem("i18n", JSON.stringify("en")));
  const t = await open(page);
  await page.getByTestId("toolbar-ball").click({ button: "right" });
  await expect.poll(() => windowInfo("Floating Ball Menu")?.visible, { timeout: 10_000 }).toBe(true);
  const menuTab = await context.newPage();
  await menuTab.setViewportSize({ width: 180, height: 114 });
  await menuTab.goto((await windowOf("floating_ball_context_menu"))!.url);
  await expect(menuTab.getByRole("menuitem")).toHaveText(["Settings", "Expand Toolbar", "Hide Floating Button"]);
  // What the page reports: its panel and the 5 px around it, wider than the 180 px that cut
  // "Hide Floating Button".
  const measured = await menuTab.getByTestId("context-menu").evaluate((el) => Math.ceil(el.getBoundingClientRect().width) + 10);
  expect(measured).toBeGreaterThan(180);
  await expect.poll(() => windowInfo("Floating Ball Menu")?.width, { timeout: 15_000 }).toBe(measured);
  const menu = windowInfo("Floating Ball Menu")!;
  expect(menu.x + menu.width).toBeLessThanOrEqual(menu.monitor.x + menu.monitor.width);

  // The picture: the page painted into its window, against the window left clear.
  const shots = join(root, "build/e2e/toolbar-page");
  mkdirSync(shots, { recursive: true });
  const place = await painted("floating_ball_context_menu", clearPixel());
  const empty = grabScreen(join(shots, "menu-empty.png"));
  await paintThrough(menuTab, "floating_ball_context_menu");
  expect(menuTab.viewportSize()!.width).toBe(place.width);
  const drawn = grabScreen(join(shots, "menu-en.png"));
  const area = `${place.width}x${place.height}+${place.x}+${place.y}`;
  const panel = box([empty, drawn, "-compose", "difference", "-composite", "-crop", area, "+repage", "-colorspace", "gray", "-threshold", "25%"]);
  // The panel ends inside the window with its 5 px margin clear; a narrower window would cut it.
  expect(panel.x + panel.w, `panel ${JSON.stringify(panel)} in ${area}`).toBeLessThanOrEqual(place.width - 3);
  expect(panel.w, `panel ${JSON.stringify(panel)}`).toBeGreaterThanOrEqual(measured - 10 - 4);
  // The longest label's last letter is drawn: dark pixels at its right end, on the white panel.
  const label = (await menuTab.getByRole("menuitem", { name: "Hide Floating Button" }).locator("span").boundingBox())!;
  const [r, g, b] = darkest(drawn, place.x + Math.round(label.x + label.width) - 8, place.y + Math.round(label.y), 8, Math.round(label.height));
  expect(r + g + b, "the end of Hide Floating Button").toBeLessThan(3 * 160);
  await menuTab.close();
  expect((await t.invoke("hide_context_menu")).ok).toBe(true);
});

test("native tool switches: the pencil hotkey and the tray's draw item select the pencil in the bar; a quoted hotkey name is refused", async ({ page }) => {
  test.setTimeout(240_000);
  const t = await open(page);
  const sent: { cmd: string; payload: Record<string, unknown> }[] = [];
  page.on("request", (r) => {
    if (r.url().endsWith("/__ipc/invoke") && r.method() === "POST") sent.push(JSON.parse(r.postData() ?? "{}"));
  });
  // What the native side hands to window.switchTool, argument by argument.
  await page.evaluate(() => {
    const w = window as unknown as { switchTool: (...a: unknown[]) => void; __switches: unknown[][] };
    const original = w.switchTool;
    w.__switches = [];
    w.switchTool = (...args: unknown[]) => {
      w.__switches.push(args);
      original(...args);
    };
  });
  const switches = () => page.evaluate(() => (window as unknown as { __switches: unknown[][] }).__switches);
  const collapse = async () => {
    expect((await t.invoke("set_toolbar_expanded", { expanded: false })).ok).toBe(true);
    await expect.poll(shape, { timeout: 10_000 }).toEqual([70, 70]);
  };
  const mouseTool = async () => {
    // Hiding the canvas hands the bar back its mouse ("none"), as leaving the pencil does.
    expect((await t.invoke("set_canvas_visible", { visible: false })).ok).toBe(true);
    await expect.poll(() => recordedTool(page), { timeout: 15_000 }).not.toBe("draw");
  };
  expect(await recordedTool(page)).not.toBe("draw");

  // Ctrl+2 acts on release: the bar opens (auto expand is on by default) with the pencil selected.
  pressOnSystem(17, 50);
  await expect.poll(() => recordedTool(page), { timeout: 15_000 }).toBe("draw");
  await expect.poll(shape, { timeout: 10_000 }).toEqual([403, 160]);
  await t.settled();
  await expect(page.getByTestId("tool-draw")).toHaveAttribute("data-selected", "true", { timeout: 10_000 });
  expect(programOutput()).toContain("toolbar.switchTool: hotkey_tool_darw");
  const traceId = (await switches()).find((a) => a[0] === "hotkey_tool_darw")?.[1];
  expect(typeof traceId, "the pencil hotkey's trace id as the second argument").toBe("string");
  await expect
    .poll(() => sent.filter((m) => m.cmd === "set_canvas_visible" && m.payload.visible === true).map((m) => m.payload))
    .toContainEqual({ visible: true, cursorTraceId: traceId, source: "desktop-brush-hotkey" });
  await mouseTool();
  await collapse();

  // The tray's draw item (command 2: "settings" is 1, the separator takes none).
  const before = (await switches()).length;
  probe("tray", "2");
  await expect.poll(() => recordedTool(page), { timeout: 15_000 }).toBe("draw");
  await expect.poll(shape, { timeout: 10_000 }).toEqual([403, 160]);
  expect((await switches()).slice(before)).toEqual([["hotkey_tool_darw"]]);
  await mouseTool();
  await collapse();

  // A name that tries to close the call and run its own script is longer than any name of the
  // table: its registration is refused with the argument reader's text, so no shortcut ever carries it to the
  // page, and the file never holds it.
  const settings = callerOf(await openSettingsWindow());
  const name = 'x"); window.__escaped = 1; ("';
  expect(await settings("hotkey_register", { name, value: "Ctrl+Shift+F9" })).toMatchObject({
    ok: false,
    error: "invalid args `name` for command `hotkey_register`: invalid length 29, expected a hotkey name of at most 27 bytes",
  });
  expect(readFileSync(join(appData, "hotkeys.json"), "utf8")).not.toContain("__escaped");
  expect(await page.evaluate(() => (window as unknown as { __escaped?: number }).__escaped)).toBeUndefined();
});
