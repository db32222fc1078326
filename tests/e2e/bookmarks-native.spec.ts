import { expect, test, type Page } from "@playwright/test";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  appData,
  appDataOnWindows,
  invokeFrom,
  openSettingsWindow,
  setAside,
  startDesktop,
  stopDesktop,
  windowOf,
  type Reply,
  type Window,
} from "./desktop-program";
import { markerProgram } from "./marker-program";

// Bookmarks of the toolbar, natively: what open_toolbar_bookmark opens (only what toolbar.json
// stores, only for the toolbar) and the icon commands, against tamberlo-desktop.exe under Wine.

let nextId = 9000;
const storePath = join(appData, "toolbar.json");
const stored = join(appData, "bookmark-marker.exe");
const unstored = join(appData, "other-marker.exe");
const storedOnWindows = `${appDataOnWindows}\\bookmark-marker.exe`;
const unstoredOnWindows = `${appDataOnWindows}\\other-marker.exe`;
let putBack: () => void = () => {};

async function pageOf(page: Page, window: Window) {
  await page.goto(window.url);
  const token = new URL(window.url).searchParams.get("devhost_token")!;
  return (cmd: string, payload: unknown = {}): Promise<Reply> => invokeFrom(page, token, ++nextId, cmd, payload);
}

test.beforeAll(async () => {
  test.setTimeout(180_000);
  mkdirSync(appData, { recursive: true });
  putBack = setAside(storePath);
  const program = markerProgram();
  writeFileSync(stored, program);
  writeFileSync(unstored, program);
  for (const f of [stored, unstored]) rmSync(`${f}.ran`, { force: true });
  const bookmark = (id: string, type: string, value: string) => ({ id, type, value, title: id, iconStyle: "auto" });
  writeFileSync(
    storePath,
    JSON.stringify({
      bookmarkSchemeConfig: {
        activeSchemeId: "scheme_default",
        schemes: [{ id: "scheme_default", name: "方案1", bookmarks: [bookmark("b1", "local", storedOnWindows)] }],
      },
    }),
  );
  await startDesktop();
});

test.afterAll(async () => {
  await stopDesktop();
  putBack();
  for (const f of [stored, unstored]) for (const g of [f, `${f}.ran`]) rmSync(g, { force: true });
});

test("the toolbar runs a stored local bookmark and refuses an unstored one; other windows open nothing", async ({ page, context }) => {
  const toolbarWindow = await windowOf("toolbar");
  expect(toolbarWindow, "the toolbar window is served by the development host").toBeTruthy();
  const toolbar = await pageOf(page, toolbarWindow!);
  const settings = await pageOf(await context.newPage(), await openSettingsWindow());

  expect(await settings("open_toolbar_bookmark", { target: storedOnWindows })).toMatchObject({
    ok: false,
    error: `failed to open target: ${storedOnWindows}`,
  });
  expect(await toolbar("open_toolbar_bookmark", { target: unstoredOnWindows })).toMatchObject({
    ok: false,
    error: `failed to open target: ${unstoredOnWindows}`,
  });
  expect(await toolbar("open_toolbar_bookmark", { target: storedOnWindows })).toMatchObject({ ok: true });
  await expect.poll(() => existsSync(`${stored}.ran`), { timeout: 20_000 }).toBe(true);
  expect(existsSync(`${unstored}.ran`)).toBe(false);
});

test("file icons come back as PNG data URLs and a network path is refused", async ({ page }) => {
  const toolbar = await pageOf(page, (await windowOf("toolbar"))!);
  const icon = await toolbar("get_local_file_icon", { path: storedOnWindows });
  expect(icon.ok).toBe(true);
  expect(String((icon as { value?: unknown }).value)).toMatch(/^data:image\/png;base64,/);
  expect(await toolbar("get_local_file_icon", { path: "C:\\no\\such\\file.qqq" })).toMatchObject({ ok: true, value: null });
  expect(await toolbar("get_local_file_icon", { path: "\\\\127.0.0.1\\share\\x.txt" })).toMatchObject({ ok: false });
});
