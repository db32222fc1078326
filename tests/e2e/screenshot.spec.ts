import { expect, test } from "@playwright/test";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { appData, env, openSettingsWindow, overlayLog, pageInvoker, root, startDesktop, stopDesktop } from "./desktop-program";
import { clearPixel, painted } from "./paint-through";

// Screenshots of the real program under Wine: the saved PNG against an ImageMagick grab of the
// same display, the toast on the screen, a deleted folder, and the overlay program's protection.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const prefix = process.env.WINEPREFIX ?? join(wineDir, "prefix");
const shots = join(prefix, "drive_c/tamberlo-shots");
const shotsOnWindows = "C:\\tamberlo-shots";
const storePath = join(appData, "screenshot.json");
const work = join(root, "build/e2e/screenshot");
const product = "Tamberlo\u9f20\u6807\u52a9\u624b_";

let quadrants: ChildProcess | undefined;
let backdrop: ChildProcess | undefined;

function display(): string {
  const file = join(wineDir, "xvfb.display");
  return process.env.DISPLAY ?? `:${readFileSync(file, "utf8").trim()}`;
}

function magick(args: string[]): { status: number | null; out: string } {
  const run = spawnSync(args[0], args.slice(1), { env: { ...env, DISPLAY: display() }, encoding: "utf8", timeout: 60_000 });
  return { status: run.status, out: `${run.stdout}${run.stderr}` };
}

/** The display as ImageMagick sees it. */
function grab(file: string): void {
  expect(magick(["import", "-window", "root", file]).status).toBe(0);
}

