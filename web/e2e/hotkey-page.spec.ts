import { expect, test, type Page } from "@playwright/test";
import { callsOf, withSettingsMock } from "./settings-mock";

const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });
const field = (page: Page, name: string) => page.locator(`input[data-hotkey="${name}"]`);
const row = (page: Page, name: string) => page.getByTestId(`hotkey-row-${name}`);

// The native default table, as hotkey_reset returns it.
const DEFAULTS: Record<string, string | null> = {
  hotkey_skin_visible_toggle: "Ctrl+Alt+z",
  hotkey_screenshot: "Ctrl+1",
  hotkey_tool_darw: "Ctrl+2",
  hotkey_tool_rectangle: "Ctrl+3",
  hotkey_tool_arrow: "Ctrl+4",
  hotkey_tool_text: "Ctrl+5",
  hotkey_tool_note: "Ctrl+6",
  hotkey_tool_ellipse: null,
  hotkey_tool_line: null,
  hotkey_tool_cloud: null,
  hotkey_tool_highlight: null,
  hotkey_tool_laser: null,
  hotkey_tool_image: null,
  hotkey_tool_mouse: "Ctrl+Space",
  hotkey_tool_select: null,
  hotkey_tool_eraser: null,
  hotkey_tool_eraser_partial: null,
  hotkey_tool_magnifier: "Ctrl+7",
  hotkey_tool_spotlight: "Ctrl+8",
  hotkey_tool_whiteboard: "Ctrl+9",
  hotkey_tool_countdown: "Ctrl+0",
  hotkey_tool_quick_draw: null,
  hotkey_tool_undo: "Ctrl+z",
  hotkey_tool_clear: "Alt+r",
  hotkey_tool_clear_keep_text: null,
  hotkey_toolbar_toggle: "Alt+z",
  hotkey_smart_shape_toggle: "Ctrl+`",
  hotkey_screenshot_save: "Ctrl+s",
  hotkey_line_draw: "s",
  hotkey_line_dashed: "x",
  hotkey_color_red: "r",
  hotkey_color_yellow: "y",
  hotkey_color_blue: "b",
  hotkey_color_green: "g",
  hotkey_color_black: "h",
  hotkey_color_grey: "w",
  hotkey_color_white: "t",
  hotkey_color_violet: "p",
};

type HotkeyMock = {
  /** Stored values that differ from the defaults when the page opens. */
  stored?: Record<string, string | null>;
  /** Values the system refuses: they come back with the conflict flag. */
  held?: string[];
  answers?: Record<string, { value: unknown } | { error: unknown }>;
  extra?: string;
};

/** The native hotkey commands over an in-page table, so that saves, deletes and resets show up in later calls. */
async function openHotkeyPage(page: Page, mock: HotkeyMock = {}) {
  const problems = await withSettingsMock(page, {
    answers: { screenshot_directory: { value: "C:\\Users\\me\\Pictures\\Tamberlo" }, ...mock.answers },
    extra: `
      const defaults = ${JSON.stringify(DEFAULTS)};
      const held = ${JSON.stringify(mock.held ?? [])};
      const table = { ...defaults, ...${JSON.stringify(mock.stored ?? {})} };
      const record = (name) => ({ name, value: table[name], conflict: table[name] !== null && held.includes(table[name]) });
      const all = () => Object.keys(table).map(record);
      answers.hotkey_list ??= () => all();
      answers.hotkey_get ??= (p) => record(p.name);
      answers.hotkey_register ??= (p) => { table[p.name] = p.value; return record(p.name); };
      answers.hotkey_unregister ??= (p) => { table[p.name] = null; return null; };
      answers.hotkey_reset ??= () => { Object.assign(table, defaults); return all(); };
      ${mock.extra ?? ""}
    `,
  });
  await page.goto("/settings/hotkey");
  // The list has arrived once a field shows its stored value (no case here changes this one).
  await expect(field(page, "hotkey_tool_rectangle")).toHaveValue("Ctrl+3");
  return problems;
}

const callsNamed = async (page: Page, cmd: string) => (await callsOf(page)).filter((c) => c.cmd === cmd).map((c) => c.payload);

