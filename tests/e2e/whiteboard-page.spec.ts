import { expect, test, type Page } from "@playwright/test";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { appData, appDataOnWindows, pageInvoker, setAside, startDesktop, stopDesktop, windowOf, type Reply } from "./desktop-program";

// The whiteboard page in the real program under Wine: the page runs in a Chromium tab through the
// development host, its window is the program's native window. The folder dialog cannot be driven
// under Wine, so the tab's dialog call is answered with a folder in the application's data folder;
// the pictures are then written for real through the file-system plug-in.

type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;

const saves = join(appData, "whiteboard-saves");
const savesOnWindows = `${appDataOnWindows}\\whiteboard-saves`;
const whiteboardStore = join(appData, "whiteboard.json");

async function value(invoke: Invoke, cmd: string, payload: unknown = {}): Promise<unknown> {
  const reply = await invoke(cmd, payload);
  expect(reply, cmd).toMatchObject({ ok: true });
  return reply.value;
}

const opened = () => expect.poll(async () => Boolean(await windowOf("whiteboard")), { timeout: 30_000 });

/** Opens the whiteboard from the canvas page and its page in a tab of its own. */
async function openBoard(canvasTab: Page, boardTab: Page): Promise<Invoke> {
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  const fromCanvas = await pageInvoker(canvasTab, (await windowOf("canvas"))!);
  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true });
  await opened().toBe(true);
  await boardTab.route("**/__ipc/invoke", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    if (body.cmd !== "plugin:dialog|open") return route.continue();
    await route.fulfill({ contentType: "application/json", body: JSON.stringify({ kind: "reply", id: body.id, ok: true, value: savesOnWindows }) });
  });
  // The page's own failures (a refused write, say) go to the test's output.
  boardTab.on("console", (m) => {
    if (m.type() === "error") console.log(`whiteboard page: ${m.text()}`);
  });
  const board = await pageInvoker(boardTab, (await windowOf("whiteboard"))!);
  await expect(boardTab.getByTestId("whiteboard-root")).toBeAttached({ timeout: 60_000 });
  await boardTab.waitForFunction(() => !!(window as unknown as { __whiteboard?: unknown }).__whiteboard, undefined, { timeout: 60_000 });
  return board;
}

async function stroke(page: Page, from: [number, number], to: [number, number]) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 12 });
  await page.mouse.up();
}

const editorTool = (page: Page) =>
  page.evaluate(() => (window as unknown as { __whiteboard: { editor: { getCurrentToolId(): string } } }).__whiteboard.editor.getCurrentToolId());

function setLocal(page: Page, key: string, v: unknown) {
  return page.evaluate(([k, text]) => {
    localStorage.setItem(k as string, text as string);
    window.dispatchEvent(new StorageEvent("storage", { key: k as string }));
  }, [key, JSON.stringify(v)] as const);
}

let putBack: () => void;

