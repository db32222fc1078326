import { expect, test, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { configPath, programOutput, startDesktop, stopDesktop, windowOf } from "./desktop-program";
import { holdCombination } from "./hotkey-holder";

// The hotkey-conflict window of the real program under Wine: another program holds Ctrl+1 (the
// screenshot hotkey) before ours starts. The page speaks Chinese, the language of a first start:
// "不再提示" is "Don't show again", "稍后" "Later" and "立即重设" "Reset Now".

const conflictLine = "快捷键注册失败 hotkey_screenshot";

/** Starts a program that registers Ctrl+1 for itself (for up to a minute, or until Wine stops). */
async function holdCtrl1(): Promise<void> {
  await holdCombination(2, 49, "tamberlo-e2e-holder-ready", "tamberlo-e2e-holder-quit");
}

async function startWithConflict(config: Record<string, unknown>): Promise<void> {
  await holdCtrl1();
  await startDesktop(config);
  expect(programOutput()).toContain(conflictLine);
}

async function openConflictPage(page: Page): Promise<void> {
  await expect.poll(async () => Boolean(await windowOf("hotkey_conflict")), { timeout: 30_000 }).toBe(true);
  await page.goto((await windowOf("hotkey_conflict"))!.url);
  await expect(page.getByRole("button", { name: "立即重设" })).toBeVisible();
}

function storedConflictRecord(): unknown {
  const stored = (JSON.parse(readFileSync(configPath, "utf8")) as Record<string, unknown>).hotkey_conflict;
  return typeof stored === "string" ? JSON.parse(stored) : stored;
}

test.afterEach(() => stopDesktop());

test("a held combination opens the conflict window; Don't show again with Later keeps the next such start quiet", async ({ page }) => {
  test.setTimeout(360_000);
  await startWithConflict({ hotkey_conflict: undefined });
  await openConflictPage(page);
  await page.getByRole("checkbox", { name: "不再提示" }).check();
  await expect.poll(storedConflictRecord, { timeout: 10_000 }).toEqual({ ignore: true });
  await page.getByRole("button", { name: "稍后" }).click();
  await expect.poll(async () => Boolean(await windowOf("hotkey_conflict")), { timeout: 15_000 }).toBe(false);
  const stored = (JSON.parse(readFileSync(configPath, "utf8")) as Record<string, unknown>).hotkey_conflict;
  stopDesktop();

  // The next start with the combination still held and the record as the page wrote it.
  await startWithConflict({ hotkey_conflict: stored });
  // The window would have been made during start-up, before the start-up line startDesktop waits for.
  expect(await windowOf("hotkey_conflict")).toBeUndefined();
});

test("Reset Now opens the settings window on the hotkey page and closes the conflict window", async ({ page }) => {
  test.setTimeout(240_000);
  await startWithConflict({ hotkey_conflict: undefined });
  await openConflictPage(page);
  await page.getByRole("button", { name: "立即重设" }).click();
  await expect.poll(async () => Boolean(await windowOf("hotkey_conflict")), { timeout: 15_000 }).toBe(false);
  await expect.poll(async () => Boolean(await windowOf("settings")), { timeout: 30_000 }).toBe(true);
  await page.goto((await windowOf("settings"))!.url);
  await expect(page).toHaveURL(/\/settings\/hotkey/);
});