/** Leaves the field the way a user does: a click somewhere else on the page (the row's own label). */
const leave = (page: Page, name: string) => page.locator(`#hotkey-label-${name}`).click();

test.describe("hotkey field", () => {
  test("Ctrl, then Shift, then K shows each step, and leaving saves Ctrl+Shift+k with a toast", async ({ page }) => {
    await openHotkeyPage(page);
    const input = field(page, "hotkey_tool_ellipse");
    await expect(input).toHaveValue("");
    await expect(input).toHaveAttribute("placeholder", "Enter hotkey");
    await input.click();
    await page.keyboard.down("Control");
    await expect(input).toHaveValue("Ctrl");
    await page.keyboard.down("Shift");
    await expect(input).toHaveValue("Ctrl+Shift");
    await page.keyboard.press("KeyK");
    await expect(input).toHaveValue("Ctrl+Shift+k");
    await page.keyboard.up("Shift");
    await page.keyboard.up("Control");
    // Releasing keys changes nothing.
    await expect(input).toHaveValue("Ctrl+Shift+k");
    await expect(row(page, "hotkey_tool_ellipse").getByTestId("hotkey-save")).toBeVisible();
    expect(await callsNamed(page, "hotkey_register")).toEqual([]);

    await leave(page, "hotkey_tool_ellipse");
    await expect.poll(() => callsNamed(page, "hotkey_register")).toEqual([{ name: "hotkey_tool_ellipse", value: "Ctrl+Shift+k" }]);
    await expect(toast(page, "Save successful")).toBeVisible();
    await expect(input).toHaveValue("Ctrl+Shift+k");
    await expect(input).toHaveAttribute("readonly", "");
    await expect(row(page, "hotkey_tool_ellipse").getByTestId("hotkey-delete")).toBeVisible();
  });

  const presses: Array<{ what: string; tab: string; name: string; keys: string; shown: string; saved: string | null }> = [
    { what: "K alone on a toolbar row shows k and saves nothing", tab: "Toolbar", name: "hotkey_tool_line", keys: "KeyK", shown: "k", saved: null },
    { what: "K alone on a colour row saves k", tab: "Colors/Lines", name: "hotkey_color_red", keys: "KeyK", shown: "k", saved: "k" },
    { what: "F5 alone on a toolbar row saves F5", tab: "Toolbar", name: "hotkey_tool_line", keys: "F5", shown: "F5", saved: "F5" },
    { what: "Alt with keypad 5 saves Alt+Numpad5 and shows Alt+Num 5", tab: "Actions", name: "hotkey_tool_select", keys: "Alt+Numpad5", shown: "Alt+Num 5", saved: "Alt+Numpad5" },
    { what: "Ctrl with Escape shows Ctrl and saves nothing", tab: "Features", name: "hotkey_tool_quick_draw", keys: "Control+Escape", shown: "Ctrl", saved: null },
    { what: "Ctrl alone saves nothing", tab: "Toolbar", name: "hotkey_tool_cloud", keys: "Control", shown: "Ctrl", saved: null },
  ];
  for (const c of presses) {
    test(c.what, async ({ page }) => {
      await openHotkeyPage(page, { stored: { hotkey_color_red: null } });
      await page.getByRole("tab", { name: c.tab }).click();
      const input = field(page, c.name);
      await input.click();
      await page.keyboard.press(c.keys);
      await expect(input).toHaveValue(c.shown);
      await expect(row(page, c.name).getByTestId("hotkey-save")).toHaveCount(c.saved === null ? 0 : 1);
      await leave(page, c.name);
      if (c.saved === null) {
        // A complete combination saved on the same field afterwards: a save from the first leave would come before it.
        await input.click();
        await page.keyboard.press("Control+Alt+KeyJ");
        await leave(page, c.name);
        await expect(toast(page, "Save successful")).toBeVisible();
        expect(await callsNamed(page, "hotkey_register")).toEqual([{ name: c.name, value: "Ctrl+Alt+j" }]);
        await expect(page.locator(".fui-ToastTitle")).toHaveCount(1);
      } else {
        await expect.poll(() => callsNamed(page, "hotkey_register")).toEqual([{ name: c.name, value: c.saved }]);
        await expect(input).toHaveValue(c.shown);
      }
    });
  }

  test("Enter leaves the field and saves the combination before it, and is never captured", async ({ page }) => {
    await openHotkeyPage(page);
    const input = field(page, "hotkey_tool_laser");
    await input.click();
    await page.keyboard.press("Control+KeyJ");
    await page.keyboard.press("Enter");
    await expect(input).not.toBeFocused();
    await expect.poll(() => callsNamed(page, "hotkey_register")).toEqual([{ name: "hotkey_tool_laser", value: "Ctrl+j" }]);
    await expect(input).toHaveValue("Ctrl+j");

    // Enter on an empty field with nothing captured leaves it without saving or showing "Enter".
    const other = field(page, "hotkey_tool_image");
    await other.click();
    await page.keyboard.press("Enter");
    await expect(other).not.toBeFocused();
    await expect(other).toHaveValue("");
    expect(await callsNamed(page, "hotkey_register")).toHaveLength(1);
  });

  test("the save button saves the captured combination once, even when pressed twice quickly", async ({ page }) => {
    await openHotkeyPage(page, {
      extra: `const plain = answers.hotkey_register; answers.hotkey_register = (p) => new Promise((r) => setTimeout(() => r(plain(p)), 300));`,
    });
    const input = field(page, "hotkey_tool_highlight");
    await input.click();
    await page.keyboard.press("Alt+Shift+KeyH");
    const save = row(page, "hotkey_tool_highlight").getByTestId("hotkey-save");
    await save.dblclick();
    await expect(input).toHaveValue("Alt+Shift+h");
    await expect(toast(page, "Save successful")).toBeVisible();
    expect(await callsNamed(page, "hotkey_register")).toEqual([{ name: "hotkey_tool_highlight", value: "Alt+Shift+h" }]);
  });

  test("a bound field ignores key presses; its delete button clears it, focuses it and starts editing", async ({ page }) => {
    await openHotkeyPage(page);
    const input = field(page, "hotkey_tool_darw");
    await input.click();
    await page.keyboard.press("Alt+KeyQ");
    await expect(input).toHaveValue("Ctrl+2");
    await expect(row(page, "hotkey_tool_darw").getByTestId("hotkey-save")).toHaveCount(0);

    await row(page, "hotkey_tool_darw").getByTestId("hotkey-delete").click();
    await expect(input).toHaveValue("");
    await expect(input).toBeFocused();
    await expect(toast(page, "Delete successful")).toBeVisible();
    expect(await callsNamed(page, "hotkey_unregister")).toEqual([{ name: "hotkey_tool_darw" }]);

    // Editing at once: the next press is captured and the save button offered.
    await page.keyboard.press("Alt+KeyQ");
    await expect(input).toHaveValue("Alt+q");
    await row(page, "hotkey_tool_darw").getByTestId("hotkey-save").click();
    await expect.poll(() => callsNamed(page, "hotkey_register")).toEqual([{ name: "hotkey_tool_darw", value: "Alt+q" }]);
  });

  test("a refused combination shows the red conflict note and a warning toast", async ({ page }) => {
    await openHotkeyPage(page, { held: ["Ctrl+Alt+m"] });
    const input = field(page, "hotkey_tool_cloud");
    await input.click();
    await page.keyboard.press("Control+Alt+KeyM");
    await leave(page, "hotkey_tool_cloud");
    await expect(toast(page, "Conflict")).toBeVisible();
    const note = row(page, "hotkey_tool_cloud").getByText("Conflict", { exact: true });
    await expect(note).toBeVisible();
    await expect(note).toHaveCSS("color", "rgb(209, 52, 56)");
    await expect(toast(page, "Save successful")).toHaveCount(0);
    // Deleting the refused binding drops the note.
    await row(page, "hotkey_tool_cloud").getByTestId("hotkey-delete").click();
    await expect(note).toHaveCount(0);
  });

  test("a failed save keeps the captured keys and shows no toast; entering again retries", async ({ page }) => {
    await openHotkeyPage(page, {
      extra: `let fails = 1; const plain = answers.hotkey_register; answers.hotkey_register = (p) => { if (fails-- > 0) throw "busy"; return plain(p); };`,
    });
    const input = field(page, "hotkey_tool_image");
    await input.click();
    await page.keyboard.press("Control+KeyI");
    await leave(page, "hotkey_tool_image");
    await expect.poll(async () => (await callsNamed(page, "hotkey_register")).length).toBe(1);
    await expect(input).toHaveValue("Ctrl+i");
    await input.click();
    await leave(page, "hotkey_tool_image");
    await expect(toast(page, "Save successful")).toBeVisible();
    // The retry's toast is the only one: the failed save, answered before the retry was sent, showed none.
    await expect(page.locator(".fui-ToastTitle")).toHaveCount(1);
    expect(await callsNamed(page, "hotkey_register")).toEqual([
      { name: "hotkey_tool_image", value: "Ctrl+i" },
      { name: "hotkey_tool_image", value: "Ctrl+i" },
    ]);
  });
});

