import { expect, test, type CDPSession } from "@playwright/test";
import { openSettingsWindow, pageInvoker, startDesktop, stopDesktop, windowOf } from "./desktop-program";

// The countdown window's page and the floating page of the real program, each in its tab: how
// much of a core each takes while a run is on, and how far apart they show the same second.

const RUN_MS = 15_000;

// Keeps the wall-clock time at which the page's time display took each text.
const WATCH_TIME = `
  window.__shown = [];
  new MutationObserver(() => {
    const el = document.querySelector('[data-testid="time"], [data-testid="bubble"]');
    if (el) window.__shown.push([el.textContent, performance.timeOrigin + performance.now()]);
  }).observe(document, { subtree: true, childList: true, characterData: true });
`;

const taskSeconds = async (session: CDPSession) =>
  (await session.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration")!.value;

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

  type Shown = Array<[string, number]>;
  const firstAt = (list: Shown) => {
    const at = new Map<string, number>();
    for (const [text, t] of list) if (!at.has(text)) at.set(text, t);
    return at;
  };
  const [a, b] = await Promise.all([main, floating].map((p) => p.evaluate(() => (window as unknown as { __shown: Shown }).__shown)));
  const inMain = firstAt(a!);
  const inFloating = firstAt(b!);
  // Seconds both pages reached while both were loaded (the floating page loads later).
  const floatingFrom = Math.min(...inFloating.values());
  const gaps = [...inMain].flatMap(([text, t]) => (inFloating.has(text) && t > floatingFrom + 1000 ? [Math.abs(t - inFloating.get(text)!)] : []));
  const report = {
    runSeconds: +wallSeconds.toFixed(1),
    cpuPercentOfACore: { countdown: cpu[0], floating: cpu[1] },
    secondsCompared: gaps.length,
    largestDisplayGapMs: +Math.max(...gaps).toFixed(1),
    meanDisplayGapMs: +(gaps.reduce((x, y) => x + y, 0) / gaps.length).toFixed(1),
  };
  console.log(`countdown run against the program: ${JSON.stringify(report)}`);
  expect(gaps.length).toBeGreaterThan(5);
});
