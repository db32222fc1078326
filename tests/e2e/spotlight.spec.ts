import { expect, test } from "@playwright/test";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { configPath, openSettingsWindow, pageInvoker, root, startDesktop, stopDesktop } from "./desktop-program";
import { coveredOnRing, holeAround, readPicture, type Picture } from "./lens-picture";

// The spotlight of tamberlo-desktop.exe under Wine, driven through the development host and the X
// display: its window over the monitor, Escape, the double middle click and the close request.
// Xvfb has no compositor, so the veil shows opaque and its clear hole shows the screen beneath:
// over a root window of one bright colour, grabs of the screen give the hole's centre and radius.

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
// Under Wine on Xvfb a monitor-sized frame takes about a second and an opening two to three.
const FRAME = 2500;
// The spotlight reads Escape when it ticks, so the key is held until the spotlight has gone.
const escapeUntilClosed = async () => {
  x("xdotool", ["keydown", "Escape"]);
  try {
    await expect.poll(spotlightMapped, { timeout: 20_000 }).toBe(false);
  } finally {
    x("xdotool", ["keyup", "Escape"]);
  }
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

// The hole as the screen shows it now: a grab every so often until its centre and radius are
// what is wanted (a frame takes its time under Wine), then the last grab's answer as seen.
let empty: Picture;
const holeNow = (name: string) => {
  const picture = readPicture(shot(name));
  // Looked for up to 235 pixels out: no further, where the program's black windows begin.
  return { picture, hole: (cx: number, cy: number) => holeAround(picture, empty, cx, cy, 235) };
};
async function expectHole(name: string, cx: number, cy: number, radius: number, halfWidth = radius) {
  let seen: unknown = null;
  await expect
    .poll(
      () => {
        const hole = holeNow(name).hole(cx, cy);
        seen = hole;
        if (!hole) return "no hole";
        const near = (a: number, b: number) => Math.abs(a - b) <= 2;
        return near(hole.centre.x, cx) && near(hole.centre.y, cy) && near(hole.radius.x, halfWidth) && near(hole.radius.y, radius) ? "ok" : JSON.stringify(hole);
      },
      { message: `the hole in ${name}`, timeout: 30_000, intervals: [500, 1000, 2000] },
    )
    .toBe("ok");
  return seen;
}

test("open_spotlight_window covers the monitor, follows the pointer, Alt+wheel grows it into config.json, and Escape removes it", async () => {
  // One bright colour under everything: the veil is what is not it.
  x("xsetroot", ["-solid", "#40a0e0"]);
  moveTo(240, 400);
  expect(spotlightMapped()).toBe(false);
  empty = readPicture(shot("empty"));
  expect((await invoke("open_spotlight_window", {})).ok).toBe(true);
  await expect.poll(spotlightMapped, { timeout: 15_000 }).toBe(true);
  // The stored size is the hole's radius: 200 here. Three places clear of the program's own
  // windows (the settings window in the middle shows black, as the veil does), each hole where
  // the pointer is, and where it was before veiled again (a frame redraws only the old and the new
  // lens).
  const places = [
    [240, 400],
    [1680, 420],
    [240, 640],
  ] as const;
  for (const [i, [px, py]] of places.entries()) {
    moveTo(px, py);
    await expectHole(`at-${px}-${py}`, px, py, 200);
    if (i > 0) {
      const [ox, oy] = places[i - 1]!;
      const now = readPicture(shot(`after-${px}-${py}`));
      // The old centre lies in the veil unless the new hole still covers it.
      if (Math.hypot(ox - px, oy - py) > 220) expect(holeAround(now, empty, ox, oy, 40)).toBeNull();
      // Nothing of the old hole is left outside the new one: its rim is veiled all round, but
      // where the new hole reaches over it.
      const outside = Math.hypot(ox - px, oy - py) > 420;
      if (outside) expect(coveredOnRing(now, empty, ox, oy, 190)).toBe(1);
    }
  }
  expect((await invoke("set_spotlight_shape", { shape: "rectangle" })).ok).toBe(true);
  moveTo(240, 540);
  // As tall as the circle, and wider than the grab looks on either side (235 pixels).
  await expectHole("rectangle", 240, 540, 200, 235);
  expect((await invoke("set_spotlight_shape", { shape: "circle" })).ok).toBe(true);
  await expectHole("circle-again", 240, 540, 200);
  // The wheel alone leaves the size; with Alt held (read from the keyboard, as the click-through
  // window never has the focus) one notch grows it from 200 to 224 and config.json keeps that.
  // The wheel over one of the program's windows: Wine hears no button over the bare root window.
  moveTo(900, 500);
  const sizeBefore = storedSize();
  x("xdotool", ["click", "4"]);
  await wait(FRAME);
  expect(storedSize()).toBe(sizeBefore);
  x("xdotool", ["keydown", "alt", "click", "4", "keyup", "alt"]);
  await expect.poll(storedSize, { timeout: 15_000 }).toBe(224);
  // The new size is the hole's new radius.
  moveTo(240, 540);
  await expectHole("alt-wheel", 240, 540, 224);
  // X gives the keys to the window under the pointer: one of the program's.
  moveTo(900, 500);
  await escapeUntilClosed();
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
