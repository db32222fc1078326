import { expect, test, type Page } from "@playwright/test";
import { allCommandsOf, callsOf, commandsOf, storeOf, withSettingsMock } from "./settings-mock";

/** A notice of the settings window's toaster (the live region repeats its text for screen readers). */
const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });

// Start at log-on as the plug-in keeps it, in the page: `effective` says whether enable takes.
const autostart = (answerDelayMs: number, effective = true) => `
  let on = false;
  const later = (v) => new Promise((r) => setTimeout(() => r(v), ${answerDelayMs}));
  answers["plugin:autostart|is_enabled"] = () => later(on);
  answers["plugin:autostart|enable"] = () => { if (${effective}) on = true; return null; };
  answers["plugin:autostart|disable"] = () => { on = false; return null; };
`;

test.describe("general page", () => {
  test("the switch shows off until the plug-in answers, then what it reports after each change", async ({ page }) => {
    await withSettingsMock(page, { extra: autostart(600) });
    await page.goto("/settings/basic");
    const toggle = page.getByRole("switch");
    await expect(toggle).not.toBeChecked();
    await expect.poll(() => commandsOf(page)).toContain("plugin:autostart|is_enabled");
    await expect(toggle).not.toBeChecked();

    await toggle.click();
    await expect(toggle).toBeChecked();
    await toggle.click();
    await expect(toggle).not.toBeChecked();
    const autostartCalls = (await commandsOf(page)).filter((c) => c.startsWith("plugin:autostart|"));
    expect(autostartCalls).toEqual([
      "plugin:autostart|is_enabled",
      "plugin:autostart|enable",
      "plugin:autostart|is_enabled",
      "plugin:autostart|disable",
      "plugin:autostart|is_enabled",
    ]);
  });

  test("turning it on when enabling has no effect leaves it off after the re-read", async ({ page }) => {
    await withSettingsMock(page, { extra: autostart(0, false) });
    await page.goto("/settings/basic");
    const toggle = page.getByRole("switch");
    await expect.poll(() => commandsOf(page)).toContain("plugin:autostart|is_enabled");
    await toggle.click();
    await expect.poll(async () => (await commandsOf(page)).filter((c) => c === "plugin:autostart|is_enabled").length).toBe(2);
    await expect(toggle).not.toBeChecked();
  });

  test("a failing enable leaves the switch as it was and asks nothing more", async ({ page }) => {
    await withSettingsMock(page, { answers: { "plugin:autostart|enable": { error: "access denied" } } });
    await page.goto("/settings/basic");
    const toggle = page.getByRole("switch");
    await expect.poll(() => commandsOf(page)).toContain("plugin:autostart|is_enabled");
    await toggle.click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:autostart|enable");
    // A language chosen afterwards: its tray call follows answers given before it, so a read after the refusal would stand first.
    await page.getByText("Deutsch").click();
    await expect.poll(() => commandsOf(page)).toContain("update_tray_menu");
    await expect(toggle).not.toBeChecked();
    expect((await commandsOf(page)).filter((c) => c === "plugin:autostart|is_enabled")).toHaveLength(1);
  });

  test("choosing Español relabels every open window, stores lang, then rebuilds the tray menu", async ({ page, context }) => {
    await withSettingsMock(page);
    const other = await context.newPage();
    await withSettingsMock(other);
    await page.goto("/settings/basic");
    await other.goto("/hotkey_conflict");
    await expect(other.getByRole("heading", { name: "Hotkey Conflict" })).toBeVisible();
    await expect(page.getByRole("radio", { name: "English" })).toBeChecked();
    const radios = page.getByRole("radio");
    await expect(radios).toHaveCount(10);
    expect(await radios.evaluateAll((rs) => rs.map((r) => (r as HTMLInputElement).value))).toEqual([
      "zh", "en", "es", "pt", "fr", "de", "id", "it", "ko", "ja",
    ]);

    await page.getByText("Español").click();
    await expect(page.getByText("Iniciar con el sistema")).toBeVisible();
    await expect(page.locator("aside nav")).toContainText("Acerca de");
    await expect(other.getByRole("heading", { name: "Hotkey Conflict" })).toBeHidden();
    await expect(other.getByRole("button", { name: "Más tarde" })).toBeVisible();
    await expect.poll(() => storeOf(page, "config.json")).toEqual({ "onboarding.dismissed.v1": true, lang: "es" });
    await expect.poll(() => commandsOf(page)).toContain("update_tray_menu");
    // The tray is rebuilt from what config.json holds, so it must come after the write.
    const calls = (await callsOf(page)).map((c) => c.cmd);
    expect(calls.lastIndexOf("plugin:store|set")).toBeLessThan(calls.indexOf("update_tray_menu"));
    expect(await page.evaluate(() => localStorage.getItem("i18n"))).toBe('"es"');
  });

  test("a failing config write switches the pages but leaves the tray alone", async ({ page }) => {
    await withSettingsMock(page, { answers: { "plugin:store|set": { error: "disk full" } } });
    await page.goto("/settings/basic");
    await page.getByText("Deutsch").click();
    await expect(page.getByText("Mit dem System starten")).toBeVisible();
    await expect.poll(() => allCommandsOf(page)).toContain("plugin:store|set");
    // The switch's read follows an answer given after the refused write's, so a tray call would stand before it.
    await page.getByRole("switch").click();
    await expect.poll(async () => (await commandsOf(page)).filter((c) => c === "plugin:autostart|is_enabled").length).toBe(2);
    expect(await commandsOf(page)).not.toContain("update_tray_menu");
  });

  test("the tutorial buttons of both pages open the tutorial dialog", async ({ page }) => {
    await withSettingsMock(page);
    for (const [path, button] of [
      ["/settings/basic", "重新查看"],
      ["/settings/about", "新手引导"],
    ] as const) {
      await page.goto(path);
      await expect(page.getByRole("dialog")).toHaveCount(0);
      await page.getByRole("button", { name: button }).click();
      await expect(page.getByRole("dialog")).toBeVisible();
      // The step's illustration is one of the built files and decodes as a picture.
      const picture = page.getByRole("dialog").getByRole("img", { name: "鼠标换肤功能示意图" });
      await expect.poll(() => picture.evaluate((img: HTMLImageElement) => (img.complete ? img.naturalWidth : 0))).toBeGreaterThan(0);
    }
  });
});

