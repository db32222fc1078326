import { expect, test, type Page } from "@playwright/test";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, callerOf, configPath, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// The countdown's two windows in the real program under Wine: floating mode, and their places
// kept in config.json when the countdown is toggled closed.

const config = () => (existsSync(configPath) ? JSON.parse(readFileSync(configPath, "utf8")) : {});

test.beforeAll(async () => {
  mkdirSync(appData, { recursive: true });
  const kept = config();
  delete kept.countdown_window_2;
  delete kept.countdown_floating_window;
  writeFileSync(configPath, JSON.stringify(kept));
  await startDesktop();
});
test.afterAll(() => {
  // The program's own lines, for a look when a step failed.
  mkdirSync(join(root, "build/e2e"), { recursive: true });
  writeFileSync(join(root, "build/e2e/countdown-program.log"), programOutput());
  stopDesktop();
});

test("floating mode swaps the windows and a toggle closes both, storing their places for the next opening", async ({ page, context }) => {
  const fromSettings = await pageInvoker(page, await openSettingsWindow());
  expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(true);

  const countdownTab = await context.newPage();
  const fromCountdown = await pageInvoker(countdownTab, (await windowOf("countdown"))!);
  await expect(countdownTab.getByTestId("time")).toBeVisible();
  expect(await fromCountdown("enter_countdown_floating_mode")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(true);
  const floatingTab = await context.newPage();
  const fromFloating = await pageInvoker(floatingTab, (await windowOf("countdown_floating"))!);
  expect(await fromFloating("plugin:window|is_always_on_top")).toMatchObject({ ok: true, value: true });
  expect(await fromCountdown("plugin:window|is_visible")).toMatchObject({ ok: true, value: false });

  expect(await fromFloating("exit_countdown_floating_mode")).toMatchObject({ ok: true });
  await expect.poll(async () => (await fromCountdown("plugin:window|is_visible")).value).toBe(true);
  expect(await fromFloating("plugin:window|is_visible")).toMatchObject({ ok: true, value: false });

  // A second open closes the countdown and the floating window, and both places are stored.
  expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(false);
  await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(false);
  await expect.poll(() => Object.keys(config()), { timeout: 10_000 }).toEqual(expect.arrayContaining(["countdown_window_2", "countdown_floating_window"]));
  const stored = config();
  expect(stored.countdown_window_2).toMatchObject({ width: 960, height: 640 });
  // The first floating window sits 40 px in from the top right of the 1920-wide monitor at scale 1.
  expect(stored.countdown_floating_window).toEqual({ x: 1740, y: 40 });

  expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(true);
});

const KEY = "zovudivide.countdown.state.v1";

// Keeps each page call the page makes, with its answer and, at the moment it was sent, whether
// the stored countdown record said floating mode was on.
const WATCH_CALLS = `
  window.__calls = [];
  const send = window.fetch.bind(window);
  window.fetch = (input, init) => {
    if (!String(input).includes("/__ipc/invoke") || typeof init?.body !== "string") return send(input, init);
    const record = JSON.parse(localStorage.getItem("${KEY}") ?? "null");
    const call = { cmd: JSON.parse(init.body).cmd, floatingVisible: record ? record.floatingVisible : null, ok: null };
    window.__calls.push(call);
    return send(input, init).then(async (r) => {
      call.ok = (await r.clone().json()).ok;
      return r;
    });
  };
`;
type Call = { cmd: string; floatingVisible: boolean | null; ok: boolean | null };
const callsOf = (tab: Page) => tab.evaluate(() => (window as unknown as { __calls: Call[] }).__calls);
const stored = (tab: Page) => tab.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), KEY);
const shown = (record: { remainingMs: number }) => {
  const n = Math.ceil(record.remainingMs / 1000);
  return `${String(Math.floor(n / 60)).padStart(2, "0")}:${String(n % 60).padStart(2, "0")}`;
};

