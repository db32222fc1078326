import { expect, test, type Page } from "@playwright/test";
import { callsOf, storeOf, withSettingsMock, type SettingsMockOptions } from "./settings-mock";

// The native side of the tutorial, page-side: numbered sessions, try-outs that a test can set,
// and answers a test can hold back (window.__hold[cmd] = true; window.__release(cmd)).
const tutorialNative = `
  let session = 0;
  window.__trial = null;
  window.__stopAnswer = false;
  window.__hold = {};
  const held = {};
  window.__release = (cmd) => { window.__hold[cmd] = false; for (const r of held[cmd] ?? []) r(); held[cmd] = []; };
  const holdable = (cmd, value) => () => window.__hold[cmd] ? new Promise((r) => (held[cmd] = [...(held[cmd] ?? []), () => r(value())])) : value();
  answers.onboarding_begin = holdable("onboarding_begin", () => ++session);
  answers.onboarding_page = holdable("onboarding_page", () => null);
  answers.set_skin_size = holdable("set_skin_size", () => null);
  answers.onboarding_trial_state = () => window.__trial;
  answers.onboarding_stop_tool = holdable("onboarding_stop_tool", () => window.__stopAnswer);
  answers["plugin:path|resolve_directory"] = (p) => "C:\\\\app\\\\" + p.path.replaceAll("/", "\\\\");
`;

const baseAnswers = {
  onboarding_end: { value: null },
  onboarding_start_tool: { value: null },
  onboarding_clear_skin_preview: { value: null },
  set_toolbar_expanded: { value: null },
  set_skin: { value: null },
  set_system_cursor_visible: { value: null },
  hotkey_get: { value: { name: "hotkey_screenshot", value: "ctrl+1", conflict: false } },
};

async function openTutorial(page: Page, options: SettingsMockOptions = {}, path = "/settings/basic") {
  const problems = await withSettingsMock(page, {
    firstStart: true,
    ...options,
    answers: { ...baseAnswers, ...options.answers },
    extra: tutorialNative + (options.extra ?? ""),
  });
  await page.goto(path);
  await expect(dialog(page)).toBeVisible();
  return problems;
}

const dialog = (page: Page) => page.getByRole("dialog", { name: "新手引导" });
const progress = (page: Page) => page.getByTestId("tutorial-progress");
const calls = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);
const setTrial = (page: Page, tool: string | null, geo: string | null = null) =>
  page.evaluate(
    ([tool, geo]) => {
      const w = window as unknown as { __trial: unknown; __tamberloMockBridge: { emit: (e: string, p: unknown) => void } };
      w.__trial = tool === null ? null : { sessionId: 1, requestId: 9, tool, geo, background: null, style: null };
      w.__tamberloMockBridge.emit("onboarding-trial-changed", null);
    },
    [tool, geo] as const,
  );
const next = (page: Page) => page.getByRole("button", { name: "下一步 →" }).click();
async function goToStep(page: Page, step: number) {
  for (let i = 0; i < step; i++) {
    await next(page);
    await expect(progress(page)).toHaveAttribute("aria-label", `第 ${i + 2} 步，共 7 步`);
  }
}