test.describe("about page", () => {
  test("shows the version the shell reports", async ({ page }) => {
    await withSettingsMock(page, { answers: { "plugin:app|version": { value: "9.8.7" } } });
    await page.goto("/settings/about");
    await expect(page.getByTestId("about-version")).toHaveText("Current Version: 9.8.7");
  });

  test("with no update the button shows it is checking, then comes back and a toast says so", async ({ page }) => {
    await withSettingsMock(page, {
      extra: `answers["plugin:updater|check"] = () => new Promise((r) => setTimeout(() => r(null), 600));`,
    });
    await page.goto("/settings/about");
    const button = page.getByRole("button", { name: "Check for Updates" });
    await button.click();
    await expect(page.getByRole("button", { name: "Checking..." })).toBeDisabled();
    await expect(toast(page, "You are using the latest version")).toBeVisible();
    await expect(button).toBeEnabled();
    // The toast goes after its 3 s.
    await expect(toast(page, "You are using the latest version")).toBeHidden({ timeout: 6000 });
    expect(await commandsOf(page)).not.toContain("plugin:window|close");
  });

  test("with an update the update window opens and the settings window closes", async ({ page }) => {
    await withSettingsMock(page, { answers: { "plugin:updater|check": { value: { version: "2.6.0" } } } });
    await page.goto("/settings/about");
    await page.getByRole("button", { name: "Check for Updates" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
    const commands = await commandsOf(page);
    expect(commands.indexOf("open_update_window")).toBeGreaterThan(commands.indexOf("plugin:updater|check"));
    await expect(toast(page, "You are using the latest version")).toHaveCount(0);
  });

  test("a failing check ends quietly", async ({ page }) => {
    await withSettingsMock(page, { answers: { "plugin:updater|check": { error: "updates are not available in this build" } } });
    await page.goto("/settings/about");
    await page.getByRole("button", { name: "Check for Updates" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:updater|check");
    // The button comes back in the same render as anything the answer would have shown or sent.
    await expect(page.getByRole("button", { name: "Check for Updates" })).toBeEnabled();
    await expect(page.getByRole("status")).toHaveCount(0);
    await expect(toast(page, "You are using the latest version")).toHaveCount(0);
    const commands = await commandsOf(page);
    expect(commands).not.toContain("open_update_window");
    expect(commands).not.toContain("plugin:window|close");
  });

  test("the corner opens the log folder on a double click, while a single click reaches the button beneath", async ({ page }) => {
    // Small enough for the update button to lie in the bottom-right corner.
    await page.setViewportSize({ width: 600, height: 400 });
    await withSettingsMock(page);
    await page.goto("/settings/about");
    const button = page.getByRole("button", { name: "Check for Updates" });
    const box = (await button.boundingBox())!;
    const x = box.x + box.width - 10;
    const y = box.y + box.height / 2;
    expect(x).toBeGreaterThanOrEqual(600 - 180);
    expect(y).toBeGreaterThanOrEqual(400 - 180);

    await page.mouse.click(x, y);
    await expect.poll(() => commandsOf(page)).toContain("plugin:updater|check");
    expect(await commandsOf(page)).not.toContain("open_log_directory");

    await page.mouse.dblclick(600 - 20, 400 - 20);
    await expect.poll(() => commandsOf(page)).toContain("open_log_directory");
    // Outside the corner a double click opens nothing.
    await page.mouse.dblclick(600 - 200, 400 - 20);
    // One more in the corner: a folder opened by the one outside would stand before it.
    await page.mouse.dblclick(600 - 20, 400 - 20);
    await expect.poll(async () => (await commandsOf(page)).filter((c) => c === "open_log_directory").length).toBeGreaterThanOrEqual(2);
    expect((await commandsOf(page)).filter((c) => c === "open_log_directory")).toHaveLength(2);
  });

  test("a failing log folder shows the error toast", async ({ page }) => {
    await withSettingsMock(page, { answers: { open_log_directory: { error: "no browser" } } });
    await page.goto("/settings/about");
    await expect(page.getByTestId("about-version")).toHaveText("Current Version: 2.5.5");
    await page.mouse.dblclick(page.viewportSize()!.width - 30, page.viewportSize()!.height - 30);
    await expect(toast(page, "Couldn't open the log folder")).toBeVisible();
  });
});

test.describe("hotkey conflict page", () => {
  test("the box writes ignore into config.json as text and keeps the record's other members", async ({ page }) => {
    await withSettingsMock(page, { stores: { "config.json": { hotkey_conflict: '{"ignore":false,"seenAt":7}' } } });
    await page.goto("/hotkey_conflict");
    const box = page.getByRole("checkbox", { name: "Don't show again" });
    await expect.poll(() => allCommandsOf(page)).toContain("plugin:store|get");
    await expect(box).not.toBeChecked();
    await box.click();
    await expect.poll(async () => (await storeOf(page, "config.json")).hotkey_conflict).toBe('{"ignore":false,"seenAt":7}'.replace("false", "true"));
    await box.click();
    await expect.poll(async () => (await storeOf(page, "config.json")).hotkey_conflict).toBe('{"ignore":false,"seenAt":7}');
  });

  for (const [stored, checked] of [
    ['{"ignore":true}', true],
    ["{broken", false],
  ] as const) {
    test(`a stored ${stored} starts the box ${checked ? "checked" : "unchecked"}`, async ({ page }) => {
      await withSettingsMock(page, { stores: { "config.json": { hotkey_conflict: stored } } });
      await page.goto("/hotkey_conflict");
      await expect.poll(() => allCommandsOf(page)).toContain("plugin:store|get");
      const box = page.getByRole("checkbox", { name: "Don't show again" });
      await page.waitForTimeout(200);
      if (checked) await expect(box).toBeChecked();
      else await expect(box).not.toBeChecked();
    });
  }

  test("Later closes the window; Reset Now opens the hotkey page, then closes", async ({ page }) => {
    await withSettingsMock(page);
    await page.goto("/hotkey_conflict");
    await page.getByRole("button", { name: "Later" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
    expect(await commandsOf(page)).not.toContain("open_settings_window");

    await page.reload();
    await page.getByRole("button", { name: "Reset Now" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
    const calls = await callsOf(page);
    const open = calls.findIndex((c) => c.cmd === "open_settings_window");
    expect(calls[open]!.payload).toEqual({ path: "hotkey" });
    expect(open).toBeLessThan(calls.findIndex((c) => c.cmd === "plugin:window|close"));
  });

  test("Reset Now closes the window even when the settings window cannot open", async ({ page }) => {
    await withSettingsMock(page, { answers: { open_settings_window: { error: "busy" } } });
    await page.goto("/hotkey_conflict");
    await page.getByRole("button", { name: "Reset Now" }).click();
    await expect.poll(() => commandsOf(page)).toContain("plugin:window|close");
  });

  test("the background and the header move the window; the text, the box and the buttons do not", async ({ page }) => {
    await withSettingsMock(page);
    await page.goto("/hotkey_conflict");
    const drags = async () => (await commandsOf(page)).filter((c) => c === "plugin:window|start_dragging").length;
    for (const target of [
      page.getByText("Hotkey conflict detected"),
      page.getByRole("checkbox", { name: "Don't show again" }),
      page.getByRole("button", { name: "Later" }),
      page.getByRole("button", { name: "Reset Now" }),
    ]) {
      const b = (await target.boundingBox())!;
      await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
      await page.mouse.down();
      await page.mouse.up();
    }

    // The title's press comes after those: a drag started by any of them would already be counted.
    const title = (await page.getByRole("heading", { name: "Hotkey Conflict" }).boundingBox())!;
    await page.mouse.click(title.x + title.width / 2, title.y + title.height / 2);
    await expect.poll(drags).toBeGreaterThanOrEqual(1);
    expect(await drags()).toBe(1);
    await page.mouse.click(40, 20);
    await expect.poll(drags).toBe(2);
  });
});