test("with both pages in their tabs one run shows alike, a drag keeps floating mode, a click on the bubble leaves it, and leaving it with no countdown window makes a new one", async ({ page, context }) => {
  test.setTimeout(300_000);
  const fromSettings = await pageInvoker(page, await openSettingsWindow());
  if (!(await windowOf("countdown"))) expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(true);
  const countdownWindow = (await windowOf("countdown"))!;
  // Two tabs of the countdown window's page: the run starts in one and is paused in the other.
  const one = await context.newPage();
  const fromCountdown = await pageInvoker(one, countdownWindow);
  const other = await context.newPage();
  await other.goto(countdownWindow.url);
  await one.getByRole("combobox").selectOption("00:10:00");
  await expect(other.getByTestId("time")).toHaveText("10:00");
  await one.keyboard.press("Space");
  await expect(other.getByTestId("time")).toHaveText(/^09:5\d$/, { timeout: 5_000 });
  await other.keyboard.press("Space");
  const paused = await stored(other);
  expect(paused.status).toBe("paused");
  for (const tab of [one, other]) await expect(tab.getByTestId("time")).toHaveText(shown(paused));

  // Into floating mode by the countdown page's own button; the bubble shows the same time.
  // The top-right buttons show while the pointer moves and hide a second after it stops.
  const button = (await one.getByRole("button", { name: /打开悬浮窗|Open floating timer/ }).boundingBox())!;
  await one.mouse.move(button.x - 40, button.y + button.height / 2);
  await one.mouse.move(button.x + button.width / 2, button.y + button.height / 2, { steps: 5 });
  await one.mouse.down();
  await one.mouse.up();
  await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(true);
  const bubbleTab = await context.newPage();
  await bubbleTab.addInitScript(WATCH_CALLS);
  const fromFloating = await pageInvoker(bubbleTab, (await windowOf("countdown_floating"))!);
  const bubble = bubbleTab.getByTestId("bubble");
  await expect(bubble).toHaveText(shown(paused));
  expect((await stored(bubbleTab)).floatingVisible).toBe(true);
  await expect.poll(async () => (await fromCountdown("plugin:window|is_visible")).value, { timeout: 20_000 }).toBe(false);

  // A press that moves beyond 4 px drags the window and stays in floating mode.
  const box = (await bubble.boundingBox())!;
  await bubbleTab.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await bubbleTab.mouse.down();
  await bubbleTab.mouse.move(box.x + box.width / 2 + 8, box.y + box.height / 2, { steps: 4 });
  await bubbleTab.mouse.up();
  await expect.poll(async () => (await callsOf(bubbleTab)).filter((c) => c.cmd === "plugin:window|start_dragging"), { timeout: 10_000 }).toEqual([
    { cmd: "plugin:window|start_dragging", floatingVisible: true, ok: true },
  ]);
  // The release is handled in its own task and a leave is asked there at once: a task queued
  // after it sees that call if one was made.
  await bubbleTab.evaluate(() => new Promise<void>((done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => done();
    channel.port2.postMessage(null);
  }));
  expect((await callsOf(bubbleTab)).map((c) => c.cmd)).not.toContain("exit_countdown_floating_mode");
  expect((await stored(bubbleTab)).floatingVisible).toBe(true);
  expect(await fromFloating("plugin:window|is_visible")).toMatchObject({ ok: true, value: true });
  expect(await fromCountdown("plugin:window|is_visible")).toMatchObject({ ok: true, value: false });

  // A click leaves it: the record says so before the native side is asked for the countdown window.
  await bubble.click();
  await expect.poll(async () => (await callsOf(bubbleTab)).filter((c) => c.cmd === "exit_countdown_floating_mode"), { timeout: 10_000 }).toEqual([
    { cmd: "exit_countdown_floating_mode", floatingVisible: false, ok: true },
  ]);
  await expect.poll(async () => (await fromCountdown("plugin:window|is_visible")).value, { timeout: 20_000 }).toBe(true);
  await expect.poll(async () => (await fromFloating("plugin:window|is_visible")).value, { timeout: 20_000 }).toBe(false);
  expect((await stored(one)).floatingVisible).toBe(false);

  // The countdown window closed (a toggle closes both), then the floating window alone: leaving
  // floating mode from its bubble makes a new countdown window.
  expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(false);
  await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(false);
  expect(await fromSettings("show_countdown_floating_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(true);
  const aloneTab = await context.newPage();
  await aloneTab.addInitScript(WATCH_CALLS);
  await pageInvoker(aloneTab, (await windowOf("countdown_floating"))!);
  await aloneTab.getByTestId("bubble").click();
  await expect.poll(async () => (await callsOf(aloneTab)).filter((c) => c.cmd === "exit_countdown_floating_mode").map((c) => c.ok), { timeout: 10_000 }).toEqual([true]);
  await expect.poll(async () => (await windowOf("countdown"))?.url, { timeout: 20_000 }).toBeTruthy();
  const renewed = (await windowOf("countdown"))!;
  expect(renewed.url).not.toBe(countdownWindow.url);
  const fromRenewed = callerOf(renewed);
  await expect.poll(async () => (await fromRenewed("plugin:window|is_visible")).value, { timeout: 20_000 }).toBe(true);
});

// A measurement, not a check: how long the switch into floating mode and back takes, from the
// page's command until the other window is the one shown.
test("time to switch into and out of floating mode", async ({ page, context }) => {
  const fromSettings = await pageInvoker(page, await openSettingsWindow());
  if (!(await windowOf("countdown"))) expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(true);
  const fromCountdown = await pageInvoker(await context.newPage(), (await windowOf("countdown"))!);
  const visible = async (invoke: typeof fromCountdown) => (await invoke("plugin:window|is_visible")).value === true;
  let fromFloating: typeof fromCountdown | undefined;
  const rounds: Array<{ enterReplyMs: number; enterShownMs: number; exitReplyMs: number; exitShownMs: number }> = [];
  for (let round = 0; round < 6; round++) {
    let t = performance.now();
    expect(await fromCountdown("enter_countdown_floating_mode")).toMatchObject({ ok: true });
    const enterReplyMs = performance.now() - t;
    if (!fromFloating) {
      await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(true);
      fromFloating = await pageInvoker(await context.newPage(), (await windowOf("countdown_floating"))!);
    }
    await expect.poll(async () => (await visible(fromFloating!)) && !(await visible(fromCountdown)), { intervals: [5], timeout: 20_000 }).toBe(true);
    const enterShownMs = performance.now() - t;
    t = performance.now();
    expect(await fromFloating("exit_countdown_floating_mode")).toMatchObject({ ok: true });
    const exitReplyMs = performance.now() - t;
    await expect.poll(async () => (await visible(fromCountdown)) && !(await visible(fromFloating!)), { intervals: [5], timeout: 20_000 }).toBe(true);
    rounds.push({ enterReplyMs, enterShownMs, exitReplyMs, exitShownMs: performance.now() - t });
  }
  const median = (key: keyof (typeof rounds)[number]) => {
    const sorted = rounds.slice(1).map((r) => r[key]).sort((a, b) => a - b);
    return +sorted[Math.floor(sorted.length / 2)]!.toFixed(1);
  };
  const report = {
    firstEnterShownMs: +rounds[0]!.enterShownMs.toFixed(1),
    medianEnterReplyMs: median("enterReplyMs"),
    medianEnterShownMs: median("enterShownMs"),
    medianExitReplyMs: median("exitReplyMs"),
    medianExitShownMs: median("exitShownMs"),
    rounds: rounds.length,
  };
  console.log(`countdown floating switch: ${JSON.stringify(report)}`);
  test.info().annotations.push({ type: "floating-switch", description: JSON.stringify(report) });
});
