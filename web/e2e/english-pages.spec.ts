import { expect, test, type Page } from "@playwright/test";
import { afterMockAnswers, untilStill } from "./settle";
import { callsOf, withSettingsMock } from "./settings-mock";

// In English no page shows Chinese, but for the texts that stay Chinese in every language. The
// tutorial, which stays Chinese, does not open here (it starts dismissed), and user data is none.

/** Chinese that English pages show on purpose, and why. */
const ALLOWED: Record<string, string> = {
  简体中文: "each language's name is written in its own script",
  日本語: "each language's name is written in its own script",
  新手引导: "the tutorial's title and button keep their Chinese text in every language",
  "七步了解鼠标换肤、屏幕画笔等常用功能。": "the tutorial card's text keeps its Chinese default in every language",
  重新查看: "the tutorial card's button keeps its Chinese default in every language",
  方案1: "the default bookmark scheme's stored name is the same in every language",
  实心: "the solid dash style's label is the same in every language",
};

/** Every text node and every named attribute of the page that holds a Han character. */
function hanTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const han = /\p{Script=Han}/u;
    const found: string[] = [];
    if (han.test(document.title)) found.push(document.title);
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    for (let node: Node | null = walker.currentNode; node; node = walker.nextNode()) {
      if (node.nodeType === Node.TEXT_NODE) {
        const text = node.textContent?.trim() ?? "";
        if (han.test(text)) found.push(text);
        continue;
      }
      for (const name of ["title", "aria-label", "aria-description", "placeholder", "alt"]) {
        const value = (node as Element).getAttribute(name);
        if (value && han.test(value)) found.push(value);
      }
    }
    return found;
  });
}

async function settled(page: Page, shown: RegExp | string) {
  await expect(page.getByText(shown).first()).toBeVisible();
  await afterMockAnswers(page);
  await untilStill(page.locator("body > *"));
}

const ok = { value: null };
const toolbarAnswers = {
  get_toolbar_expanded: { value: false },
  powerpoint_status: { value: { connected: false } },
  powerpoint_set_auto_detection: ok,
  onboarding_guide_state: { value: null },
  set_toolbar_hit_regions: ok,
  set_toolbar_tool_metrics: ok,
  set_toolbar_bookmark_hover: ok,
  set_toolbar_expanded: ok,
  set_toolbar_settings_visible: ok,
  set_canvas_visible: ok,
  set_canvas_ignore_cursor_events: ok,
  hotkey_set_smart_shape_enabled: ok,
  show_floating_ball_hover_guide: { value: false },
};

// Route, a text it shows once drawn, and what to do there before looking.
const routes: Array<[string, RegExp | string, ((page: Page) => Promise<void>)?]> = [
  ["/settings/basic", "Start with System"],
  ["/settings/mouseskin", "Skin mode"],
  ["/settings/hotkey", "Restore Default"],
  ["/settings/about", /Check for Update/],
  ["/settings/features/screenshot", "Zoom"],
  ["/settings/features/magnifier", "Magnifier"],
  ["/settings/features/spotlight", "Spotlight"],
  ["/settings/features/whiteboard", "Whiteboard"],
  ["/settings/features/countdown", "Countdown"],
  ["/settings/features/canvas", "Drawing"],
  ["/settings/features/powerpoint", "PPT Annotation"],
  ["/settings/floatingball/general", "General Settings"],
  ["/settings/floatingball/bookmark", "Quick Bookmark Settings"],
  ["/settings/floatingball/brush-tool", "Brush Tool Set"],
  ["/hotkey_conflict", "Hotkey conflict detected"],
  ["/update", /New Version/],
  ["/toolbar?view=hover-guide", "Click to open quick bookmarks"],
  ["/countdown", "03:00"],
  ["/quick-draw", "Start draw"],
  ["/whiteboard", "1 / 1"],
  [
    "/toolbar",
    "No bookmarks yet",
    async (page) => {
      await page.setViewportSize({ width: 360, height: 360 });
      // Once the page has read the native side's state and sent its first shapes.
      await expect.poll(async () => (await callsOf(page)).some((c) => c.cmd === "set_toolbar_tool_metrics")).toBe(true);
      await page.getByTestId("toolbar-ball").click();
    },
  ],
];

test.describe("English pages", () => {
  for (const [route, shown, act] of routes) {
    test(`${route} shows no Chinese but what stays Chinese in every language`, async ({ page }) => {
      await withSettingsMock(page, { answers: toolbarAnswers });
      await page.goto(route);
      if (act) {
        await expect(page.locator("body > *").first()).toBeVisible();
        await act(page);
      }
      await settled(page, shown);
      expect((await hanTexts(page)).filter((text) => !(text in ALLOWED))).toEqual([]);
    });
  }

  test("the expanded tool bar's style panel shows no Chinese but the solid dash style", async ({ page }) => {
    await withSettingsMock(page, { answers: toolbarAnswers, extra: `answers.get_toolbar_expanded = () => true;` });
    await page.setViewportSize({ width: 900, height: 200 });
    await page.goto("/toolbar");
    await page.getByTestId("tool-draw").click();
    await settled(page, /./);
    await expect(page.getByTestId("style-panel")).toBeVisible();
    const found = await hanTexts(page);
    expect(found).toContain("实心");
    expect(found.filter((text) => !(text in ALLOWED))).toEqual([]);
  });
});

test("the language's information button is named in the page's language", async ({ page }) => {
  for (const [language, name] of [
    ["zh", "说明"],
    ["ja", "情報"],
    ["en", "Information"],
  ]) {
    await withSettingsMock(page, { language });
    await page.goto("/settings/basic");
    await page.evaluate((l) => localStorage.setItem("i18n", JSON.stringify(l)), language);
    await page.reload();
    await expect(page.getByRole("button", { name, exact: true })).toBeVisible();
  }
});