test.describe("hotkey page", () => {
  test("six group tabs show every stored hotkey once, pairs on one line, and Exit fixed at ESC", async ({ page }) => {
    await openHotkeyPage(page);
    const tabs = page.getByRole("tab");
    await expect(tabs).toHaveText(["Toolbar", "Actions", "Colors/Lines", "Features", "Skin", "Screenshot"]);
    await expect(tabs.first()).toHaveAttribute("aria-selected", "true");
    const seen: string[] = [];
    const counts: number[] = [];
    for (const name of ["Toolbar", "Actions", "Colors/Lines", "Features", "Skin", "Screenshot"]) {
      await page.getByRole("tab", { name }).click();
      await expect(page.getByRole("tab", { name })).toHaveAttribute("aria-selected", "true");
      const names = await page.locator("input[data-hotkey]").evaluateAll((els) => els.map((e) => e.getAttribute("data-hotkey")!));
      counts.push(names.length);
      seen.push(...names);
      for (const n of names) await expect(field(page, n)).toHaveValue(DEFAULTS[n] ?? "");
    }
    expect(counts).toEqual([11, 9, 10, 6, 1, 1]);
    expect([...seen].sort()).toEqual(Object.keys(DEFAULTS).sort());

    await page.getByRole("tab", { name: "Actions" }).click();
    const exit = row(page, "hotkey_exit").getByRole("textbox");
    await expect(exit).toHaveValue("ESC");
    await expect(exit).toHaveAttribute("readonly", "");
    await exit.click();
    await page.keyboard.press("Control+KeyE");
    await expect(exit).toHaveValue("ESC");
    // Whole-stroke and partial erase share a line.
    const a = await row(page, "hotkey_tool_eraser").boundingBox();
    const b = await row(page, "hotkey_tool_eraser_partial").boundingBox();
    expect(Math.abs(a!.y - b!.y)).toBeLessThan(2);
    expect(b!.x).toBeGreaterThan(a!.x + 100);
  });

  test("the grid has two columns on a wide window and one below 780 pixels", async ({ page }) => {
    for (const [width, columns] of [[1200, 2], [760, 1]] as const) {
      await page.setViewportSize({ width, height: 720 });
      await openHotkeyPage(page);
      const xs = new Set<number>();
      for (const n of ["hotkey_tool_darw", "hotkey_tool_rectangle", "hotkey_tool_arrow"]) xs.add(Math.round((await row(page, n).boundingBox())!.x));
      expect(xs.size, `columns at ${width} px`).toBe(columns);
    }
  });

  test("Restore Default replaces every field with the default table and toasts", async ({ page }) => {
    await openHotkeyPage(page, { stored: { hotkey_toolbar_toggle: "Ctrl+Shift+h", hotkey_tool_darw: null } });
    await expect(field(page, "hotkey_tool_darw")).toHaveValue("");
    await page.getByRole("tab", { name: "Actions" }).click();
    await expect(field(page, "hotkey_toolbar_toggle")).toHaveValue("Ctrl+Shift+h");
    await page.getByRole("button", { name: "Restore Default" }).click();
    await expect(field(page, "hotkey_toolbar_toggle")).toHaveValue("Alt+z");
    await expect(toast(page, "Reset successful")).toBeVisible();
    await page.getByRole("tab", { name: "Toolbar" }).click();
    await expect(field(page, "hotkey_tool_darw")).toHaveValue("Ctrl+2");
    expect(await callsNamed(page, "hotkey_reset")).toHaveLength(1);
  });

  test("a failed Restore Default leaves the fields as they were and shows no toast", async ({ page }) => {
    await openHotkeyPage(page, { stored: { hotkey_tool_darw: "Alt+d" }, extra: `answers.hotkey_reset = () => { throw "store locked"; };` });
    await page.getByRole("button", { name: "Restore Default" }).click();
    await expect.poll(async () => (await callsNamed(page, "hotkey_reset")).length).toBe(1);
    // A save sent after the reset was answered: its toast comes after anything the failed reset would have shown.
    const other = field(page, "hotkey_tool_ellipse");
    await other.click();
    await page.keyboard.press("Control+Shift+KeyK");
    await leave(page, "hotkey_tool_ellipse");
    await expect(toast(page, "Save successful")).toBeVisible();
    await expect(field(page, "hotkey_tool_darw")).toHaveValue("Alt+d");
    await expect(page.locator(".fui-ToastTitle")).toHaveCount(1);
  });
});

