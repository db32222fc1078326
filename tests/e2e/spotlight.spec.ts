import { expect, test } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { configPath, openSettingsWindow, pageInvoker, root, startDesktop, stopDesktop } from "./desktop-program";

// The spotlight of tamberlo-desktop.exe under Wine, driven through the development host and the X
// display: its window over the monitor, Escape, the double middle click and the close request.
// ImageMagick grabs each step into build/e2e/spotlight for a look; Xvfb has no compositor, so
// Wine's per-pixel alpha is not blended there and the pixels are not asserted (the drawers are
// checked against the reference rasteriser on Wine).

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const shots = join(root, "build/e2e/spotlight");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;

function x(tool: string, args: string[]): string {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
}

/** The screen as ImageMagick grabs it. */
function shot(name: string): string {
  mkdirSync(shots, { recursive: true });
  const file = join(shots, `${name}.png`);
  x("import", ["-window", "root", file]);
  return file;
}

// The spotlight's record in config.json (stored as JSON text or as an object).
const storedSize = (): unknown => {
  if (!existsSync(configPath)) return undefined;
  const text = JSON.parse(readFileSync(configPath, "utf8")).spotlight;
  return (typeof text === "string" ? JSON.parse(text) : text)?.size;
};

const moveTo = (px: number, py: number) => x("xdotool", ["mousemove", String(px), String(py)]);
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
// Under Wine on Xvfb a monitor-sized frame takes about a second and an opening two to three; the
// spotlight reads Escape when it ticks, so the key is held across a tick.
const FRAME = 2500;
const escape = async () => {
  x("xdotool", ["keydown", "Escape"]);
  await wait(FRAME);
  x("xdotool", ["keyup", "Escape"]);
  await wait(FRAME);
};

let invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>;

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(180_000);
  await startDesktop();
  invoke = await pageInvoker(await browser.newPage(), await openSettingsWindow());
  before = monitorWindows();
});

test.afterAll(stopDesktop);

// The X windows of the monitor's size at the origin. Wine's own desktop window is one of them
// from the session's start; the spotlight is the one that comes on top of those.
const monitorWindows = () =>
  x("xwininfo", ["-root", "-tree"])
    .split("\n")
    .filter((line) => /\b1920x1080\+0\+0\b/.test(line))
    .map((line) => line.trim().split(/\s+/)[0]);
let before: string[] = [];
const spotlightMapped = () => monitorWindows().some((id) => !before.includes(id));

test("open_spotlight_window covers the monitor, follows the pointer, Alt+wheel grows it into config.json, and Escape removes it", async () => {
  moveTo(600, 500);
  expect(spotlightMapped()).toBe(false);
  expect((await invoke("open_spotlight_window", {})).ok).toBe(true);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(true);
  shot("opened");
  moveTo(1200, 400);
  await wait(FRAME);
  shot("moved");
  expect((await invoke("set_spotlight_shape", { shape: "rectangle" })).ok).toBe(true);
  moveTo(900, 500);
  await wait(FRAME);
  shot("rectangle");
  expect((await invoke("set_spotlight_shape", { shape: "circle" })).ok).toBe(true);
  // The wheel alone leaves the size; with Alt held (read from the keyboard, as the click-through
  // window never has the focus) one notch grows it from 200 to 224 and config.json keeps that.
  const sizeBefore = storedSize();
  x("xdotool", ["click", "4"]);
  await wait(FRAME);
  expect(storedSize()).toBe(sizeBefore);
  x("xdotool", ["keydown", "alt", "click", "4", "keyup", "alt"]);
  await expect.poll(storedSize, { timeout: 15_000 }).toBe(224);
  await wait(FRAME);
  shot("alt-wheel");
  await escape();
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(false);
  expect((await invoke("close_spotlight_if_open")).value).toBe(false);
});

test("close_spotlight_if_open answers true while one is open, then false once it has gone", async () => {
  expect((await invoke("close_spotlight_if_open")).value).toBe(false);
  expect((await invoke("open_spotlight_window", { returnFocusToSettings: false })).ok).toBe(true);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(true);
  expect((await invoke("close_spotlight_if_open")).value).toBe(true);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(false);
  expect((await invoke("close_spotlight_if_open")).value).toBe(false);
});

test("a double middle click toggles the spotlight", async () => {
  moveTo(700, 600);
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(true);
  shot("middle-open");
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(false);
});

test("with middleButtonInvoke false at start a double middle click does nothing until it is switched on", async ({ browser }) => {
  test.setTimeout(240_000);
  stopDesktop();
  await startDesktop({
    spotlight: JSON.stringify({ size: 200, opacity: 50, middleButtonInvoke: false, wheelShortcuts: true, shape: "circle" }),
  });
  before = monitorWindows();
  moveTo(700, 600);
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await wait(3 * FRAME);
  expect(spotlightMapped()).toBe(false);
  // The same double click once the setting is on: the hook was there all along.
  invoke = await pageInvoker(await browser.newPage(), await openSettingsWindow());
  expect((await invoke("set_spotlight_middle_button_invoke", { enabled: true })).ok).toBe(true);
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(true);
  expect((await invoke("close_spotlight_if_open")).value).toBe(true);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(false);
});