test.describe.serial("the whiteboard page in the program", () => {
  test.beforeAll(async () => {
    test.setTimeout(180_000);
    putBack = setAside(whiteboardStore);
    rmSync(saves, { recursive: true, force: true });
    mkdirSync(saves, { recursive: true });
    await startDesktop({ whiteboard_window: { width: 1000, height: 1000, x: 100, y: 20 } });
  });
  test.afterAll(() => {
    stopDesktop();
    putBack?.();
    rmSync(saves, { recursive: true, force: true });
  });
  test.beforeEach(() => test.setTimeout(240_000));

  test("a pattern snaps the window from 1000 x 1000 to 16:9; restore default unlocks it without resizing", async ({ page, context }) => {
    const tab = await context.newPage();
    await tab.setViewportSize({ width: 1000, height: 562 });
    const board = await openBoard(page, tab);
    await setLocal(tab, "whiteboard.background", "solid_white");
    expect(await value(board, "plugin:window|inner_size")).toEqual({ width: 1000, height: 1000 });
    await tab.getByTestId("whiteboard-background").click();
    await tab.getByTestId("background-pattern_tianzige_4x8").click();
    await expect.poll(async () => ((await value(board, "plugin:window|inner_size")) as { height: number }).height, { timeout: 20_000 }).toBeLessThan(600);
    const snapped = (await value(board, "plugin:window|inner_size")) as { width: number; height: number };
    expect(snapped.width).toBe(1000);
    expect([562, 563]).toContain(snapped.height);

    await tab.getByTestId("whiteboard-background").click();
    await tab.getByRole("button", { name: "恢复初始背景" }).click();
    await expect(tab.getByTestId("whiteboard-root")).toHaveAttribute("data-background", "solid_white");
    await tab.waitForTimeout(1_500);
    expect(await value(board, "plugin:window|inner_size")).toEqual(snapped);
    await setLocal(tab, "whiteboard.background", "pattern_tianzige_4x8");

    // Saving: pages 1 and 3 have ink, page 2 none; two saves in a row write two folders.
    await setLocal(tab, "toolbar", { tool: "draw", toolStyles: {} });
    // The board takes the pen from the record a moment later: a stroke before that draws nothing.
    await expect.poll(() => editorTool(tab), { timeout: 20_000 }).not.toBe("select");
    await stroke(tab, [300, 300], [700, 300]);
    await tab.getByTestId("page-next").click();
    await tab.getByTestId("page-next").click();
    await stroke(tab, [300, 200], [700, 200]);
    // A save ends with its notice; the button takes no second save before that.
    const noticed = () => tab.waitForResponse((r) => r.url().endsWith("/__ipc/invoke") && JSON.parse(r.request().postData() ?? "{}").cmd === "plugin:notification|notify", { timeout: 120_000 });
    let notice = noticed();
    await tab.getByTestId("whiteboard-save").click();
    await notice;
    expect(readdirSync(saves).flatMap((d) => readdirSync(join(saves, d)))).toHaveLength(2);
    notice = noticed();
    await tab.getByTestId("whiteboard-save").click();
    await notice;
    await expect.poll(() => readdirSync(saves).flatMap((d) => readdirSync(join(saves, d))).length, { timeout: 90_000 }).toBe(4);
    const folders = readdirSync(saves).sort();
    expect(folders).toHaveLength(2);
    expect(folders[0]).toMatch(/^Tamberlo鼠标助手_\d{14}(_\d+)?$/);
    for (const f of folders) expect(readdirSync(join(saves, f)).sort()).toEqual(["1.png", "3.png"]);

    // The written picture: the ink over the pattern (a cell's outline at x 150 of 1600).
    const png = readFileSync(join(saves, folders[0]!, "1.png")).toString("base64");
    const pixels = await tab.evaluate(async (b64) => {
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d")!;
      ctx.drawImage(bitmap, 0, 0);
      const at = (x: number, y: number) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
      return { size: [bitmap.width, bitmap.height], ink: at(500, 300), outline: at(Math.floor((150 / 1600) * bitmap.width), 150) };
    }, png);
    expect(pixels.size).toEqual([1000, 562]);
    expect(pixels.ink[0]).toBeGreaterThan(180);
    expect(pixels.ink[1]).toBeLessThan(120);
    expect(pixels.outline.every((c) => c > 110 && c < 200)).toBe(true);
    await tab.close();
  });

  test("Escape in a window selects the select tool; in full screen it closes the window", async ({ page, context }) => {
    const tab = await context.newPage();
    const board = await openBoard(page, tab);
    await setLocal(tab, "toolbar", { tool: "draw", toolStyles: {} });
    await tab.mouse.move(400, 300);
    await tab.keyboard.press("Escape");
    await expect.poll(() => tab.evaluate(() => JSON.parse(localStorage.getItem("toolbar") ?? "{}").tool)).toBe("select");
    expect(await windowOf("whiteboard")).toBeTruthy();

    await tab.getByTestId("whiteboard-fullscreen").click();
    await expect.poll(() => value(board, "plugin:window|is_fullscreen"), { timeout: 20_000 }).toBe(true);
    // Escape closes only once the page knows it is full screen, which it learns from the answer to
    // its own call, a moment after the window is: its button says so.
    await expect(tab.getByTestId("whiteboard-fullscreen")).toHaveAttribute("aria-label", "退出全屏");
    await tab.keyboard.press("Escape");
    await opened().toBe(false);
    await tab.close();
    expect(existsSync(whiteboardStore)).toBe(true);
  });

  test("a right click with the exit action closes the whiteboard", async ({ page, context }) => {
    const tab = await context.newPage();
    const board = await openBoard(page, tab);
    // The last one was closed in full screen: this one opened full screen; back to a window first.
    if ((await value(board, "plugin:window|is_fullscreen")) === true) await tab.getByTestId("whiteboard-fullscreen").click();
    await setLocal(tab, "whiteboardRightClickAction", "exit");
    await setLocal(tab, "toolbar", { tool: "draw", toolStyles: {} });
    await tab.mouse.click(400, 300, { button: "right" });
    await opened().toBe(false);
    await tab.close();
  });
});
