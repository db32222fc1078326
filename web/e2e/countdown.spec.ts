import { expect, test, type Page } from "@playwright/test";
import { callsOf, commandsOf, withSettingsMock } from "./settings-mock";

const KEY = "zovudivide.countdown.state.v1";

const windowAnswers = {
  "plugin:window|is_fullscreen": { value: false },
  "plugin:window|set_fullscreen": { value: null },
  "plugin:window|set_always_on_top": { value: null },
  enter_countdown_floating_mode: { value: null },
  exit_countdown_floating_mode: { value: null },
};

// Records every request to play a sound (headless Chromium may not play it).
const PLAY_SPY = `
  window.__plays = [];
  HTMLMediaElement.prototype.play = function () { window.__plays.push(this.src); return Promise.resolve(); };
`;

async function countdownPage(page: Page, extra = "") {
  const problems = await withSettingsMock(page, { answers: windowAnswers, extra: PLAY_SPY + extra });
  return problems;
}

const stored = (page: Page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), KEY);
const time = (page: Page) => page.getByTestId("time");

test.describe("countdown page", () => {
  test("a run started in one window and paused in another shows the same time in both, and the bubble follows", async ({ context }) => {
    // The windows share one fake clock: the first second of the run passes as the case moves it.
    await context.clock.install();
    const a = await context.newPage();
    const b = await context.newPage();
    const bubble = await context.newPage();
    for (const p of [a, b, bubble]) await countdownPage(p);
    await a.goto("/countdown");
    await b.goto("/countdown");
    await bubble.goto("/countdown-floating");
    await a.evaluate(() => localStorage.clear());
    await a.getByRole("combobox").selectOption("00:01:00");
    await expect(time(b)).toHaveText("01:00");

    await a.getByTestId("time-area").hover();
    await a.getByRole("button", { name: "Start" }).click();
    await context.clock.runFor(1000);
    await expect(time(a)).toHaveText("00:59");
    await b.keyboard.press("Space");
    const paused = await stored(b);
    expect(paused.status).toBe("paused");
    const shown = `00:${String(Math.ceil(paused.remainingMs / 1000)).padStart(2, "0")}`;
    for (const p of [a, b]) await expect(time(p)).toHaveText(shown);
    await expect(bubble.getByTestId("bubble")).toHaveText(shown);
    // Paused: the picker is gone and the button offers to resume.
    await expect(a.getByRole("combobox")).toHaveCount(0);
    await a.getByTestId("time-area").hover();
    await expect(a.getByRole("button", { name: "Resume" })).toBeVisible();
    await a.keyboard.press("Escape");
    for (const p of [a, b]) await expect(time(p)).toHaveText("01:00");
  });

  test("the last ten seconds pulse, time up is shown, and the sound is asked for once when 5 becomes 4", async ({ page }) => {
    await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
    await countdownPage(page, `localStorage.setItem("countdownAudio", "true");`);
    await page.goto("/countdown");
    // Fake time stands still from here on: only runFor moves it.
    await page.clock.pauseAt(new Date("2026-01-01T00:01:00Z"));
    const chooseTime = (t: string) =>
      page.evaluate(([k, t]) => {
        localStorage.setItem(k, JSON.stringify({ time: t }));
        window.dispatchEvent(new Event("zovudivide:countdown-state-changed"));
      }, [KEY, t] as const);
    const plays = () => page.evaluate(() => (window as unknown as { __plays: string[] }).__plays);

    await chooseTime("00:00:07");
    await expect(time(page)).toHaveText("00:07");
    await page.keyboard.press("Space");
    await expect(time(page)).toHaveText("7");
    await expect(time(page)).toHaveAttribute("data-pulsing", "true");
    await page.clock.runFor(2500);
    await expect(time(page)).toHaveText("5");
    expect(await plays()).toEqual([]);
    await page.clock.runFor(1000);
    await expect(time(page)).toHaveText("4");
    await page.clock.runFor(4000);
    await expect(page.getByTestId("time-up")).toHaveText("Time's Up!");
    await expect(time(page)).toHaveText("00:00");
    expect(await plays()).toHaveLength(1);
    expect((await plays())[0]).toMatch(/\/audio\/countdown\.mp3$/);
    expect((await stored(page)).status).toBe("ended");

    // Started with 4 s or less: no sound.
    await chooseTime("00:00:04");
    await expect(time(page)).toHaveText("00:04");
    await page.keyboard.press("Space");
    await expect(time(page)).toHaveText("4");
    await page.clock.runFor(5000);
    await expect(page.getByTestId("time-up")).toBeVisible();
    expect(await plays()).toHaveLength(1);
  });

  test("the custom fields keep two digits, cap minutes and seconds at 59, and close on a press outside", async ({ page }) => {
    await countdownPage(page);
    await page.goto("/countdown");
    await page.getByTestId("custom-time").click();
    await page.getByLabel("MM").fill("75");
    await expect(page.getByLabel("MM")).toHaveValue("59");
    await page.getByLabel("SS").fill("7a");
    await expect(page.getByLabel("SS")).toHaveValue("7");
    await page.getByLabel("HH").fill("123");
    await expect(page.getByLabel("HH")).toHaveValue("12");
    await expect(page.getByTestId("custom-time")).toHaveText("12:59:07");
    expect((await stored(page)).time).toBe("12:59:07");
    await expect(page.getByRole("combobox")).toHaveValue("custom");
    await page.mouse.click(20, 300);
    await expect(page.getByTestId("custom-panel")).toHaveCount(0);
    await expect(time(page)).toHaveText("12:59:07");
  });

  test("open floating sets floating mode before asking, and undoes it when refused", async ({ page }) => {
    const problems = await withSettingsMock(page, {
      answers: { ...windowAnswers, enter_countdown_floating_mode: { error: "no floating window" } },
    });
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    await page.goto("/countdown");
    await expect(page.getByRole("button", { name: "Open floating timer" })).toHaveCount(0);
    // Space reaches the page's key handler only once the page is drawn.
    await expect(page.getByTestId("time")).toHaveText("03:00");
    await page.keyboard.press("Space");
    await page.mouse.move(300, 200);
    await page.getByRole("button", { name: "Open floating timer" }).click();
    await expect.poll(() => commandsOf(page)).toContain("enter_countdown_floating_mode");
    await expect.poll(async () => (await stored(page)).floatingVisible).toBe(false);
    expect(errors.join("\n")).toContain("Failed to enter countdown floating mode:");
    expect(problems).toEqual([]);
  });

  test("the top-right buttons hide a second after the pointer stops and pin, full screen and close reach the window", async ({ page }) => {
    await countdownPage(page);
    await page.goto("/countdown");
    const bar = page.getByTestId("window-bar");
    await page.mouse.move(400, 300);
    await expect(bar).toHaveCSS("opacity", "1");
    await expect(bar).toHaveCSS("opacity", "0", { timeout: 2500 });
    await page.mouse.move(410, 310);
    await page.getByRole("button", { name: "Unpin" }).click();
    await expect(page.getByRole("button", { name: "Pin" })).toBeVisible();
    await page.getByRole("button", { name: "Maximize" }).click();
    await expect(page.getByRole("button", { name: "Windowed" })).toBeVisible();
    await page.getByRole("button", { name: "Transparent" }).click();
    await expect(page.getByTestId("countdown-page")).toHaveCSS("background-color", "rgba(255, 255, 255, 0.4)");
    await page.getByRole("button", { name: "Close" }).click();
    const calls = await commandsOf(page);
    expect(calls).toEqual(expect.arrayContaining(["plugin:window|is_fullscreen", "plugin:window|set_always_on_top", "plugin:window|set_fullscreen", "plugin:window|close"]));
  });
});

