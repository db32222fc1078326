import { expect, test, type Page } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { lensOnRow, readPicture, stripeBitmap, stripes } from "./lens-picture";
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
// pixels are checked against the reference rasteriser in the Windows tests; here grabs of the
// screen (into build/e2e/magnifier) show it over stripes on the root window.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const shots = join(root, "build/e2e/magnifier");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;
const x = (tool: string, args: string[]) =>
  execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
const shot = (name: string) => {
  mkdirSync(shots, { recursive: true });
  const file = join(shots, `${name}.png`);
  x("import", ["-window", "root", file]);
  return file;
};
// The stripes' half period on the root window, in pixels.
const HALF = 4;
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
// The X window under the pointer is a monitor-sized one that was not there in `earlier`.
const underPointerIsNewMonitorWindow = (earlier: string[]) => {
  const under = /WINDOW=(\d+)/.exec(x("xdotool", ["getmouselocation", "--shell"]))?.[1];
  return monitorWindows().some((id) => !earlier.includes(id) && Number(id) === Number(under));
};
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

// The lens over vertical stripes on the root window, read on a row 30 pixels above the pointer
// (clear of the pointer's own picture): the stripes around the pointer shown `zoom` times wider,
// across the circle's chord there, and the screen beside it as it was. A grab every so often until
// that holds (a frame takes seconds under Wine), then the last grab's answer as seen.
async function expectLens(name: string, cx: number, cy: number, zoom: number, radius: number) {
  const y = cy - 30;
  const chord = Math.sqrt(radius * radius - 30 * 30);
  let seen: unknown = null;
  await expect
    .poll(
      () => {
        const picture = readPicture(shot(name));
        const lens = lensOnRow(picture, y, cx, HALF, radius + 60);
        // Beside the lens, short of the program's windows from x = 480: the stripes unscaled.
        const beside = stripes(picture, y, cx + radius + 12, Math.min(cx + radius + 70, 470)).halfPeriod;
        seen = { lens, beside };
        if (!lens) return `no lens: ${JSON.stringify(seen)}`;
        const ok =
          Math.abs(lens.halfPeriod - HALF * zoom) <= 0.3 &&
          Math.abs((lens.left + lens.right) / 2 - cx) <= HALF * zoom &&
          Math.abs((lens.right - lens.left) / 2 - chord) <= HALF * zoom &&
          beside !== null && Math.abs(beside - HALF) <= 0.3;
        return ok ? "ok" : JSON.stringify(seen);
      },
      { message: `the lens in ${name}`, timeout: ZOOM, intervals: [1000, 2000, 3000] },
    )
    .toBe("ok");
  return seen;
}

test("open_magnifier_window shows the stripes under the pointer enlarged twice, follows the pointer, the wheel sets the factor shown, Alt+wheel the lens's size, and a right click closes it after the zoom-out", async () => {
  test.setTimeout(600_000);
  // Stripes under everything, clear of the program's own windows on the left of the monitor.
  mkdirSync(shots, { recursive: true });
  const bitmap = join(shots, "stripes.xbm");
  writeFileSync(bitmap, stripeBitmap(HALF));
  x("xsetroot", ["-bitmap", bitmap, "-fg", "red", "-bg", "blue"]);
  moveTo(240, 400);
  const bare = readPicture(shot("bare"));
  expect(stripes(bare, 370, 100, 460).halfPeriod).toBeCloseTo(HALF, 1);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  expect(newMonitorWindow()).toBe(true);
  await expect.poll(states, { timeout: 10_000 }).toEqual([true]);
  // The stored zoom is 2 and the lens's radius 150.
  await expectLens("opened", 240, 400, 2, 150);
  // Moved: the lens goes with the pointer (the window's timer stops at rest: the move wakes it),
  // and where it was the screen shows as it was.
  moveTo(240, 640);
  await expectLens("moved", 240, 640, 2, 150);
  expect(lensOnRow(readPicture(shot("moved-old-place")), 370, 240, HALF)).toBeNull();
  // Five notches of the wheel: 0.1 each, from 2 to 2.5.
  x("xdotool", ["click", "--repeat", "5", "--delay", "100", "4"]);
  await expectLens("wheel", 240, 640, 2.5, 150);
  // Alt+wheel grows the lens by 24 and config.json keeps the size; the factor stays.
  x("xdotool", ["keydown", "alt", "click", "4", "keyup", "alt"]);
  await expect.poll(() => record("magnifier")?.size, { timeout: 15_000 }).toBe(174);
  await expectLens("alt-wheel", 240, 640, 2.5, 174);
  x("xdotool", ["click", "3"]);
  await expect.poll(lensMapped, { timeout: ZOOM }).toBe(false);
  await expect.poll(states, { timeout: 10_000 }).toEqual([true, false]);
  expect(programOutput()).toContain("drop app");
  x("xsetroot", ["-def"]);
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
  // Over the program's windows: Wine hears no key while the pointer is over the bare root window.
  moveTo(800, 500);
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  // The lens reads Escape when it ticks: the key is held until the lens has gone.
  x("xdotool", ["keydown", "Escape"]);
  try {
    await expect.poll(lensMapped, { timeout: ZOOM }).toBe(false);
  } finally {
    x("xdotool", ["keyup", "Escape"]);
  }
  // Wine may keep the closed lens's X window mapped a while after the program's teardown, and
  // maps the new one some time after the program logs it: clicks go to whichever X window is
  // under the pointer, so they wait until that is the new lens.
  const earlier = monitorWindows();
  expect((await invoke("open_magnifier_window")).ok).toBe(true);
  await expect.poll(lensMapped, { timeout: 30_000 }).toBe(true);
  await expect.poll(() => underPointerIsNewMonitorWindow(earlier), { timeout: 30_000 }).toBe(true);
  x("xdotool", ["mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"]);
  await expect.poll(lensMapped, { timeout: ZOOM }).toBe(false);
});

test("the settings pages: the spotlight's size reaches config.json after each answer, a stored middle button off turns the hook off, the magnifier's zoom is used at its next opening", async ({ browser }) => {
  test.setTimeout(420_000);
  const page = await browser.newPage();
  const url = new URL(settings.url);
  url.pathname = "/settings/features/spotlight";
  await page.goto(url.toString());
  // The sliders take changes once the page has read the stored record.
  const slider = page.getByRole("slider").first();
  await expect(slider).toBeEnabled({ timeout: 30_000 });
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
  await expect(zoom).toBeEnabled({ timeout: 30_000 });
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
