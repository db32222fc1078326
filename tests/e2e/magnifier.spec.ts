import { expect, test, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  configPath,
  openSettingsWindow,
  pageInvoker,
  programOutput,
  recordEvents,
  recordedFrames,
  root,
  startDesktop,
  stopDesktop,
  type Window,
} from "./desktop-program";

// The magnifier of tamberlo-desktop.exe under Wine, driven through the development host and the X
// display, and the spotlight and magnifier settings pages against the real program. The lens's
// pixels are checked against the reference rasteriser in the Windows tests; here ImageMagick grabs
// each step into build/e2e/magnifier for a look.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const shots = join(root, "build/e2e/magnifier");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
const x = (tool: string, args: string[]) =>
  execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
const shot = (name: string) => {
  mkdirSync(shots, { recursive: true });
  x("import", ["-window", "root", join(shots, `${name}.png`)]);
};
const moveTo = (px: number, py: number) => x("xdotool", ["mousemove", String(px), String(py)]);
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
// A monitor-sized lens frame takes two to four seconds in the program under Wine on Xvfb; zooming
// in or out is ten of them.
const FRAME = 2500;
const ZOOM = 120_000;

const monitorWindows = () =>
  x("xwininfo", ["-root", "-tree"])
    .split("\n")
    .filter((line) => /\b1920x1080\+0\+0\b/.test(line))
    .map((line) => line.trim().split(/\s+/)[0]);
let before: string[] = [];
const newMonitorWindow = () => monitorWindows().some((id) => !before.includes(id));
// Open from the program's line for a shown lens until its teardown's line: Wine may keep an X
// window of a destroyed layered window mapped a while, so the X tree says only that one came.
const count = (text: string) => programOutput().split(text).length - 1;
const lensMapped = () => count("magnifier opened on the monitor") > count("[tamberlo_desktop_lib::window::magnifier] drop app");
const record = (key: string) => {
  const text = JSON.parse(readFileSync(configPath, "utf8"))[key];
  return typeof text === "string" ? JSON.parse(text) : text;
};

let invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>;
let listener: Page;
let settings: Window;

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(180_000);
  await startDesktop();
  settings = await openSettingsWindow();
  listener = await browser.newPage();
  invoke = await pageInvoker(listener, settings);
  await recordEvents(listener, new URL(settings.url).searchParams.get("devhost_token")!);
  before = monitorWindows();
});

test.afterAll(() => {
  // The program's own lines, for a look when a step failed.
  mkdirSync(shots, { recursive: true });
  writeFileSync(join(shots, "program.log"), programOutput());
  stopDesktop();
});

const states = async () => (await recordedFrames(listener, "magnifier-state-changed")).map((f) => f.payload);

test("open_magnifier_window shows the lens, the wheel and Alt+wheel act, a right click closes it after the zoom-out", async () => {
  test.setTimeout(420_000);
  moveTo(800, 500);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  expect(newMonitorWindow()).toBe(true);
  await expect.poll(states, { timeout: 10_000 }).toEqual([true]);
  await wait(30_000);
  shot("opened");
  moveTo(900, 560);
  await wait(FRAME);
  shot("moved");
  x("xdotool", ["click", "4"]);
  await wait(FRAME);
  shot("wheel");
  x("xdotool", ["keydown", "alt", "click", "4", "keyup", "alt"]);
  await expect.poll(() => record("magnifier")?.size, { timeout: 15_000 }).toBe(174);
  shot("alt-wheel");
  x("xdotool", ["click", "3"]);
  await expect.poll(lensMapped, { timeout: ZOOM }).toBe(false);
  await expect.poll(states, { timeout: 10_000 }).toEqual([true, false]);
  expect(programOutput()).toContain("drop app");
});

test("a second open_magnifier_window closes it at once, and close_magnifier_window closes it too", async () => {
  test.setTimeout(180_000);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 5_000 }).toBe(false);
  await wait(FRAME);
  expect(lensMapped()).toBe(false);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  expect((await invoke("close_magnifier_window")).value).toBe(null);
  await expect.poll(lensMapped, { timeout: 5_000 }).toBe(false);
});

test("Escape and a double click each close it", async () => {
  test.setTimeout(420_000);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  x("xdotool", ["keydown", "Escape"]);
  await wait(FRAME);
  x("xdotool", ["keyup", "Escape"]);
  await expect.poll(lensMapped, { timeout: ZOOM }).toBe(false);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  x("xdotool", ["mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"]);
  await expect.poll(lensMapped, { timeout: ZOOM }).toBe(false);
});

test("the settings pages: the spotlight's size reaches config.json after each answer, a stored middle button off turns the hook off, the magnifier's zoom is used at its next opening", async ({ browser }) => {
  test.setTimeout(420_000);
  const page = await browser.newPage();
  const url = new URL(settings.url);
  url.pathname = "/settings/features/spotlight";
  await page.goto(url.toString());
  const slider = page.getByRole("slider").first();
  await expect(slider).toBeVisible({ timeout: 30_000 });
  await slider.focus();
  const start = Number(await slider.inputValue());
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await expect.poll(() => record("spotlight")?.size, { timeout: 15_000 }).toBe(start + 2);

  // The middle-button switch off: the stored record turns the hook off when the page opens.
  await page.getByRole("switch").first().click();
  await expect.poll(() => record("spotlight")?.middleButtonInvoke, { timeout: 15_000 }).toBe(false);
  await page.reload();
  await expect(page.getByRole("switch").first()).not.toBeChecked({ timeout: 30_000 });
  const spotlights = count("spotlight opened on the monitor");
  moveTo(700, 600);
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await wait(FRAME * 2);
  expect(count("spotlight opened on the monitor")).toBe(spotlights);
  await page.getByRole("switch").first().click();
  await expect.poll(() => record("spotlight")?.middleButtonInvoke, { timeout: 15_000 }).toBe(true);

  url.pathname = "/settings/features/magnifier";
  await page.goto(url.toString());
  const zoom = page.getByRole("slider").nth(1);
  await expect(zoom).toBeVisible({ timeout: 30_000 });
  await zoom.focus();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await expect.poll(() => record("magnifier")?.scale, { timeout: 15_000 }).toBe(2.5);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  await expect.poll(() => /magnifier config \{[^}]*"scale":2\.5/.test(programOutput()), { timeout: 10_000 }).toBe(true);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 5_000 }).toBe(false);
});
