import { expect, test } from "@playwright/test";
import { withSettingsMock } from "./settings-mock";

// Measurements, not checks: the tutorial dialog from opening to interactive, its step changes,
// and the recognition of one stroke on the drawing step, in the settings page.

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

test("tutorial dialog: opening to interactive, step changes, one stroke recognised", async ({ page }, info) => {
  test.setTimeout(180_000);
  await withSettingsMock(page, {
    answers: { onboarding_begin: { value: 1 }, onboarding_end: { value: null }, onboarding_page: { value: null }, onboarding_trial_state: { value: null }, onboarding_stop_tool: { value: false } },
  });
  await page.goto("/settings/basic");
  await expect(page.getByRole("button", { name: "重新查看" })).toBeVisible();

  const opening: number[] = [];
  for (let i = 0; i < 7; i++) {
    const ms = await page.evaluate(async () => {
      const start = performance.now();
      (Array.from(document.querySelectorAll("button")).find((b) => b.textContent?.includes("重新查看")) as HTMLButtonElement).click();
      for (;;) {
        const next = Array.from(document.querySelectorAll("button")).find((b) => b.textContent === "下一步 →") as HTMLButtonElement | undefined;
        if (next && !next.disabled) return performance.now() - start;
        await new Promise((r) => requestAnimationFrame(r));
      }
    });
    opening.push(ms);
    await page.getByRole("button", { name: "关闭新手引导" }).click();
    await expect(page.getByRole("dialog", { name: "新手引导" })).toHaveCount(0);
  }

  await page.getByRole("button", { name: "重新查看" }).click();
  const steps = await page.evaluate(async () => {
    const times: number[] = [];
    for (let step = 1; step <= 6; step++) {
      const start = performance.now();
      (Array.from(document.querySelectorAll("button")).find((b) => b.textContent === "下一步 →") as HTMLButtonElement).click();
      while (document.querySelector('[data-testid="tutorial-progress"]')?.getAttribute("aria-label") !== `第 ${step + 1} 步，共 7 步`) await new Promise((r) => setTimeout(r, 0));
      times.push(performance.now() - start);
    }
    return times;
  });

  // The drawing step: one hand-drawn circle, release to the outline drawn.
  for (let i = 0; i < 4; i++) await page.getByRole("button", { name: "← 上一步" }).click();
  await expect(page.getByTestId("tutorial-progress")).toHaveAttribute("aria-label", "第 3 步，共 7 步");
  await page.getByRole("button", { name: "启动画笔" }).click();
  const area = page.getByTestId("trial-drawing-area");
  const box = (await area.boundingBox())!;
  const recognising: number[] = [];
  for (let k = 0; k < 5; k++) {
    await page.mouse.move(box.x + box.width * 0.62, box.y + box.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 64; i++) await page.mouse.move(box.x + box.width * (0.5 + 0.12 * Math.cos((i / 64) * 2 * Math.PI)), box.y + box.height * (0.5 + 0.2 * Math.sin((i / 64) * 2 * Math.PI)));
    const handle = page.evaluate(() => {
      const svg = document.querySelector('[data-testid="trial-drawing-area"]')!;
      const before = svg.querySelectorAll('[data-testid="trial-stroke"]').length;
      return new Promise<number>((done) => {
        let start = 0;
        const watch = () => (svg.querySelectorAll('[data-testid="trial-stroke"]').length > before ? done(performance.now() - start) : requestAnimationFrame(watch));
        svg.addEventListener("pointerup", () => ((start = performance.now()), watch()), { once: true, capture: true });
      });
    });
    await page.waitForTimeout(50);
    await page.mouse.up();
    recognising.push(await handle);
  }

  const line = `tutorial dialog: opening to interactive median ${median(opening).toFixed(1)} ms (of ${opening.length}), step change median ${median(steps).toFixed(1)} ms (of ${steps.length}), release to recognised outline drawn median ${median(recognising).toFixed(1)} ms (of ${recognising.length})`;
  console.log(line);
  info.annotations.push({ type: "benchmark", description: line });
  expect(await area.getByTestId("trial-stroke").count()).toBe(5);
});
