import { expect, test } from "@playwright/test";
import { withSettingsMock } from "./settings-mock";

// Pictures of the hotkey page for a person to look at (build/shots); each checks what it pictures is on screen.
const list = [
  { name: "hotkey_tool_darw", value: "Ctrl+2", conflict: false },
  { name: "hotkey_tool_rectangle", value: "Ctrl+3", conflict: true },
  { name: "hotkey_tool_mouse", value: "Ctrl+Space", conflict: false },
  { name: "hotkey_tool_clear", value: "Alt+r", conflict: false },
  { name: "hotkey_screenshot_save", value: "Ctrl+s", conflict: false },
];

test.describe("hotkey page on screen", () => {
  for (const [width, tab, shot] of [
    [1100, "Toolbar", "hotkey-toolbar"],
    [1100, "Actions", "hotkey-actions"],
    [720, "Screenshot", "hotkey-screenshot-narrow"],
  ] as const) {
    test(shot, async ({ page }) => {
      await page.setViewportSize({ width, height: 700 });
      await withSettingsMock(page, {
        answers: { hotkey_list: { value: list }, screenshot_directory: { value: "C:\\Users\\me\\Pictures\\Tamberlo" } },
      });
      await page.goto("/settings/hotkey");
      await page.getByRole("tab", { name: tab }).click();
      await expect(page.getByRole("tab", { name: tab })).toHaveAttribute("aria-selected", "true");
      await expect(page.getByRole("button", { name: "Restore Default" })).toBeVisible();
      await page.screenshot({ path: `../build/shots/${shot}.png` });
    });
  }
});
