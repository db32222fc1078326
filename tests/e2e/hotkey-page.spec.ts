import { expect, test, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { appData, env, openSettingsWindow, root, setAside, startDesktop, stopDesktop } from "./desktop-program";
import { holdCombination } from "./hotkey-holder";
import { toolbarInfo } from "./toolbar-probe";

// The hotkey page of the real program under Wine: a binding made in the page is stored on disk and
// works system-wide, a combination another program holds comes back as a conflict, and Restore
// Default puts the table back. The page speaks Chinese here: "画笔操作" is the actions tab,
// "保存成功" "Save successful", "冲突" "Conflict" and "恢复默认" "Restore Default".

const keyInput = process.env.TAMBERLO_KEY_INPUT ?? join(root, "build/windows/tests/hotkey/key_input.exe");
const VK = { shift: 16, control: 17, alt: 18, k: 75, y: 89 } as const;
const name = "hotkey_toolbar_toggle";

function keyTool(...args: string[]): void {
  const run = spawnSync(join(root, "scripts/wine-run"), [keyInput, ...args], { env, encoding: "utf8", timeout: 60_000 });
  expect(run.status, `key_input ${args.join(" ")}: ${run.stdout}${run.stderr}`).toBe(0);
}

/** The combination pressed on the system's keyboard, as the user would outside our windows. */
const pressOnSystem = (...keys: number[]) => keyTool("press", ...keys.map(String));

function storedBinding(): string {
  const file = JSON.parse(readFileSync(join(appData, "hotkeys.json"), "utf8")) as Record<string, unknown>;
  return JSON.stringify(file[name] ?? null);
}

const field = (page: Page) => page.locator(`input[data-hotkey="${name}"]`);
const row = (page: Page) => page.getByTestId(`hotkey-row-${name}`);
const toast = (page: Page, text: string) => page.locator(".fui-ToastTitle", { hasText: text });

/** Clears the toolbar toggle, types the combination into it and leaves the field. */
async function bind(page: Page, keys: string[], last: string): Promise<void> {
  await row(page).getByTestId("hotkey-delete").click();
  await expect(field(page)).toHaveValue("");
  for (const key of keys) await page.keyboard.down(key);
  await page.keyboard.press(last);
  for (const key of [...keys].reverse()) await page.keyboard.up(key);
  await page.locator(`#hotkey-label-${name}`).click();
}

/** The system-wide combination hides the toolbar and shows it again. */
async function togglesTheToolbar(...keys: number[]): Promise<void> {
  expect(toolbarInfo().visible).toBe(true);
  pressOnSystem(...keys);
  await expect.poll(() => toolbarInfo().visible, { timeout: 15_000 }).toBe(false);
  pressOnSystem(...keys);
  await expect.poll(() => toolbarInfo().visible, { timeout: 15_000 }).toBe(true);
}

// The prefix is shared: a run that stopped half-way must not leave its bindings to the next one.
let putBackHotkeys = () => {};

test.beforeAll(async () => {
  test.setTimeout(180_000);
  putBackHotkeys = setAside(join(appData, "hotkeys.json"));
  await startDesktop();
});

test.afterAll(() => {
  stopDesktop();
  putBackHotkeys();
});

test("a binding made in the page is stored on disk and works; a held one is a conflict until its holder lets go; Restore Default puts Alt+z back", async ({ page }) => {
  test.setTimeout(420_000);
  const settings = new URL((await openSettingsWindow()).url);
  settings.pathname = "/settings/hotkey";
  await page.goto(settings.toString());
  await page.getByRole("tab", { name: "画笔操作" }).click();
  await expect(field(page)).toHaveValue("Alt+z");

  await bind(page, ["Alt", "Shift"], "KeyK");
  await expect(field(page)).toHaveValue("Alt+Shift+k");
  await expect(toast(page, "保存成功")).toBeVisible();
  await expect.poll(storedBinding, { timeout: 10_000 }).toContain('"Alt+Shift+k"');
  await togglesTheToolbar(VK.alt, VK.shift, VK.k);

  // Another program takes Ctrl+Shift+Y first.
  const holder = await holdCombination(6, VK.y, "tamberlo-e2e-hotkey-ready", "tamberlo-e2e-hotkey-quit");
  await bind(page, ["Control", "Shift"], "KeyY");
  await expect(toast(page, "冲突")).toBeVisible();
  await expect(row(page).getByText("冲突", { exact: true })).toBeVisible();
  pressOnSystem(VK.control, VK.shift, VK.y);
  await holder.said("hotkey");
  expect(toolbarInfo().visible, "the held combination reaches its holder, not us").toBe(true);

  // Once the holder lets go, the same combination entered again is ours.
  keyTool("signal", "tamberlo-e2e-hotkey-quit");
  await holder.said("released");
  await bind(page, ["Control", "Shift"], "KeyY");
  await expect(row(page).getByText("冲突", { exact: true })).toHaveCount(0);
  await expect.poll(storedBinding, { timeout: 10_000 }).toContain('"Ctrl+Shift+y"');
  await togglesTheToolbar(VK.control, VK.shift, VK.y);

  await page.getByRole("button", { name: "恢复默认" }).click();
  await expect(field(page)).toHaveValue("Alt+z");
  await expect.poll(storedBinding, { timeout: 10_000 }).toContain('"Alt+z"');
  await togglesTheToolbar(VK.alt, 90);
});

test("benchmark: page load to the stored list shown, and leaving a field to its registered record shown", async ({ page }, info) => {
  test.setTimeout(300_000);
  const settings = new URL((await openSettingsWindow()).url);
  settings.pathname = "/settings/hotkey";
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

  const loads: number[] = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    await page.goto(settings.toString());
    await expect(page.locator('input[data-hotkey="hotkey_tool_rectangle"]')).toHaveValue("Ctrl+3");
    loads.push(performance.now() - start);
  }
  // Every one of the 38 bindings has its field in one of the tabs.
  const names = new Set<string>();
  for (const tab of await page.getByRole("tab").all()) {
    await tab.click();
    for (const input of await page.locator("input[data-hotkey]").all()) names.add((await input.getAttribute("data-hotkey"))!);
  }
  expect(names.size).toBe(38);

  await page.getByRole("tab").first().click();
  const ellipse = page.locator('input[data-hotkey="hotkey_tool_ellipse"]');
  const trips: number[] = [];
  for (let i = 1; i <= 7; i++) {
    await ellipse.click();
    await page.keyboard.press(`Control+Shift+F${i}`);
    const start = performance.now();
    await page.locator("#hotkey-label-hotkey_tool_ellipse").click();
    await expect(ellipse).toHaveAttribute("readonly", "");
    await expect(ellipse).toHaveValue(`Ctrl+Shift+F${i}`);
    trips.push(performance.now() - start);
    await page.getByTestId("hotkey-row-hotkey_tool_ellipse").getByTestId("hotkey-delete").click();
    await expect(ellipse).toHaveValue("");
  }
  await page.locator("#hotkey-label-hotkey_tool_ellipse").click();
  const figures = `page load to list shown: median ${median(loads).toFixed(0)} ms (${loads.map((x) => x.toFixed(0)).join(", ")}); leave to registered record shown: median ${median(trips).toFixed(0)} ms (${trips.map((x) => x.toFixed(0)).join(", ")})`;
  info.annotations.push({ type: "benchmark", description: figures });
  console.log(`hotkey page benchmark: ${figures}`);
});
