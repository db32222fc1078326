import { expect, test } from "@playwright/test";
import { displayGaps, gapFigures, taskSeconds, WATCH_TIME } from "./countdown-measure";
import { withSettingsMock } from "./settings-mock";

// Measurements, not checks: how much of a core the countdown page and the floating page take
// while a run is on, and how far apart the two show the same second. Both pages share one
// browser clock, as the two windows share the wall clock.

const KEY = "zovudivide.countdown.state.v1";
const RUN_MS = 12_000;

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
  const before = await Promise.all([taskSeconds(sessions[0]!), taskSeconds(sessions[1]!)]);
  const started = Date.now();
  await main.waitForTimeout(RUN_MS);
  const after = await Promise.all([taskSeconds(sessions[0]!), taskSeconds(sessions[1]!)]);
  const wallSeconds = (Date.now() - started) / 1000;
  const cpu = after.map((a, i) => +((100 * (a - before[i]!)) / wallSeconds).toFixed(3));

  const gaps = await displayGaps(main, floating, (text) => text !== "10:00");
  const report = {
    runSeconds: +wallSeconds.toFixed(1),
    cpuPercentOfACore: { countdown: cpu[0], floating: cpu[1] },
    ...gapFigures(gaps),
  };
  console.log(`countdown run: ${JSON.stringify(report)}`);
  test.info().annotations.push({ type: "countdown-run", description: JSON.stringify(report) });
  expect(gaps.length).toBeGreaterThan(5);
});
