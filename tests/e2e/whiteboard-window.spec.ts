import { expect, test, type Page } from "@playwright/test";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appData, configPath, pageInvoker, setAside, startDesktop, stopDesktop, windowOf, windows, type Reply } from "./desktop-program";

// The whiteboard and quick-draw windows in the real program under Wine, through the development
// host: the canvas page (open, hidden, from start-up) makes the tool commands; each window's own
// page reads its native window back through the window plug-in (its taskbar entry, which the
// plug-in cannot read, is checked by the Wine test of the window).

type Invoke = (cmd: string, payload?: unknown) => Promise<Reply>;

const whiteboardStore = join(appData, "whiteboard.json");

const json = (file: string) => (existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : {});

async function value(invoke: Invoke, cmd: string, payload: unknown = {}): Promise<unknown> {
  const reply = await invoke(cmd, payload);
  expect(reply, cmd).toMatchObject({ ok: true });
  return reply.value;
}

async function invokerOf(page: Page, label: string): Promise<Invoke> {
  await expect.poll(async () => Boolean(await windowOf(label)), { timeout: 30_000 }).toBe(true);
  return pageInvoker(page, (await windowOf(label))!);
}

const gone = (label: string) => expect.poll(async () => Boolean(await windowOf(label)), { timeout: 30_000 }).toBe(false);

let putBack: () => void;

test.beforeAll(async () => {
  test.setTimeout(180_000);
  putBack = setAside(whiteboardStore);
  await startDesktop({ whiteboard_window: undefined });
});

test.afterAll(() => {
  stopDesktop();
  putBack?.();
});

test("open_whiteboard_window opens a 960 x 640 borderless top-most resizable window, once; the lock and snap make it 16:9", async ({ page, context }) => {
  const fromCanvas = await invokerOf(page, "canvas");
  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true, value: null });
  const opened = (await windowOf("whiteboard"))!;
  expect(opened).toBeTruthy();
  const board = await pageInvoker(await context.newPage(), opened);
  expect(await value(board, "plugin:window|inner_size")).toEqual({ width: 960, height: 640 });
  expect(await value(board, "plugin:window|is_decorated")).toBe(false);
  expect(await value(board, "plugin:window|is_always_on_top")).toBe(true);
  expect(await value(board, "plugin:window|is_resizable")).toBe(true);
  expect(await value(board, "plugin:window|is_fullscreen")).toBe(false);

  // A second call changes nothing: the same window, where it was, as large as it was.
  const before = { place: await value(board, "plugin:window|outer_position"), size: await value(board, "plugin:window|inner_size") };
  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true, value: null });
  expect((await windowOf("whiteboard"))!.url).toBe(opened.url);
  expect({ place: await value(board, "plugin:window|outer_position"), size: await value(board, "plugin:window|inner_size") }).toEqual(before);

  // The page's aspect lock, then the snap: 960 x 640 is too tall for 16:9 and loses height.
  expect(await board("set_whiteboard_aspect_lock", { locked: true })).toMatchObject({ ok: true, value: null });
  expect(await board("whiteboard_snap_to_aspect_16_9")).toMatchObject({ ok: true, value: null });
  await expect.poll(() => value(board, "plugin:window|inner_size")).toEqual({ width: 960, height: 540 });
  expect(await board("set_whiteboard_aspect_lock", { locked: false })).toMatchObject({ ok: true, value: null });

  // Closed in windowed mode: its logical client size and outer corner are stored.
  expect(await fromCanvas("close_whiteboard_window")).toMatchObject({ ok: true, value: null });
  await gone("whiteboard");
  const place = before.place as { x: number; y: number };
  await expect.poll(() => json(configPath).whiteboard_window).toEqual({ width: 960, height: 540, x: place.x, y: place.y });
});

test("the next whiteboard opens at the stored geometry; full screen is stored and the one after opens full screen", async ({ page, context }) => {
  const stored = json(configPath).whiteboard_window;
  expect(stored, "left by the test before").toMatchObject({ width: 960, height: 540 });
  const fromCanvas = await invokerOf(page, "canvas");
  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true });
  let board = await invokerOf(await context.newPage(), "whiteboard");
  expect(await value(board, "plugin:window|inner_size")).toEqual({ width: 960, height: 540 });
  expect(await value(board, "plugin:window|outer_position")).toEqual({ x: stored.x, y: stored.y });

  expect(await board("set_whiteboard_fullscreen", { fullscreen: true })).toMatchObject({ ok: true, value: null });
  await expect.poll(() => json(whiteboardStore)).toEqual({ fullscreen: true });
  expect(await value(board, "plugin:window|is_fullscreen")).toBe(true);
  expect(await fromCanvas("close_whiteboard_window")).toMatchObject({ ok: true });
  await gone("whiteboard");
  expect(json(configPath).whiteboard_window, "closing full screen stores no geometry").toEqual(stored);

  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true });
  board = await invokerOf(await context.newPage(), "whiteboard");
  expect(await value(board, "plugin:window|is_fullscreen")).toBe(true);
  const monitor = (await value(board, "plugin:window|current_monitor")) as { position: unknown; size: unknown };
  expect(await value(board, "plugin:window|outer_position")).toEqual(monitor.position);
  expect(await value(board, "plugin:window|outer_size")).toEqual(monitor.size);

  expect(await board("set_whiteboard_fullscreen", { fullscreen: false })).toMatchObject({ ok: true });
  await expect.poll(() => json(whiteboardStore)).toEqual({ fullscreen: false });
  expect(await fromCanvas("close_whiteboard_window")).toMatchObject({ ok: true });
  await gone("whiteboard");
});

