import { expect, test, type Page } from "@playwright/test";
import { withSettingsMock } from "./settings-mock";

// Measurements, not checks: how much of a core the countdown page and the floating page take
// while a run is on, and how far apart the two show the same second. Both pages share one
// browser clock, as the two windows share the wall clock.

const KEY = "zovudivide.countdown.state.v1";
const RUN_MS = 12_000;

// Keeps the wall-clock time at which the page's time display took each text.
const WATCH_TIME = `
  window.__shown = [];
  new MutationObserver(() => {
    const el = document.querySelector('[data-testid="time"], [data-testid="bubble"]');
    if (el) window.__shown.push([el.textContent, performance.timeOrigin + performance.now()]);
  }).observe(document, { subtree: true, childList: true, characterData: true });
`;

async function taskSeconds(page: Page, session: import("@playwright/test").CDPSession): Promise<number> {
  const { metrics } = await session.send("Performance.getMetrics");
  void page;
  return metrics.find((m) => m.name === "TaskDuration")!.value;
}

test("CPU of the two countdown pages during a run, and the gap between their displayed seconds", async ({ context }) => {
  test.setTimeout(120_000);
  const main = await context.newPage();
  const floating = await context.newPage();
  for (const p of [main, floating]) await withSettingsMock(p, { extra: WATCH_TIME });
  await main.goto("/countdown");
  await main.evaluate((k) => localStorage.setItem(k, JSON.stringify({ time: "00:10:00" })), KEY);
  await main.reload();
  await floating.goto("/countdown-floating");
  await expect(main.getByTestId("time")).toHaveText("10:00");
  await expect(floating.getByTestId("bubble")).toHaveText("10:00");

  const sessions = await Promise.all([main, floating].map(async (p) => {
    const s = await context.newCDPSession(p);
    await s.send("Performance.enable");
    return s;
  }));
  await main.keyboard.press("Space");
  await expect(main.getByTestId("time")).toHaveText("09:59", { timeout: 3000 });
  // Settled into the run: measure from here.
  const before = await Promise.all([taskSeconds(main, sessions[0]!), taskSeconds(floating, sessions[1]!)]);
  const started = Date.now();
  await main.waitForTimeout(RUN_MS);
  const after = await Promise.all([taskSeconds(main, sessions[0]!), taskSeconds(floating, sessions[1]!)]);
  const wallSeconds = (Date.now() - started) / 1000;
  const cpu = after.map((a, i) => +((100 * (a - before[i]!)) / wallSeconds).toFixed(3));

  type Shown = Array<[string, number]>;
  const [a, b] = await Promise.all([main, floating].map((p) => p.evaluate(() => (window as unknown as { __shown: Shown }).__shown)));
  const firstAt = (list: Shown) => {
    const at = new Map<string, number>();
    for (const [text, t] of list) if (!at.has(text)) at.set(text, t);
    return at;
  };
  const inMain = firstAt(a!);
  const inFloating = firstAt(b!);
  const gaps = [...inMain].flatMap(([text, t]) => (inFloating.has(text) && text !== "10:00" ? [Math.abs(t - inFloating.get(text)!)] : []));
  const report = {
    runSeconds: +wallSeconds.toFixed(1),
    cpuPercentOfACore: { countdown: cpu[0], floating: cpu[1] },
    secondsCompared: gaps.length,
    largestDisplayGapMs: +Math.max(...gaps).toFixed(1),
    meanDisplayGapMs: +(gaps.reduce((x, y) => x + y, 0) / gaps.length).toFixed(1),
  };
  console.log(`countdown run: ${JSON.stringify(report)}`);
  test.info().annotations.push({ type: "countdown-run", description: JSON.stringify(report) });
  expect(gaps.length).toBeGreaterThan(5);
});