test.describe("countdown watermark", () => {
  for (const [what, stored, shown] of [
    ["is shown by default", null, 1],
    ["stays off when the setting is off", "false", 0],
  ] as const) {
    test(`the brand mark at the bottom of the countdown page ${what}`, async ({ page }) => {
      await countdownPage(page, stored === null ? "" : `localStorage.setItem("countdownWatermark", ${JSON.stringify(stored)});`);
      await page.goto("/countdown");
      await expect(time(page)).toBeVisible();
      const mark = page.getByTestId("brand-mark");
      await expect(mark).toHaveCount(shown);
      if (!shown) return;
      await page.screenshot({ path: "test-results/countdown-watermark.png" });
      const box = (await mark.boundingBox())!;
      const viewport = page.viewportSize()!;
      expect(Math.abs(box.x + box.width / 2 - viewport.width / 2)).toBeLessThan(1);
      // 4 px above the page's 1 px border.
      expect(viewport.height - (box.y + box.height)).toBeCloseTo(4 + 1, 0);
      expect(box.width).toBe(200);
      await expect(mark).toHaveCSS("pointer-events", "none");
      // Under everything: a click on it reaches what lies there, never the picture.
      expect(await page.evaluate(() => {
        const m = document.querySelector('[data-testid="brand-mark"]')!.getBoundingClientRect();
        return document.elementFromPoint(m.x + m.width / 2, m.y + m.height / 2)?.getAttribute("data-testid");
      })).not.toBe("brand-mark");
    });
  }
});

