import { expect, test } from "@playwright/test";
import { displayGaps, gapFigures, taskSeconds, WATCH_TIME } from "../../web/e2e/countdown-measure";
import { openSettingsWindow, pageInvoker, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// The countdown window's page and the floating page of the real program, each in its tab: how
// much of a core each takes while a run is on, and how far apart they show the same second.

const RUN_MS = 15_000;

test.beforeAll(() => startDesktop());
test.afterAll(() => stopDesktop());

test("CPU of the two countdown pages during a run, and the gap between their displayed seconds", async ({ page, context }) => {
  test.setTimeout(180_000);
  const fromSettings = await pageInvoker(page, await openSettingsWindow());
  expect(await fromSettings("open_countdown_window")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown")), { timeout: 20_000 }).toBe(true);
  const main = await context.newPage();
  await main.addInitScript(WATCH_TIME);
  const fromCountdown = await pageInvoker(main, (await windowOf("countdown"))!);
  await main.getByRole("combobox").selectOption("00:10:00");
  await main.keyboard.press("Space");
  await expect(main.getByTestId("time")).toHaveText(/^09:5\d$/, { timeout: 5_000 });
  expect(await fromCountdown("enter_countdown_floating_mode")).toMatchObject({ ok: true });
  await expect.poll(async () => Boolean(await windowOf("countdown_floating")), { timeout: 20_000 }).toBe(true);
  const floating = await context.newPage();
  await floating.addInitScript(WATCH_TIME);
  await pageInvoker(floating, (await windowOf("countdown_floating"))!);
  await expect(floating.getByTestId("bubble")).toHaveText(/^09:\d\d$/);

  const sessions = await Promise.all(
    [main, floating].map(async (p) => {
      const s = await context.newCDPSession(p);
      await s.send("Performance.enable");
      return s;
    }),
  );
  await main.waitForTimeout(1000);
  const before = await Promise.all(sessions.map(taskSeconds));
  const started = Date.now();
  await main.waitForTimeout(RUN_MS);
  const after = await Promise.all(sessions.map(taskSeconds));
  const wallSeconds = (Date.now() - started) / 1000;
  const cpu = after.map((a, i) => +((100 * (a - before[i]!)) / wallSeconds).toFixed(3));

  // The seconds shown while both pages were loaded and measured.
  const gaps = await displayGaps(main, floating, (_, atMain) => atMain > started);
  const report = {
    runSeconds: +wallSeconds.toFixed(1),
    cpuPercentOfACore: { countdown: cpu[0], floating: cpu[1] },
    ...gapFigures(gaps),
  };
  console.log(`countdown run against the program: ${JSON.stringify(report)}`);
  expect(gaps.length).toBeGreaterThan(5);
});
