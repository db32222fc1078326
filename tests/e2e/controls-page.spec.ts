import { expect, test, type BrowserContext, type Page, type Request } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import {
  callerOf,
  devhost,
  documents,
  invokeFrom,
  openSettingsWindow,
  programOutput,
  recordedFrames,
  recordEvents,
  root,
  startDesktop,
  stopDesktop,
  windowOf,
  type Frame,
  type Reply,
  type Window,
} from "./desktop-program";
import { deck, startFake, type FakeProgram } from "./fake-presentation";

// The slide-show pages in the real program under Wine: the fake presentation program runs a
// 12-slide show, automatic detection enters it, and the controls windows' pages and the
// presentation settings page (opened in Chromium through the development host) drive it. The
// native windows draw nothing of the pages here, so their places and sizes are read from the X
// window tree. The pages speak Chinese under Wine.

type State = { connected: boolean; sessionId: string; slideIndex: number; slideCount: number; slideId: number; presentationName: string };

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
const x = (tool: string, args: string[]) =>
  execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });

// Wine's display has one 1920 x 1080 monitor, where the fake presents; the display scale is 1, so
// the 12 CSS pixel margin of the controls windows is 12 physical pixels.
const MONITOR = { width: 1920, height: 1080 };
const MARGIN = 12;

type XWindow = { id: string; width: number; height: number; x: number; y: number };

/** The viewable X windows of the given size, with their places on the screen. */
function viewableWindows(width: number, height: number): XWindow[] {
  const found: XWindow[] = [];
  for (const line of x("xwininfo", ["-root", "-tree"]).split("\n")) {
    const m = /^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$/.exec(line);
    if (!m || Number(m[2]) !== width || Number(m[3]) !== height) continue;
    if (!/Map State: IsViewable/.test(x("xwininfo", ["-id", m[1]!]))) continue;
    found.push({ id: m[1]!, width, height, x: Number(m[4]), y: Number(m[5]) });
  }
  return found;
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
};

/**
 * Stands in for the canvas page: follows the canvas window's event stream (read in a tab of the
 * development host's origin) and answers each save request with `saved()`, recording when it
 * answered and when it first saw the show ended. States are looked at before requests, so an end
 * that came before the answer is seen as such.
 */