test.describe("floating page", () => {
  async function floating(page: Page) {
    await withSettingsMock(page, {
      answers: windowAnswers,
      extra: `answers["exit_countdown_floating_mode"] = () => {
        window.__visibleAtExit = JSON.parse(localStorage.getItem("${KEY}")).floatingVisible;
        return null;
      };`,
    });
    await page.goto("/countdown-floating");
    await page.evaluate(
      (k) => localStorage.setItem(k, JSON.stringify({ time: "00:03:00", status: "paused", floatingVisible: true, remainingMs: 65000 })),
      KEY,
    );
    await page.reload();
    await page.setViewportSize({ width: 140, height: 92 });
  }

  test("a click on the bubble turns floating mode off before the countdown window is asked back", async ({ page }) => {
    await floating(page);
    const bubble = page.getByTestId("bubble");
    await expect(bubble).toHaveText("01:05");
    await expect(bubble).toHaveCSS("font-size", "17px");
    await bubble.click();
    await expect.poll(() => commandsOf(page)).toContain("exit_countdown_floating_mode");
    expect(await page.evaluate(() => (window as unknown as { __visibleAtExit: boolean }).__visibleAtExit)).toBe(false);
    expect(await commandsOf(page)).not.toContain("plugin:window|start_dragging");
  });

  for (const [what, distance, leaves] of [
    ["a move of 4 px is still a click that leaves floating mode", 4, true],
    ["a move beyond 4 px drags the window once and stays in floating mode", 5, false],
  ] as const) {
    test(what, async ({ page }) => {
      await floating(page);
      const box = (await page.getByTestId("bubble").boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + distance, y, { steps: 2 });
      // Further moves of a dragging press do not start a second drag.
      if (!leaves) await page.mouse.move(x + distance + 3, y + 1);
      await page.mouse.up();
      const wanted = ["exit_countdown_floating_mode", "plugin:window|start_dragging"];
      const sent = async () => (await commandsOf(page)).filter((c) => wanted.includes(c));
      if (leaves) {
        // A drag would have started on the move, before the release's exit.
        await expect.poll(sent).toEqual(["exit_countdown_floating_mode"]);
      } else {
        await expect.poll(sent).toEqual(["plugin:window|start_dragging"]);
        expect((await stored(page)).floatingVisible).toBe(true);
        // Enter leaves afterwards: an exit sent by the release would stand before its own.
        await page.getByTestId("bubble").focus();
        await page.keyboard.press("Enter");
        await expect.poll(sent).toEqual(["plugin:window|start_dragging", "exit_countdown_floating_mode"]);
      }
    });
  }

  test("Enter on the focused bubble leaves floating mode; an ended run shows in red", async ({ page }) => {
    await floating(page);
    await page.getByTestId("bubble").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => commandsOf(page)).toContain("exit_countdown_floating_mode");
    await page.evaluate((k) => localStorage.setItem(k, JSON.stringify({ status: "ended", remainingMs: 0 })), KEY);
    await page.reload();
    await expect(page.getByTestId("bubble")).toHaveText("00:00");
    await expect(page.getByTestId("bubble")).toHaveCSS("color", "rgb(220, 38, 38)");
  });
});

test.describe("countdown settings", () => {
  test("the two switches write the page settings that the countdown page reads", async ({ page }) => {
    await countdownPage(page);
    await page.goto("/settings/features/countdown");
    const watermark = page.getByRole("switch", { name: "Watermark" });
    const audio = page.getByRole("switch", { name: "Alert Sound" });
    await expect(watermark).toBeChecked();
    await expect(audio).not.toBeChecked();
    await audio.click();
    await watermark.click();
    await expect(audio).toBeChecked();
    const saved = await page.evaluate(() => [localStorage.getItem("countdownAudio"), localStorage.getItem("countdownWatermark")]);
    expect(saved).toEqual(["true", "false"]);
  });

  test("the hotkey field shows the stored countdown hotkey, and a new one is saved under its name after deleting it", async ({ page }) => {
    await countdownPage(
      page,
      `const table = { hotkey_tool_countdown: "Alt+c" };
       answers.hotkey_get = (p) => ({ name: p.name, value: table[p.name] ?? null, conflict: false });
       answers.hotkey_register = (p) => { table[p.name] = p.value; return { name: p.name, value: p.value, conflict: false }; };
       answers.hotkey_unregister = (p) => { table[p.name] = null; return null; };`,
    );
    await page.goto("/settings/features/countdown");
    const input = page.locator('input[data-hotkey="hotkey_tool_countdown"]');
    await expect(input).toHaveValue("Alt+c");
    await page.screenshot({ path: "test-results/countdown-settings.png" });
    await page.getByTestId("hotkey-delete").click();
    await expect(input).toHaveValue("");
    await page.keyboard.press("Control+Shift+KeyD");
    await page.getByRole("heading", { name: "Countdown" }).click();
    const registered = async () => (await callsOf(page)).filter((c) => c.cmd === "hotkey_register").map((c) => c.payload);
    await expect.poll(registered).toEqual([{ name: "hotkey_tool_countdown", value: "Ctrl+Shift+d" }]);
    expect((await callsOf(page)).filter((c) => c.cmd === "hotkey_unregister").map((c) => c.payload)).toEqual([{ name: "hotkey_tool_countdown" }]);
  });
});