test.describe("screenshot folder field", () => {
  const openScreenshotGroup = async (page: Page, answers: HotkeyMock["answers"], extra = "") => {
    const messages: string[] = [];
    page.on("console", (m) => messages.push(m.text()));
    await openHotkeyPage(page, { answers, extra });
    await page.getByRole("tab", { name: "Screenshot" }).click();
    return { messages, path: page.getByRole("textbox", { name: "Save folder" }), change: page.getByRole("button", { name: "Change" }) };
  };

  test("shows the folder only in the screenshot group, and Change shows the chosen one", async ({ page }) => {
    const { path, change } = await openScreenshotGroup(page, { screenshot_choose_directory: { value: "D:\\Shots" } });
    await expect(path).toHaveValue("C:\\Users\\me\\Pictures\\Tamberlo");
    await expect(path).toHaveAttribute("title", "C:\\Users\\me\\Pictures\\Tamberlo");
    await expect(path).toHaveAttribute("readonly", "");
    await change.click();
    await expect(path).toHaveValue("D:\\Shots");
    await page.getByRole("tab", { name: "Skin" }).click();
    await expect(page.getByTestId("screenshot-folder-field")).toHaveCount(0);
  });

  test("a cancelled dialog changes nothing, and the button waits for a running change", async ({ page }) => {
    const { path, change } = await openScreenshotGroup(
      page,
      {},
      `answers.screenshot_choose_directory = () => new Promise((r) => setTimeout(() => r(null), 400));`,
    );
    await expect(change).toBeEnabled();
    await change.click();
    await expect(change).toBeDisabled();
    await expect(change).toBeEnabled();
    await expect(path).toHaveValue("C:\\Users\\me\\Pictures\\Tamberlo");
    expect(await callsNamed(page, "screenshot_choose_directory")).toHaveLength(1);
  });

  const failures: Array<{ what: string; answers: NonNullable<HotkeyMock["answers"]>; click: boolean; shown: string; logged: string }> = [
    {
      what: "a failed load shows the load error and logs it",
      answers: { screenshot_directory: { error: "no documents folder" } },
      click: false,
      shown: "Could not load the screenshot folder",
      logged: "Screenshot folder could not be loaded",
    },
    {
      what: "a failed change shows the change error, logs it and keeps the folder",
      answers: { screenshot_choose_directory: { error: "dialog failed" } },
      click: true,
      shown: "Could not change the screenshot folder",
      logged: "Screenshot folder could not be changed",
    },
  ];
  for (const f of failures) {
    test(f.what, async ({ page }) => {
      const { messages, change } = await openScreenshotGroup(page, f.answers);
      if (f.click) await change.click();
      await expect(page.getByText(f.shown)).toBeVisible();
      expect(messages.some((m) => m.includes(f.logged))).toBe(true);
    });
  }
});