test.describe("tutorial dialog", () => {
  test("a first start opens step 0; skipping stores the dismissal and ends the session, and the next opening shows nothing", async ({ page }) => {
    const problems = await openTutorial(page);
    await expect(progress(page)).toHaveAttribute("aria-label", "第 1 步，共 7 步");
    await expect(dialog(page).getByRole("heading", { name: "给鼠标换个新造型" })).toBeVisible();
    await expect(dialog(page).getByRole("img", { name: "鼠标换肤功能示意图" })).toBeVisible();
    // The built illustration really loads.
    expect(await dialog(page).getByRole("img", { name: "鼠标换肤功能示意图" }).evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
    await expect(dialog(page).getByText("ⓘ 之后可在「鼠标皮肤」中随时更改。")).toBeVisible();
    expect(await calls(page, "onboarding_begin")).toHaveLength(1);

    await page.getByRole("button", { name: "跳过教程" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await expect.poll(async () => (await storeOf(page, "config.json"))["onboarding.dismissed.v1"]).toBe(true);
    await expect.poll(() => calls(page, "onboarding_end")).toEqual([{ sessionId: 1 }]);
    // Saved explicitly, from a store opened with saving held back.
    const commands = (await callsOf(page)).map((c) => c.cmd);
    expect(commands.lastIndexOf("plugin:store|save")).toBeGreaterThan(commands.lastIndexOf("plugin:store|set"));
    expect((await callsOf(page)).some((c) => c.cmd === "plugin:store|load" && c.payload.path === "config.json" && c.payload.autoSave === false)).toBe(true);

    // The mock keeps its stores per load: the next window starts from what was saved.
    await page.evaluate(() => sessionStorage.setItem("x", "1"));
    const page2 = await page.context().newPage();
    await withSettingsMock(page2, { stores: { "config.json": { "onboarding.dismissed.v1": true } }, answers: baseAnswers, extra: tutorialNative });
    await page2.goto("/settings/basic");
    await expect(page2.getByText("Start with System")).toBeVisible();
    await page2.waitForTimeout(300);
    await expect(dialog(page2)).toHaveCount(0);
    expect(await calls(page2, "onboarding_begin")).toHaveLength(0);
    expect(problems).toEqual([]);
  });

  test("the general page's review button reopens at step 0 with a new session and the key stays true", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 2);
    await page.getByRole("button", { name: "关闭新手引导" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await page.getByRole("button", { name: "重新查看" }).click();
    await expect(dialog(page)).toBeVisible();
    await expect(progress(page)).toHaveAttribute("aria-label", "第 1 步，共 7 步");
    await expect.poll(() => calls(page, "onboarding_begin")).toHaveLength(2);
    await next(page);
    await expect.poll(async () => (await calls(page, "onboarding_page")).at(-1)).toEqual({ sessionId: 2, page: 1 });
    expect((await storeOf(page, "config.json"))["onboarding.dismissed.v1"]).toBe(true);
  });

  test("a step change asks the native side first and shows the step only once it answered; a refusal keeps the step", async ({ page }) => {
    await openTutorial(page, { extra: `answers.onboarding_page = (p) => { if (window.__refusePage) throw "Tutorial session expired"; return window.__hold.onboarding_page ? new Promise((r) => (window.__pageDone = () => r(null))) : null; };` });
    await goToStep(page, 1);
    await setTrial(page, "draw");
    await page.evaluate(() => ((window as unknown as { __hold: Record<string, boolean> }).__hold.onboarding_page = true));
    await next(page);
    await expect.poll(async () => (await calls(page, "onboarding_page")).at(-1)).toEqual({ sessionId: 1, page: 2 });
    // Busy: back and next are held while the change runs. A step shown before the answer would show in that render.
    await expect(page.getByRole("button", { name: "下一步 →" })).toBeDisabled();
    await expect(progress(page)).toHaveAttribute("aria-label", "第 2 步，共 7 步");
    await page.evaluate(() => (window as unknown as { __pageDone: () => void }).__pageDone());
    await expect(progress(page)).toHaveAttribute("aria-label", "第 3 步，共 7 步");

    await page.evaluate(() => {
      const w = window as unknown as { __hold: Record<string, boolean>; __refusePage: boolean };
      w.__hold.onboarding_page = false;
      w.__refusePage = true;
    });
    await next(page);
    await expect(dialog(page).getByRole("alert")).toHaveText("操作未完成，请重试。");
    await expect(progress(page)).toHaveAttribute("aria-label", "第 3 步，共 7 步");
  });

  test("Escape on the tools step closes the open picker only, and with nothing open dismisses", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 1);
    await page.getByRole("button", { name: "几何图形", exact: true }).click();
    await expect(page.getByTestId("geometry-picker")).toBeVisible();
    await page.getByRole("button", { name: "球体" }).focus();
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("geometry-picker")).toHaveCount(0);
    await expect(dialog(page)).toBeVisible();
    await expect(page.getByRole("button", { name: "几何图形", exact: true })).toBeFocused();
    expect(await calls(page, "onboarding_stop_tool")).toHaveLength(1);

    await page.keyboard.press("Escape");
    await expect(dialog(page)).toHaveCount(0);
    await expect.poll(async () => (await storeOf(page, "config.json"))["onboarding.dismissed.v1"]).toBe(true);
  });

  test("a try-out started while the Escape's stop is unanswered is sent only after that stop has answered", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 4);
    await page.getByRole("button", { name: "启动聚光灯" }).click();
    await expect.poll(() => calls(page, "onboarding_start_tool")).toHaveLength(1);
    await page.evaluate(() => {
      const w = window as unknown as { __stopAnswer: boolean; __hold: Record<string, boolean> };
      w.__stopAnswer = true;
      w.__hold.onboarding_stop_tool = true;
    });
    await page.keyboard.press("Escape");
    await expect.poll(() => calls(page, "onboarding_stop_tool")).toHaveLength(1);
    await page.getByRole("button", { name: "启动聚光灯" }).click();
    // The start waits for the stop: sent now, it would find the old try-out still running.
    await expect(page.getByRole("button", { name: "启动聚光灯" })).toBeDisabled();
    expect(await calls(page, "onboarding_start_tool")).toHaveLength(1);
    await page.evaluate(() => (window as unknown as { __release: (cmd: string) => void }).__release("onboarding_stop_tool"));
    await expect.poll(() => calls(page, "onboarding_start_tool")).toHaveLength(2);
    await expect(dialog(page)).toBeVisible();
  });

  test("Escape during a spotlight try-out stops it, keeps the dialog and the spotlight's end brings the focus back", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 4);
    await page.getByRole("button", { name: "启动聚光灯" }).click();
    await expect.poll(() => calls(page, "onboarding_start_tool")).toEqual([{ sessionId: 1, tool: "spotlight" }]);
    // The spotlight does not open the floating toolbar.
    expect(await calls(page, "set_toolbar_expanded")).toEqual([]);
    await page.evaluate(() => ((window as unknown as { __stopAnswer: boolean }).__stopAnswer = true));
    await page.keyboard.press("Escape");
    await expect.poll(() => calls(page, "onboarding_stop_tool")).toHaveLength(1);
    await page.waitForTimeout(200);
    await expect(dialog(page)).toBeVisible();
    await page.getByRole("button", { name: "启动放大镜" }).focus();
    await page.evaluate(() => (window as unknown as { __tamberloMockBridge: { emit: (e: string, p: unknown) => void } }).__tamberloMockBridge.emit("onboarding-spotlight-closed", null));
    await expect(dialog(page)).toBeFocused();
  });

  test("Tab and Shift+Tab cycle inside the dialog", async ({ page }) => {
    await openTutorial(page);
    await expect(dialog(page)).toBeFocused();
    await page.keyboard.press("Shift+Tab");
    await expect(page.getByRole("button", { name: "下一步 →" })).toBeFocused();
    await page.keyboard.press("Tab");
    await expect(page.getByRole("button", { name: "跳过教程" })).toBeFocused();
    await page.keyboard.press("Shift+Tab");
    await expect(page.getByRole("button", { name: "下一步 →" })).toBeFocused();
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("Tab");
      expect(await dialog(page).evaluate((d) => d.contains(document.activeElement))).toBe(true);
    }
  });

  test("two quick clicks on two skins run one action, which applies, stores and marks the first", async ({ page }) => {
    await openTutorial(page, { extra: `localStorage.setItem("skin.size", "50"); localStorage.setItem("cursor.hide_system", "true");` });
    await page.evaluate(() => ((window as unknown as { __hold: Record<string, boolean> }).__hold.set_skin_size = true));
    await page.getByRole("button", { name: "手", exact: true }).click();
    await expect(page.getByRole("button", { name: "钢笔" })).toBeDisabled();
    await page.getByRole("button", { name: "钢笔" }).click({ force: true });
    await page.evaluate(() => (window as unknown as { __release: (c: string) => void }).__release("set_skin_size"));
    await expect(page.getByRole("button", { name: "手", exact: true })).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByRole("button", { name: "手", exact: true })).toContainText("✓");
    const skins = await calls(page, "set_skin");
    expect(skins).toHaveLength(1);
    expect(skins[0]!.data).toMatchObject({ encrypted: true, normal: "C:\\app\\resources\\skins\\shou.webp", size: 2000 });
    expect(await calls(page, "set_skin_size")).toEqual([{ size: 262 }]);
    expect(await calls(page, "set_system_cursor_visible")).toEqual([{ visible: false }]);
    await expect.poll(() => calls(page, "onboarding_clear_skin_preview")).toEqual([{ sessionId: 1 }]);
    expect((await storeOf(page, "cursor.json")).skin).toMatchObject({ encrypted: true });
    expect(await page.evaluate(() => [localStorage.getItem("cursor"), localStorage.getItem("cursor.visible"), localStorage.getItem("canvas.cursorVisible")])).toEqual(['"shou"', "false", "false"]);
  });

  test("a refusal in Chinese is shown in its own words, any other as the general line, as text", async ({ page }) => {
    await openTutorial(page, {
      extra: `answers.onboarding_start_tool = (p) => { throw p.tool === "whiteboard" ? "<b>请先关闭当前白板，再开始体验。原有白板内容不会用于教程。</b>" : "Tutorial session expired"; };`,
    });
    await goToStep(page, 3);
    await page.getByRole("button", { name: "墨绿" }).click();
    await page.getByRole("button", { name: "启动白板" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText("<b>请先关闭当前白板，再开始体验。原有白板内容不会用于教程。</b>");
    expect((await calls(page, "onboarding_start_tool"))[0]).toEqual({ sessionId: 1, tool: "whiteboard", background: "solid_dark_green" });
    await next(page);
    await expect(progress(page)).toHaveAttribute("aria-label", "第 5 步，共 7 步");
    await page.getByRole("button", { name: "启动放大镜" }).click();
    await expect(dialog(page).getByRole("alert")).toHaveText("操作未完成，请重试。");
  });

  test("a session that could not begin says so, and actions fail without reaching the native side", async ({ page }) => {
    await openTutorial(page, { extra: `answers.onboarding_begin = () => { throw "no session"; };` });
    await expect(dialog(page).getByRole("alert")).toHaveText("体验初始化失败，请关闭引导后重试。");
    await next(page);
    await expect(dialog(page).getByRole("alert")).toHaveText("操作未完成，请重试。");
    expect(await calls(page, "onboarding_page")).toEqual([]);
    await expect(progress(page)).toHaveAttribute("aria-label", "第 1 步，共 7 步");
  });

  test("the tools step starts its try-outs, opens the toolbar, and marks the running one", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 1);
    await page.getByRole("button", { name: "几何图形", exact: true }).click();
    await page.getByRole("button", { name: "圆柱体" }).click();
    await expect.poll(() => calls(page, "onboarding_start_tool")).toEqual([{ sessionId: 1, tool: "geometry", geo: "cylinder" }]);
    await expect.poll(() => calls(page, "set_toolbar_expanded")).toEqual([{ expanded: true }]);
    await setTrial(page, "geometry", "cylinder");
    await expect(page.getByRole("button", { name: "圆柱体" })).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByRole("button", { name: "几何图形", exact: true })).toHaveAttribute("aria-pressed", "true");
    // Another tool's try-out takes the picker away.
    await setTrial(page, "arrow");
    await expect(page.getByTestId("geometry-picker")).toHaveCount(0);
    await expect(page.getByRole("button", { name: "箭头" })).toHaveAttribute("aria-pressed", "true");
  });

  test("the drawing step recognises a circle as its outline, keeps a scribble as drawn and clears", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 2);
    const area = page.getByTestId("trial-drawing-area");
    await expect(area).toContainText("点击“启动画笔”开始体验");
    // Inactive: a press draws nothing.
    const box = (await area.boundingBox())!;
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 150, box.y + 120);
    await page.mouse.up();
    await expect(area).toHaveAttribute("data-strokes", "0");

    await page.getByRole("button", { name: "启动画笔" }).click();
    await expect(area).toBeFocused();
    await expect(area).toContainText("在这里画一个几何图形");
    const sx = box.width / 500;
    const sy = box.height / 280;
    const at = (x: number, y: number) => [box.x + x * sx, box.y + y * sy] as const;
    await page.mouse.move(...at(310, 140));
    await page.mouse.down();
    for (let i = 1; i <= 48; i++) await page.mouse.move(...at(250 + 60 * Math.cos((i / 48) * 2 * Math.PI), 140 + 60 * Math.sin((i / 48) * 2 * Math.PI)));
    await page.mouse.up();
    await expect(area.getByTestId("trial-stroke")).toHaveAttribute("data-points", "65");

    await page.mouse.move(...at(40, 40));
    await page.mouse.down();
    for (const [x, y] of [[60, 80], [45, 30], [90, 70], [55, 20], [100, 90]] as const) await page.mouse.move(...at(x, y));
    await page.mouse.up();
    await expect(area.getByTestId("trial-stroke")).toHaveCount(2);
    expect(Number(await area.getByTestId("trial-stroke").nth(1).getAttribute("data-points"))).not.toBe(65);

    // Escape leaves drawing and the dialog stays: the surface takes that Escape.
    await page.keyboard.press("Escape");
    await expect(area).toHaveAttribute("data-active", "false");
    await expect(dialog(page)).toBeVisible();
    expect(await calls(page, "onboarding_stop_tool")).toEqual([]);
    await page.getByRole("button", { name: "清空" }).click();
    await expect(area).toHaveAttribute("data-strokes", "0");
    await expect(area.getByTestId("trial-placeholder")).toBeVisible();
  });

  test("the zoom step shows the key caps of the stored shortcut, read again on focus", async ({ page }) => {
    await openTutorial(page, { extra: `answers.hotkey_get = (p) => ({ name: p.name, value: window.__zoomKey === undefined ? "ctrl+1" : window.__zoomKey, conflict: false });` });
    await goToStep(page, 5);
    await expect(page.getByText("默认快捷键")).toBeVisible();
    await expect(page.getByTestId("key-cap")).toHaveText(["Ctrl", "1"]);
    await expect(page.getByTestId("shortcut-caps")).toHaveAttribute("aria-label", "屏幕放大快捷键：ctrl+1");
    await expect(page.getByText("按下 Ctrl + 1，立即体验屏幕放大。")).toBeVisible();
    expect((await calls(page, "hotkey_get"))[0]).toEqual({ name: "hotkey_screenshot" });

    await page.evaluate(() => {
      (window as unknown as { __zoomKey: string | null }).__zoomKey = null;
      window.dispatchEvent(new Event("focus"));
    });
    await expect(page.getByTestId("shortcut-status")).toHaveText("尚未设置快捷键");
    await expect(page.getByTestId("key-cap")).toHaveCount(0);

    await page.evaluate(() => {
      (window as unknown as { __zoomKey: string | null }).__zoomKey = "ctrl++";
      window.dispatchEvent(new Event("focus"));
    });
    await expect(page.getByText("当前快捷键")).toBeVisible();
    await expect(page.getByTestId("key-cap")).toHaveText(["Ctrl", "+"]);
  });

  test("the bookmark step adds a website bookmark from its quick form, Escape closes only the form, and its start button dismisses", async ({ page }) => {
    await openTutorial(page);
    await goToStep(page, 6);
    await expect(page.getByRole("button", { name: "跳过教程" })).toHaveCount(0);
    await expect(dialog(page).getByText("更多功能，等你探索")).toBeVisible();
    await page.getByRole("button", { name: "设置快捷书签" }).click();
    const form = page.getByTestId("quick-add-bookmark");
    await form.getByTestId("bookmark-value").fill("example.com");
    await form.getByTestId("bookmark-title").fill("Example");
    await form.getByTestId("bookmark-save").click();
    await expect(form).toHaveCount(0);
    await expect(page.getByText("书签已添加，单击悬浮球即可使用。")).toBeVisible();
    await expect
      .poll(async () => {
        const cfg = (await storeOf(page, "toolbar.json")).bookmarkSchemeConfig as
          | { schemes: Array<{ bookmarks: Array<{ value: string }> }> }
          | undefined;
        return cfg?.schemes.flatMap((s) => s.bookmarks.map((b) => b.value));
      })
      .toEqual(["https://example.com"]);

    await page.getByRole("button", { name: "继续添加书签" }).click();
    await expect(page.getByTestId("quick-add-bookmark")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("quick-add-bookmark")).toHaveCount(0);
    // That Escape closed the form only.
    await expect(dialog(page)).toBeVisible();
    await page.getByRole("button", { name: "开始使用" }).click();
    await expect(dialog(page)).toHaveCount(0);
    await expect.poll(async () => (await storeOf(page, "config.json"))["onboarding.dismissed.v1"]).toBe(true);
  });
});