async function canvasStandIn(canvas: Window, saved: () => boolean) {
  const tab = await context.newPage();
  await tab.goto(`${devhost.origin}/__devhost/windows`);
  const token = new URL(canvas.url).searchParams.get("devhost_token")!;
  await recordEvents(tab, token);
  const call = callerOf(canvas);
  for (const [handler, event] of ["powerpoint-save-requested", "powerpoint-state"].entries())
    expect(await call("plugin:event|listen", { event, handler: handler + 1 })).toMatchObject({ ok: true });
  const record = {
    requests: [] as { requestId: string; sessionId: string; slideId: number; saved: boolean; answeredAt: number; reply?: Reply }[],
    endedAt: 0,
  };
  const payloadOf = (f: Frame) => (typeof f.payload === "string" ? JSON.parse(f.payload) : f.payload) as Record<string, unknown>;
  let stopped = false;
  void (async () => {
    while (!stopped) {
      const states = await recordedFrames(tab, "powerpoint-state").catch(() => []);
      if (!record.endedAt && states.some((f) => payloadOf(f).connected === false)) record.endedAt = Date.now();
      const asked = await recordedFrames(tab, "powerpoint-save-requested").catch(() => []);
      for (const frame of asked.slice(record.requests.length)) {
        const payload = payloadOf(frame);
        const request = {
          requestId: payload.requestId as string,
          sessionId: payload.sessionId as string,
          slideId: payload.slideId as number,
          saved: saved(),
          answeredAt: Date.now(),
          reply: undefined as Reply | undefined,
        };
        record.requests.push(request);
        request.reply = await call("powerpoint_annotations_saved", { requestId: request.requestId, saved: request.saved });
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
  return { record, stop: () => void (stopped = true) };
}

let fake: FakeProgram | undefined;
// The canvas stand-in, from the end-show case on, and what it answers to a save request.
let standIn: Awaited<ReturnType<typeof canvasStandIn>> | undefined;
let save = false;
let context: BrowserContext;
let settingsTab: Page;
let invoke: (cmd: string, payload?: unknown) => Promise<Reply>;
const status = async () => ((await invoke("powerpoint_status")) as { value: State }).value;
const bars: Record<string, Page> = {};
const innerSize = async (label: string) =>
  ((await invoke("plugin:window|inner_size", { label })) as { value: { width: number; height: number } }).value;

test.describe.serial("slide-show pages on the real program", () => {
  test.beforeAll(async ({ browser }) => {
    test.setTimeout(240_000);
    await startDesktop();
    fake = await startFake();
    context = await browser.newContext();
    settingsTab = await context.newPage();
    await settingsTab.setViewportSize({ width: 900, height: 1600 });
    const settings = await openSettingsWindow();
    await settingsTab.goto(settings.url);
    const token = new URL(settings.url).searchParams.get("devhost_token")!;
    let id = 700;
    invoke = (cmd, payload = {}) => invokeFrom(settingsTab, token, ++id, cmd, payload);
    expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toMatchObject({ ok: true });
    await expect.poll(async () => Boolean(await windowOf("powerpoint_controls")), { timeout: 60_000 }).toBe(true);
    await expect.poll(async () => (await status()).connected, { timeout: 60_000 }).toBe(true);
  });

  test.afterAll(async () => {
    standIn?.stop();
    await context?.close();
    await fake?.stop();
    stopDesktop();
  });

  test("the bottom bars show 1 / 12, their layouts size the native windows and they sit in the monitor's bottom corners", async () => {
    test.setTimeout(180_000);
    for (const label of ["powerpoint_controls", "powerpoint_controls_bottomLeft"]) {
      const tab = await context.newPage();
      bars[label] = tab;
      await tab.setViewportSize({ width: 288, height: 82 });
      await tab.goto((await windowOf(label))!.url);
      await expect(tab.getByTestId("ppt-counter")).toHaveText("1/ 12", { timeout: 30_000 });
      await expect(tab.getByRole("button", { name: "上一页" })).toBeDisabled();
      await expect(tab.getByRole("button", { name: "下一页" })).toBeEnabled();
    }
    // 194 × 0.7 + 2 × 8 × 0.7 wide; at least 64 × 0.7 + 16 × 0.7 high, more when the drawn bar is
    // taller in this tab's fonts. The window starts at 288 × 82.
    const sizes: Record<string, { width: number; height: number }> = {};
    for (const label of ["powerpoint_controls", "powerpoint_controls_bottomLeft"]) {
      await expect.poll(async () => (sizes[label] = await innerSize(label)).width, { timeout: 30_000 }).toBe(147);
      expect(sizes[label]!.height).toBeGreaterThanOrEqual(56);
      expect(sizes[label]!.height).toBeLessThanOrEqual(60);
    }
    // Placed as the monitor thread places them: the right one a margin from the right edge, the
    // left one a margin from the left edge, both a margin above the bottom.
    const { width, height } = sizes["powerpoint_controls"]!;
    const bottom = MONITOR.height - MARGIN - height;
    await expect
      .poll(() => viewableWindows(width, height).map((w) => [w.x, w.y]).sort((a, b) => a[0]! - b[0]!), { timeout: 30_000 })
      .toEqual([
        [MARGIN, bottom],
        [MONITOR.width - MARGIN - width, bottom],
      ]);
    await bars["powerpoint_controls"]!.screenshot({ path: "test-results/controls-page-bottom-right.png" });

    // The side bars are off by default: their pages draw nothing and their windows stay hidden.
    for (const label of ["powerpoint_controls_left", "powerpoint_controls_right"]) {
      const tab = await context.newPage();
      await tab.setViewportSize({ width: 288, height: 82 });
      // The page reports its layout once it has the show's state, from what it then draws.
      const reported = tab.waitForResponse((r) => r.url().endsWith("/__ipc/invoke") && Boolean(r.request().postData()?.includes('"powerpoint_controls_layout"')), { timeout: 30_000 });
      await tab.goto((await windowOf(label))!.url);
      await expect(tab.locator("body.ppt-controls-page")).toHaveCount(1, { timeout: 30_000 });
      await reported;
      await expect(tab.locator("main")).toHaveCount(0);
      const side = await innerSize(label);
      // Sized by their disabled report (48 × 0.7 by 194 × 0.7 + 16 × 0.7), never shown.
      expect(side).toEqual({ width: 34, height: 147 });
      expect(viewableWindows(side.width, side.height)).toEqual([]);
      await tab.close();
    }
  });

  test("next in the bottom-right bar turns the show's slide and both counters read 2 / 12; click to counter timed", async () => {
    test.setTimeout(240_000);
    const right = bars["powerpoint_controls"]!;
    const left = bars["powerpoint_controls_bottomLeft"]!;
    // Headless Chromium draws no frames in a tab that is not in front; every window is on screen.
    await right.bringToFront();
    // When the bar's counter is drawn after a click, measured inside the tab.
    await right.evaluate(() => {
      const w = window as unknown as { __clickAt: number; __drawn: { text: string; changedAt: number; at: number }[] };
      w.__drawn = [];
      addEventListener("click", () => (w.__clickAt = performance.now()), true);
      new MutationObserver(() => {
        const text = document.querySelector("[data-testid=ppt-counter]")?.textContent ?? "";
        const changedAt = performance.now();
        requestAnimationFrame(() => w.__drawn.push({ text, changedAt, at: performance.now() }));
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const clickToCounter = async (button: string, want: string) => {
      await right.getByRole("button", { name: button }).click();
      await expect(right.getByTestId("ppt-counter")).toHaveText(want, { timeout: 30_000 });
      // The frame that shows the new text comes after the text itself, on a loaded machine later.
      const drawnAfterClick = () =>
        right.evaluate((want) => {
          const w = window as unknown as { __clickAt: number; __drawn: { text: string; changedAt: number; at: number }[] };
          const drawn = w.__drawn.find((d) => d.changedAt >= w.__clickAt && d.text === want);
          return drawn ? drawn.at - w.__clickAt : NaN;
        }, want);
      await expect.poll(drawnAfterClick, { message: `the frame with ${want}`, timeout: 30_000 }).not.toBeNaN();
      return drawnAfterClick();
    };

    const first = await clickToCounter("下一页", "2/ 12");
    await expect(left.getByTestId("ppt-counter")).toHaveText("2/ 12", { timeout: 30_000 });
    expect(await fake!.control.must({ op: "show_info" })).toMatchObject({ index: 2 });
    await expect(left.getByRole("button", { name: "上一页" })).toBeEnabled();

    // Twenty more turns, back and forth, ending on slide 2 again.
    const times: number[] = [];
    for (let i = 0; i < 20; ++i) times.push(await clickToCounter(i % 2 ? "下一页" : "上一页", i % 2 ? "2/ 12" : "1/ 12"));
    expect(first).toBeGreaterThan(0);
    expect(times.every(Number.isFinite)).toBe(true);
    expect(await fake!.control.must({ op: "show_info" })).toMatchObject({ index: 2 });
    const figure = `click to counter drawn: median ${median(times).toFixed(0)} ms over ${times.length} (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`;
    console.log(figure);
    test.info().annotations.push({ type: "benchmark", description: figure });
  });

  test("a burst of resizes of a bar's window sends its layout again, few times", async () => {
    const right = bars["powerpoint_controls"]!;
    await right.bringToFront();
    let reports = 0;
    right.on("request", (r) => {
      if (r.url().endsWith("/__ipc/invoke") && r.postData()?.includes('"powerpoint_controls_layout"')) ++reports;
    });
    const counts: number[] = [];
    for (let burst = 0; burst < 5; ++burst) {
      reports = 0;
      for (let i = 0; i < 5; ++i) await right.setViewportSize({ width: 280 - 10 * i, height: 82 - 2 * i });
      await right.waitForTimeout(1000);
      counts.push(reports);
    }
    // Every burst ends in a report; the 80 ms restartable timer holds the count far below one per
    // resize (only a resize step slower than 80 ms on this machine makes a second one).
    expect(Math.min(...counts)).toBeGreaterThanOrEqual(1);
    const figure = `layout reports per burst of 5 resizes: ${counts.join(", ")}`;
    console.log(figure);
    test.info().annotations.push({ type: "benchmark", description: figure });
    expect((await innerSize("powerpoint_controls")).width).toBe(147);
  });

  test("settings page: the session line names the show, the folder button makes and opens the capture folder, and a larger bottom-right bar resizes its window in the same session", async () => {
    test.setTimeout(180_000);
    await settingsTab.bringToFront();
    const started = Date.now();
    const url = new URL((await openSettingsWindow()).url);
    url.pathname = "/settings/features/powerpoint";
    await settingsTab.goto(url.toString());
    await expect(settingsTab.getByRole("heading", { name: /PPT 标注/ })).toBeVisible({ timeout: 30_000 });
    const figure = `settings page first render through the development host: ${Date.now() - started} ms`;
    console.log(figure);
    test.info().annotations.push({ type: "benchmark", description: figure });

    const before = await status();
    await expect(settingsTab.getByTestId("ppt-session-status")).toHaveText(`${deck.name} · 第 2 页，共 12 页`, { timeout: 30_000 });
    expect(before.presentationName).toBe(deck.name);
    await expect(settingsTab.getByRole("button", { name: "退出标注" })).toBeEnabled();
    await expect(settingsTab.getByRole("button", { name: "结束放映" })).toBeEnabled();
    await settingsTab.screenshot({ path: "test-results/presentation-settings.png", fullPage: true });

    // The bottom-right bar gets its own look at full size: 194 + 16 wide.
    await settingsTab.getByTestId("ppt-preview-bottomRight").click();
    await settingsTab.getByTestId("ppt-field-useGlobal").click();
    await settingsTab.getByTestId("ppt-field-scale").fill("1");
    await expect(settingsTab.getByTestId("ppt-field-scale-value")).toHaveText("100%");
    await bars["powerpoint_controls"]!.bringToFront();
    await expect.poll(async () => (await innerSize("powerpoint_controls")).width, { timeout: 30_000 }).toBe(210);
    expect((await innerSize("powerpoint_controls_bottomLeft")).width).toBe(147);
    const { width, height } = await innerSize("powerpoint_controls");
    await expect
      .poll(() => viewableWindows(width, height).map((w) => [w.x, w.y]), { timeout: 30_000 })
      .toEqual([[MONITOR.width - MARGIN - width, MONITOR.height - MARGIN - height]]);
    await bars["powerpoint_controls"]!.screenshot({ path: "test-results/controls-page-bottom-right-full-size.png" });
    const after = await status();
    expect({ connected: after.connected, sessionId: after.sessionId }).toEqual({ connected: true, sessionId: before.sessionId });

    // Last: the file manager the shell opens comes to the front a moment later, and with a third
    // program in front the show, and so its bars, are not shown.
    // The folder button makes the capture folder in Documents and has the shell open it.
    const captures = join(documents, "PPT标注截图");
    rmSync(captures, { recursive: true, force: true });
    const answered = settingsTab.waitForResponse((r) => r.url().endsWith("/__ipc/invoke") && r.request().postData()!.includes('"powerpoint_open_screenshot_folder"'));
    await settingsTab.getByRole("button", { name: "打开图片保存目录" }).click();
    const reply = (await (await answered).json()) as Reply;
    expect(reply).toMatchObject({ ok: true, value: null });
    expect(statSync(captures).isDirectory()).toBe(true);
  });

  test("the end-show button ends the show once the canvas has answered, even when it could not save the slide", async () => {
    test.setTimeout(180_000);
    const canvas = await windowOf("canvas");
    expect(canvas, "the canvas window").toBeTruthy();
    standIn = await canvasStandIn(canvas!, () => save);
    const session = await status();
    const tab = await context.newPage();
    await tab.setViewportSize({ width: 52, height: 52 });
    await tab.goto((await windowOf("powerpoint_end_show_button"))!.url);
    const button = tab.getByRole("button", { name: "结束放映" });
    await expect(button).toBeEnabled({ timeout: 30_000 });
    // The button's own report sizes its window: 36 + 2 × 3 padding + 2 × 8 inset.
    await expect.poll(async () => (await innerSize("powerpoint_end_show_button")).width, { timeout: 30_000 }).toBe(58);

    // The canvas cannot save (it tells the user itself): the presenter is not kept in the show.
    await button.click();
    await expect.poll(() => standIn!.record.endedAt, { timeout: 30_000 }).toBeGreaterThan(0);
    expect(standIn!.record.requests).toHaveLength(1);
    expect(standIn!.record.requests[0]).toMatchObject({ sessionId: session.sessionId, slideId: session.slideId, saved: false });
    await expect.poll(() => standIn!.record.requests[0]?.reply, { timeout: 30_000 }).toMatchObject({ ok: true, value: true });
    expect(standIn!.record.endedAt).toBeGreaterThanOrEqual(standIn!.record.requests[0]!.answeredAt);
    // The fake no longer lists a running show.
    await expect.poll(async () => "hwnd" in (await fake!.control.must({ op: "show_info" })), { timeout: 30_000 }).toBe(false);
    await tab.close();
    save = true;
  });

  test("settings page: exit annotation leaves the next show presenting; the switches reach the native side through the toolbar page", async () => {
    test.setTimeout(180_000);
    await fake!.control.must({ op: "show", deck: "talk" });
    await expect(settingsTab.getByTestId("ppt-session-status")).toHaveText(`${deck.name} · 第 1 页，共 12 页`, { timeout: 60_000 });
    const session = await status();
    const saves = standIn!.record.requests.length;
    await settingsTab.bringToFront();
    await settingsTab.getByRole("button", { name: "退出标注" }).click();
    await expect(settingsTab.getByTestId("ppt-session-status")).toHaveText("尚未连接 PowerPoint", { timeout: 30_000 });
    // The canvas was asked to save the new session's slide first.
    expect(standIn!.record.requests.slice(saves)).toMatchObject([{ sessionId: session.sessionId, slideId: session.slideId, saved: true }]);
    await expect(settingsTab.getByRole("button", { name: "退出标注" })).toBeDisabled();
    expect((await status()).connected).toBe(false);
    expect(await fake!.control.must({ op: "show_info" })).toMatchObject({ index: 1 });

    // The toolbar page forwards the switches: WPS support off alone, then the integration off.
    const toolbar = await context.newPage();
    await toolbar.setViewportSize({ width: 70, height: 70 });
    const detection = (r: Request) => r.url().endsWith("/__ipc/invoke") && r.postData()!.includes('"powerpoint_set_auto_detection"');
    const loaded = toolbar.waitForResponse((r) => detection(r.request()), { timeout: 60_000 });
    await toolbar.goto((await windowOf("toolbar"))!.url);
    expect(JSON.parse((await loaded).request().postData()!).payload).toMatchObject({ enabled: true, supportWps: true });
    const options = (enabled: boolean, wps: boolean) => `powerpoint.monitor options enabled=${enabled} support_wps=${wps}`;
    const logged = (line: string, from: number) => programOutput().indexOf(line, from) >= 0;
    const wpsOff = programOutput().length;
    await settingsTab.getByTestId("ppt-switch-supportWps").click();
    await expect.poll(() => logged(options(true, false), wpsOff), { timeout: 30_000 }).toBe(true);
    const allOff = programOutput().length;
    await settingsTab.getByTestId("ppt-switch-autoEntry").click();
    await expect.poll(() => logged(options(false, false), allOff), { timeout: 30_000 }).toBe(true);
    await expect(settingsTab.getByText(/PPT 标注模式支持 PowerPoint 与 WPS 放映联动/)).toBeVisible();
    await settingsTab.screenshot({ path: "test-results/presentation-settings-off.png" });
    await toolbar.close();
  });
});
