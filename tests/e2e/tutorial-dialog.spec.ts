import { expect, test, type Page } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { appData, callerOf, configPath, openSettingsWindow, root, setAside, startDesktop, stopDesktop, whenCursorConnected } from "./desktop-program";
import { grabScreen, grabStillScreen, movePointer, skinAtPointer } from "./screen";

// The tutorial dialog in the real program's settings window under Wine: a start without the
// stored dismissal opens it on its first step, a skin chosen there is drawn at the pointer and
// kept in cursor.json, and skipping it is stored so that the next start shows none.

const art = join(root, "build/windows/artwork");
const shots = join(root, "build/e2e/tutorial-dialog");
const cursorJson = join(appData, "cursor.json");
const POINTER = { x: 800, y: 450 };
const dialog = (page: Page) => page.getByRole("dialog", { name: "新手引导" });
const stored = (file: string) => JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;

let putBackCursor = () => {};

test.beforeAll(() => {
  mkdirSync(shots, { recursive: true });
  putBackCursor = setAside(cursorJson);
});

test.afterAll(() => {
  stopDesktop();
  putBackCursor();
});

test("without the stored dismissal the settings window opens the tutorial; the second skin is drawn at the pointer and stored; skipping is stored and the next start shows none", async ({ page }) => {
  test.setTimeout(420_000);
  await startDesktop({ "onboarding.dismissed.v1": undefined });
  const window = await openSettingsWindow();
  // The overlay program connects a moment after start-up; the tutorial's skin needs it. Asked
  // from here, not from a second tab of the page: that tab's tutorial would begin a session of
  // its own, which could come after the one of the dialog under test and replace it.
  const probe = callerOf(window);
  expect(await whenCursorConnected(page, () => probe("set_skin_size", { size: 167 }))).toMatchObject({ ok: true });

  movePointer(POINTER.x, POINTER.y);
  const empty = await grabStillScreen(join(shots, "empty.png"));
  await page.goto(window.url);
  await expect(dialog(page)).toBeVisible({ timeout: 30_000 });
  await expect(page.getByTestId("tutorial-progress")).toHaveAttribute("aria-label", "第 1 步，共 7 步");

  await dialog(page).getByRole("button", { name: "手", exact: true }).click();
  await expect(dialog(page).getByRole("button", { name: "手", exact: true })).toHaveAttribute("aria-pressed", "true", { timeout: 30_000 });
  await expect(dialog(page).getByRole("alert")).toHaveCount(0);
  await expect.poll(() => (stored(cursorJson).skin as { normal?: string } | undefined)?.normal ?? "", { timeout: 15_000 }).toMatch(/shou\.webp$/);
  expect(stored(cursorJson).skin).toMatchObject({ encrypted: true });
  // The page's tab is not on the Wine display: the pointer is there, over the desktop.
  movePointer(POINTER.x, POINTER.y);
  const skin = { image: join(art, "skins", "shou.webp"), hotspotX: 248, hotspotY: 208, size: 167, pointer: POINTER };
  await expect.poll(() => skinAtPointer(empty, grabScreen(join(shots, "chosen.png")), skin), { timeout: 60_000 }).toBe("at the pointer");

  await page.getByRole("button", { name: "跳过教程" }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect.poll(() => stored(configPath)["onboarding.dismissed.v1"], { timeout: 15_000 }).toBe(true);
  const left = stored(configPath);
  stopDesktop();

  // The next start with config.json as the dialog left it.
  await startDesktop(left);
  const again = await openSettingsWindow();
  await page.goto(again.url);
  await expect(page.getByTestId("settings-content")).toBeVisible({ timeout: 30_000 });
  await page.waitForTimeout(3000);
  await expect(dialog(page)).toHaveCount(0);
});
