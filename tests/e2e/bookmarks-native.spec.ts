import { expect, test, type Page } from "@playwright/test";
import { existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  appData,
  appDataOnWindows,
  env,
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
// Programs the user picked lie outside the folders pages can write.
const programs = join(env.WINEPREFIX!, "drive_c/tamberlo-e2e-programs");
const stored = join(programs, "bookmark-marker.exe");
const unstored = join(programs, "other-marker.exe");
const storedOnWindows = "C:\\tamberlo-e2e-programs\\bookmark-marker.exe";
const unstoredOnWindows = "C:\\tamberlo-e2e-programs\\other-marker.exe";
let putBack: () => void = () => {};

async function pageOf(page: Page, window: Window) {
  await page.goto(window.url);
  const token = new URL(window.url).searchParams.get("devhost_token")!;
  return (cmd: string, payload: unknown = {}): Promise<Reply> => invokeFrom(page, token, ++nextId, cmd, payload);
}

test.beforeAll(async () => {
  test.setTimeout(180_000);
  mkdirSync(appData, { recursive: true });
  mkdirSync(programs, { recursive: true });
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
  rmSync(programs, { recursive: true, force: true });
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
  const opened = await toolbar("open_toolbar_bookmark", { target: storedOnWindows });
  expect(opened, JSON.stringify(opened)).toMatchObject({ ok: true });
  await expect.poll(() => existsSync(`${stored}.ran`), { timeout: 20_000 }).toBe(true);
  expect(existsSync(`${unstored}.ran`)).toBe(false);
});

test("a script the toolbar page writes and stores as its own bookmark is refused and never runs", async ({ page }) => {
  const toolbar = await pageOf(page, (await windowOf("toolbar"))!);
  const script = join(appData, "audit.bat");
  const scriptOnWindows = `${appDataOnWindows}\\audit.bat`;
  const mark = join(appData, "audit.bat.ran");
  rmSync(mark, { force: true });
  rmSync(`${stored}.ran`, { force: true });
  expect(
    await toolbar("plugin:fs|write_text_file", { path: scriptOnWindows, data: `echo ran > "${scriptOnWindows}.ran"\r\n` }),
  ).toMatchObject({ ok: true });
  const rid = (await toolbar("plugin:store|load", { path: "toolbar.json" })).value;
  const config = (await toolbar("plugin:store|get", { rid, key: "bookmarkSchemeConfig" })) as Reply & { value: [any, boolean] };
  const scheme = config.value[0];
  scheme.schemes[0].bookmarks.push({ id: "b2", type: "local", value: scriptOnWindows, title: "audit", iconStyle: "auto" });
  expect(await toolbar("plugin:store|set", { rid, key: "bookmarkSchemeConfig", value: scheme })).toMatchObject({ ok: true });
  expect(await toolbar("plugin:store|set", { rid, key: "bookmarks", value: [{ type: "local", value: scriptOnWindows }] })).toMatchObject({
    ok: true,
  });
  expect(await toolbar("plugin:store|save", { rid })).toMatchObject({ ok: true });

  expect(await toolbar("open_toolbar_bookmark", { target: scriptOnWindows })).toMatchObject({
    ok: false,
    error: `not allowed to open: ${scriptOnWindows}`,
  });
  // The user's own program still runs through the same road; once its mark is there, a script
  // started before it would have had its turn as well.
  const opened = await toolbar("open_toolbar_bookmark", { target: storedOnWindows });
  expect(opened, JSON.stringify(opened)).toMatchObject({ ok: true });
  await expect.poll(() => existsSync(`${stored}.ran`), { timeout: 20_000 }).toBe(true);
  expect(existsSync(mark)).toBe(false);
  rmSync(script, { force: true });
});

test("file icons come back as PNG data URLs, and a network or device path gets no icon", async ({ page }) => {
  const toolbar = await pageOf(page, (await windowOf("toolbar"))!);
  const icon = await toolbar("get_local_file_icon", { path: storedOnWindows });
  expect(icon.ok).toBe(true);
  expect(String((icon as { value?: unknown }).value)).toMatch(/^data:image\/png;base64,/);
  expect(await toolbar("get_local_file_icon", { path: "C:\\no\\such\\file.qqq" })).toMatchObject({ ok: true, value: null });
  for (const path of ["\\\\127.0.0.1\\share\\x.txt", "\\\\?\\UNC\\127.0.0.1\\share\\x.txt", "\\\\.\\C:\\x.txt"])
    expect(await toolbar("get_local_file_icon", { path })).toMatchObject({ ok: true, value: null });
});