/** One pixel's "r,g,b" text. */
function pixel(file: string, x: number, y: number): string {
  const { out } = magick(["convert", file, "-alpha", "off", "-format", `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, "info:"]);
  return out.trim();
}

/** Grabs the display into `file` until two grabs in a row are the same picture: nothing on it
 * is still being drawn. */
async function grabAtRest(file: string): Promise<void> {
  const previous = `${file}.previous.png`;
  grab(previous);
  await expect
    .poll(() => {
      grab(file);
      const same = magick(["compare", "-metric", "AE", "-alpha", "off", file, previous, "null:"]).out.trim() === "0";
      if (!same) copyFileSync(file, previous);
      return same;
    }, { message: "the display at rest", timeout: 60_000 })
    .toBe(true);
}

/** Whether the screenshot toast's window is mapped on the display. */
function toastMapped(): boolean {
  return spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Screenshot saved$"], { env: { ...env, DISPLAY: display() } }).status === 0;
}

/** `pixel` of a fresh grab of the display. */
function pixelNow(x: number, y: number): string {
  const file = join(work, "now.png");
  grab(file);
  return pixel(file, x, y);
}

function pngs(): string[] {
  return existsSync(shots) ? readdirSync(shots).filter((n) => n.endsWith(".png")).sort() : [];
}

test.beforeAll(async () => {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  rmSync(shots, { recursive: true, force: true });
  mkdirSync(shots, { recursive: true });
  mkdirSync(appData, { recursive: true });
  writeFileSync(storePath, JSON.stringify({ saveDirectory: shotsOnWindows }));
  await startDesktop();
  // Four coloured quadrants in the top left corner of the display.
  const picture = join(work, "quadrants.png");
  expect(
    magick(["convert", "-size", "200x200", "xc:red", "(", "-size", "200x200", "xc:lime", ")", "+append", "(", "-size",
      "200x200", "xc:blue", "-size", "200x200", "xc:yellow", "+append", ")", "-append", picture]).status,
  ).toBe(0);
  quadrants = spawn("display", ["-geometry", "+0+0", picture], { env: { ...env, DISPLAY: display() }, stdio: "ignore" });
  await expect.poll(() => `${pixelNow(50, 50)} ${pixelNow(350, 350)}`, { timeout: 60_000 }).toBe("255,0,0 255,255,0");
});

test.afterAll(() => {
  quadrants?.kill();
  backdrop?.kill();
  stopDesktop();
  rmSync(storePath, { force: true });
});

test("a screenshot holds the display's pixels, shows the toast for a second and protects the cursor", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  // A light area in the middle, over the settings window, where the dark toast shows.
  const lightPicture = join(work, "light.png");
  expect(magick(["convert", "-size", "400x200", "xc:gray80", lightPicture]).status).toBe(0);
  backdrop = spawn("display", ["-geometry", "+760+440", lightPicture], { env: { ...env, DISPLAY: display() }, stdio: "ignore" });
  await expect.poll(() => pixelNow(960, 540), { timeout: 60_000 }).toBe("204,204,204");
  const before = join(work, "before.png");
  await grabAtRest(before);
  const protections = (overlayLog().match(/SetContentProtected: (true|false)/g) ?? []).length;

  expect(await invoke("screenshot_save")).toMatchObject({ ok: true, value: null });
  // The main loop shows the toast a moment after the save has answered, for a second: the grab
  // kept is one made while its window was mapped, before and after it.
  const toastShown = join(work, "toast.png");
  const grabbedWhileShown = () => toastMapped() && (grab(toastShown), toastMapped());
  await expect.poll(grabbedWhileShown, { message: "a grab while the toast's window is mapped", timeout: 30_000, intervals: [50] }).toBe(true);
  const dark = (x: number, y: number) => Math.max(...pixel(toastShown, x, y).split(",").map(Number));

  const files = pngs();
  expect(files).toHaveLength(1);
  expect(files[0]).toMatch(new RegExp(`^${product}\\d{14}_\\d{3}\\.png$`));
  const saved = join(shots, files[0]);
  const differing = magick(["compare", "-metric", "AE", "-alpha", "off", saved, before, "null:"]);
  expect(differing.out.trim()).toBe("0");
  expect(pixel(saved, 50, 50)).toBe("255,0,0");
  expect(pixel(saved, 350, 350)).toBe("255,255,0");

  // The dark box centred on the 1920 x 1080 monitor (172 x 44 at scale 1, from 874,518), over
  // the light area: dark inside and along its straight edges, the light area beside it and at
  // its rounded corners' outermost pixels; gone after its second.
  const light = pixel(before, 960, 540);
  expect(light).toBe("204,204,204");
  for (const [x, y] of [[960, 520], [875, 540], [1045, 540], [960, 561]]) expect(dark(x, y), `toast at ${x},${y}`).toBeLessThan(90);
  for (const [x, y] of [[874, 518], [1045, 518], [874, 561], [1045, 561], [870, 540], [1050, 540], [960, 514], [960, 566]])
    expect(pixel(toastShown, x, y), `beside the toast at ${x},${y}`).toBe(light);
  // Gone after its second.
  await expect.poll(() => pixelNow(960, 540), { timeout: 30_000 }).toBe(light);

  // The overlay program switched protection on and then off for the save.
  await expect.poll(() => (overlayLog().match(/SetContentProtected: (true|false)/g) ?? []).slice(protections), { timeout: 15_000 })
    .toEqual(["SetContentProtected: true", "SetContentProtected: false"]);
});

test("a deleted folder rejects the save with the file system's text and leaves no file", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  rmSync(shots, { recursive: true, force: true });
  const answer = await invoke("screenshot_save");
  expect(answer.ok).toBe(false);
  expect(answer.error).toMatch(/\(os error 3\)$/);
  expect(existsSync(shots)).toBe(false);
  expect(await invoke("screenshot_directory")).toMatchObject({ ok: true, value: shotsOnWindows });
  // The saves that follow go to the folder again.
  mkdirSync(shots, { recursive: true });
});

test("the toolbar is absent from the saved pictures and back on the screen afterwards, also with two saves at once", async ({ page }) => {
  const invoke = await pageInvoker(page, await openSettingsWindow());
  // The toolbar window shows a solid magenta picture where it is (its page runs in no tab here).
  const place = await painted("toolbar", clearPixel());
  const fill = spawnSync("convert", ["-size", `${place.width}x${place.height}`, "xc:magenta", "png32:-"]);
  expect(fill.status, String(fill.stderr)).toBe(0);
  await painted("toolbar", fill.stdout);
  const cx = place.x + Math.floor(place.width / 2);
  const cy = place.y + Math.floor(place.height / 2);
  const magenta = "255,0,255";
  const onScreen = () => {
    const file = join(work, "toolbar-now.png");
    grab(file);
    return pixel(file, cx, cy);
  };
  await expect.poll(onScreen, { timeout: 15_000 }).toBe(magenta);

  const before = new Set(pngs());
  const answers = await Promise.all([invoke("screenshot_save"), invoke("screenshot_save")]);
  for (const answer of answers) expect(answer).toMatchObject({ ok: true, value: null });
  const saved = pngs().filter((name) => !before.has(name));
  expect(saved).toHaveLength(2);
  for (const name of saved) expect(pixel(join(shots, name), cx, cy), `toolbar in ${name}`).not.toBe(magenta);
  // The last capture out shows the toolbar again.
  await expect.poll(onScreen, { timeout: 15_000 }).toBe(magenta);
});
