import { expect, test } from "@playwright/test";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { appData, configPath, openSettingsWindow, pageInvoker, startDesktop, stopDesktop, windowOf } from "./desktop-program";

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
test.afterAll(() => stopDesktop());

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