test("opening the whiteboard over a shown canvas takes the canvas out of the top-most band, and closing puts it back", async ({ page }) => {
  const fromCanvas = await invokerOf(page, "canvas");
  expect(await fromCanvas("set_canvas_visible", { visible: true })).toMatchObject({ ok: true });
  await expect.poll(() => value(fromCanvas, "plugin:window|is_visible")).toBe(true);
  expect(await value(fromCanvas, "plugin:window|is_always_on_top")).toBe(true);

  expect(await fromCanvas("open_whiteboard_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("whiteboard"))).toBe(true);
  expect(await value(fromCanvas, "plugin:window|is_always_on_top")).toBe(false);
  expect(await value(fromCanvas, "plugin:window|is_visible"), "the canvas stays shown").toBe(true);

  expect(await fromCanvas("close_whiteboard_window")).toMatchObject({ ok: true });
  await gone("whiteboard");
  await expect.poll(() => value(fromCanvas, "plugin:window|is_always_on_top")).toBe(true);
  expect(await fromCanvas("set_canvas_visible", { visible: false })).toMatchObject({ ok: true });
  await expect.poll(() => value(fromCanvas, "plugin:window|is_visible")).toBe(false);
});

test("open_quick_draw_window opens the 420 x 414 window, and a second call brings the same window back with its page", async ({ page, context }) => {
  const fromCanvas = await invokerOf(page, "canvas");
  expect(await fromCanvas("open_quick_draw_window")).toMatchObject({ ok: true, value: null });
  const opened = (await windowOf("quick_draw"))!;
  const tab = await context.newPage();
  const draw = await pageInvoker(tab, opened);
  expect(await value(draw, "plugin:window|inner_size")).toEqual({ width: 420, height: 414 });
  expect(await value(draw, "plugin:window|is_decorated")).toBe(false);
  expect(await value(draw, "plugin:window|is_always_on_top")).toBe(true);
  expect(await value(draw, "plugin:window|is_resizable")).toBe(false);
  await tab.getByTestId("count").fill("7");

  expect(await fromCanvas("open_quick_draw_window")).toMatchObject({ ok: true, value: null });
  expect(await value(draw, "plugin:window|is_visible")).toBe(true);
  expect((await windowOf("quick_draw"))!.url, "the same window, not a new one").toBe(opened.url);
  expect((await windows()).filter((w) => w.label === "quick_draw")).toHaveLength(1);
  await expect(tab.getByTestId("count")).toHaveValue("7");
  expect(await draw("plugin:window|close")).toMatchObject({ ok: true });
  await gone("quick_draw");
});

// A measurement, not a check: from the command to the window's page answering, five times each.
test("command-to-shown time of the whiteboard and quick-draw windows", async ({ page, context }) => {
  const fromCanvas = await invokerOf(page, "canvas");
  const figures: Record<string, number[]> = { whiteboard: [], quick_draw: [] };
  const replies: Record<string, number[]> = { whiteboard: [], quick_draw: [] };
  const commands: Record<string, [string, string]> = {
    whiteboard: ["open_whiteboard_window", "close_whiteboard_window"],
    quick_draw: ["open_quick_draw_window", ""],
  };
  for (let round = 0; round < 5; round++) {
    for (const label of ["whiteboard", "quick_draw"]) {
      const [open, close] = commands[label]!;
      const t = performance.now();
      expect(await fromCanvas(open)).toMatchObject({ ok: true });
      // The reply comes once the native window is created and shown.
      replies[label]!.push(performance.now() - t);
      const w = await windowOf(label);
      expect(w).toBeTruthy();
      // One tab at a time: each open tab holds one of the browser's few connections to the host.
      const tab = await context.newPage();
      const own = await pageInvoker(tab, w!);
      await expect.poll(async () => (await own("plugin:window|is_visible")).value, { message: label, intervals: [5], timeout: 20_000 }).toBe(true);
      figures[label]!.push(performance.now() - t);
      if (close) expect(await fromCanvas(close)).toMatchObject({ ok: true });
      else expect(await own("plugin:window|close")).toMatchObject({ ok: true });
      await tab.close();
      await gone(label);
    }
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
  const report = Object.fromEntries(
    Object.keys(figures).map((k) => [
      k,
      {
        replyMedianMs: +median(replies[k]!).toFixed(0),
        replyMaxMs: +Math.max(...replies[k]!).toFixed(0),
        pageAnsweredMedianMs: +median(figures[k]!).toFixed(0),
        pageAnsweredMaxMs: +Math.max(...figures[k]!).toFixed(0),
      },
    ]),
  );
  console.log(`figure command-to-shown, n=5 (reply: native window created and shown; page answered: its page loaded in Chromium too): ${JSON.stringify(report)}`);
});
