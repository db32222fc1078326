import { expect, test, type Page } from "@playwright/test";
import { invokeFrom, openSettingsWindow, startDesktop, stopDesktop, windowOf } from "./desktop-program";
import { startFake, type FakeProgram } from "./fake-presentation";

// The controls page in the real program under Wine: the fake presentation program runs a 12-slide
// show, automatic detection enters it, and the controls windows' pages (opened in Chromium
// through the development host) draw their bars and report their layouts, which size the native
// windows.

let fake: FakeProgram | undefined;

test.describe.serial("controls page on the real program", () => {
  test.beforeAll(async () => {
    test.setTimeout(240_000);
    await startDesktop();
    fake = await startFake();
  });

  test.afterAll(async () => {
    await fake?.stop();
    stopDesktop();
  });

  test("the bottom bars show 1 / 12 and their layout reports size their native windows", async ({ page, context }) => {
    test.setTimeout(240_000);
    const settings = await openSettingsWindow();
    await page.goto(settings.url);
    const token = new URL(settings.url).searchParams.get("devhost_token")!;
    let id = 700;
    const invoke = (cmd: string, payload: unknown = {}) => invokeFrom(page, token, ++id, cmd, payload);
    expect(await invoke("powerpoint_set_auto_detection", { enabled: true })).toMatchObject({ ok: true });
    await expect.poll(async () => Boolean(await windowOf("powerpoint_controls")), { timeout: 60_000 }).toBe(true);
    await expect.poll(async () => ((await invoke("powerpoint_status")) as { value?: { connected?: boolean } }).value?.connected, { timeout: 60_000 }).toBe(true);

    const sizes: Record<string, { width: number; height: number }> = {};
    const tabs: Page[] = [];
    for (const label of ["powerpoint_controls", "powerpoint_controls_bottomLeft"]) {
      const tab = await context.newPage();
      tabs.push(tab);
      await tab.setViewportSize({ width: 288, height: 82 });
      await tab.goto((await windowOf(label))!.url);
      // The pages speak Chinese under Wine.
      await expect(tab.getByTestId("ppt-counter")).toHaveText("1/ 12", { timeout: 30_000 });
      await expect(tab.getByRole("button", { name: "上一页" })).toBeDisabled();
      await expect(tab.getByRole("button", { name: "下一页" })).toBeEnabled();
    }
    // 194 × 0.7 + 2 × 8 × 0.7 wide; at least 64 × 0.7 + 16 × 0.7 high, more when the drawn bar is
    // taller in this tab's fonts (the display scale is 1 here). The window starts at 288 × 82.
    for (const label of ["powerpoint_controls", "powerpoint_controls_bottomLeft"]) {
      await expect
        .poll(async () => {
          const answer = (await invoke("plugin:window|inner_size", { label })) as { value?: { width: number; height: number } };
          sizes[label] = answer.value!;
          return answer.value?.width;
        }, { timeout: 30_000 })
        .toBe(147);
      expect(sizes[label]!.height).toBeGreaterThanOrEqual(56);
      expect(sizes[label]!.height).toBeLessThanOrEqual(60);
    }
    await tabs[0]!.screenshot({ path: "test-results/controls-page-bottom-right.png" });
  });
});
