import { expect, test } from "@playwright/test";
import { randomBytes } from "node:crypto";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { userInfo } from "node:os";
import { join } from "node:path";
import { appData, env, openSettingsWindow, pageInvoker, programOutput, root, startDesktop, stopDesktop } from "./desktop-program";

// Folders a page can name or fill, in tamberlo-desktop.exe under Wine: a screenshot folder a page
// writes into screenshot.json that lies in the Windows folder gives the Desktop (and the toast),
// and the temporaries that killed slide writes leave beside a slide are gone once its folder is
// first looked into.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const prefix = process.env.WINEPREFIX ?? join(wineDir, "prefix");
const desktop = join(prefix, "drive_c/users", userInfo().username, "Desktop");
const system32 = join(prefix, "drive_c/windows/system32");
const work = join(root, "build/e2e/page-written-folders");
const product = "Tamberlo\u9f20\u6807\u52a9\u624b_";
const screenshotStore = join(appData, "screenshot.json");

// A document of its own: the prefix is shared with the other Wine tests.
const documentId = randomBytes(16).toString("hex");
const slideFolder = join(appData, "powerpoint-annotations", "v1", documentId, "generation-0");

const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
const magick = (args: string[]) => {
  const run = spawnSync(args[0]!, args.slice(1), { env: { ...env, DISPLAY: display() }, encoding: "utf8", timeout: 60_000 });
  expect(run.status, `${run.stdout}${run.stderr}`).toBe(0);
  return run.stdout.trim();
};
const pixel = (file: string, x: number, y: number) =>
  magick(["convert", file, "-alpha", "off", "-format", `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, "info:"]);
const shots = (folder: string) => (existsSync(folder) ? readdirSync(folder).filter((n) => n.startsWith(product) && n.endsWith(".png")) : []);

let backdrop: ChildProcess | undefined;
let previousStore: string | undefined;

test.beforeAll(async () => {
  test.setTimeout(180_000);
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  previousStore = existsSync(screenshotStore) ? readFileSync(screenshotStore, "utf8") : undefined;
  rmSync(screenshotStore, { force: true });
  // A slide and 50 temporaries of earlier processes' killed writes beside it, before the program
  // has looked into the folder.
  mkdirSync(slideFolder, { recursive: true });
  writeFileSync(join(slideFolder, "3.json"), JSON.stringify({ version: 1, snapshot: { store: {} } }));
  for (let n = 0; n < 50; ++n) writeFileSync(join(slideFolder, `.${90_000 + n}-1765900000000000000-${n}.tmp`), "{\"half");
  await startDesktop();
});

test.afterAll(() => {
  backdrop?.kill();
  stopDesktop();
  rmSync(join(appData, "powerpoint-annotations", "v1", documentId), { recursive: true, force: true });
  if (previousStore === undefined) rmSync(screenshotStore, { force: true });
  else writeFileSync(screenshotStore, previousStore);
});

test("a screenshot folder in the Windows folder written by a page saves on the Desktop with the toast", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  const rid = (await invoke("plugin:store|load", { path: "screenshot.json" })).value;
  expect(await invoke("plugin:store|set", { rid, key: "saveDirectory", value: "C:\\windows\\system32" })).toMatchObject({ ok: true });
  expect(await invoke("plugin:store|save", { rid })).toMatchObject({ ok: true });
  expect(await invoke("screenshot_directory")).toMatchObject({ ok: true, value: "C:\\windows\\system32" });

  // A light area in the middle of the monitor, where the dark toast shows.
  const light = join(work, "light.png");
  magick(["convert", "-size", "400x200", "xc:gray80", light]);
  backdrop = spawn("display", ["-geometry", "+760+440", light], { env: { ...env, DISPLAY: display() }, stdio: "ignore" });
  const before = join(work, "before.png");
  await expect
    .poll(() => {
      magick(["import", "-window", "root", before]);
      return pixel(before, 960, 540);
    }, { timeout: 20_000 })
    .toBe("204,204,204");

  const onDesktop = new Set(shots(desktop));
  const inSystem = shots(system32).length;
  expect(await invoke("screenshot_save")).toMatchObject({ ok: true, value: null });

  const added = shots(desktop).filter((n) => !onDesktop.has(n));
  expect(added).toHaveLength(1);
  expect(shots(system32)).toHaveLength(inSystem);
  // The log writes a backslash doubled.
  const logged = (path: string) => path.replace(/\\/g, "\\\\{1,2}").replace(/[.]/g, "\\.");
  expect(programOutput()).toMatch(new RegExp(`screenshot folder ${logged("C:\\windows\\system32")} lies in ${logged("C:\\windows")}; saving to the Desktop`, "i"));
  expect(programOutput()).toMatch(new RegExp(`saved screenshot: ${logged(`C:\\users\\${userInfo().username}\\Desktop\\${added[0]}`)}`));
  // The toast: the dark box in the middle of the monitor over the light area, once it has shown.
  const toast = join(work, "toast.png");
  await expect
    .poll(() => {
      magick(["import", "-window", "root", toast]);
      return Math.max(...pixel(toast, 960, 540).split(",").map(Number));
    }, { message: "the toast over the light area", timeout: 20_000 })
    .toBeLessThan(90);
  rmSync(join(desktop, added[0]!), { force: true });
});

test("50 stale temporaries beside a slide are gone once its folder is first looked into", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  const temporaries = () => readdirSync(slideFolder).filter((n) => n.endsWith(".tmp"));
  expect(temporaries()).toHaveLength(50);
  expect(await invoke("powerpoint_list_annotations", { documentId })).toMatchObject({ ok: true, value: [3] });
  expect(temporaries()).toEqual([]);
  expect(readdirSync(slideFolder)).toEqual(["3.json"]);
});
