import { expect, test, type Page } from "@playwright/test";
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { configPath, openSettingsWindow, pageInvoker, root, startDesktop, stopDesktop } from "./desktop-program";

// The spotlight of tamberlo-desktop.exe under Wine, driven through the development host and seen
// on the X display with ImageMagick: the veil, its hole at the pointer, Escape, the click through,
// the double middle click and the focus back to the settings window.

const wineDir = process.env.TAMBERLO_WINE_DIR ?? join(root, "build/wine");
const shots = join(root, "build/e2e/spotlight");
const display = () => `:${readFileSync(join(wineDir, "xvfb.display"), "utf8").trim()}`;

function x(tool: string, args: string[]): string {
  return execFileSync(tool, args, { env: { ...process.env, DISPLAY: display() }, encoding: "utf8", timeout: 30_000 });
}

/** The screen as ImageMagick grabs it; alpha of the veil read as darkness over a white root. */
function shot(name: string): string {
  mkdirSync(shots, { recursive: true });
  const file = join(shots, `${name}.png`);
  x("import", ["-window", "root", file]);
  return file;
}

function grey(file: string, px: number, py: number): number {
  const text = execFileSync("convert", [file, "-format", `%[fx:int(255*p{${px},${py}}.intensity)]`, "info:"], {
    encoding: "utf8",
  });
  return Number(text.trim());
}

const moveTo = (px: number, py: number) => x("xdotool", ["mousemove", String(px), String(py)]);
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
// Under Wine on Xvfb a monitor-sized frame takes about a second and an opening two to three; the
// spotlight reads Escape when it ticks, so the key is held across a tick.
const OPENED = 5000;
const FRAME = 2500;
const escape = async () => {
  x("xdotool", ["keydown", "Escape"]);
  await wait(FRAME);
  x("xdotool", ["keyup", "Escape"]);
  await wait(FRAME);
};

async function holeAt(file: string, cx: number, cy: number, r: number): Promise<void> {
  const white = grey(file, cx, cy);
  expect(white).toBeGreaterThan(200); // the hole shows the white root
  expect(grey(file, cx + r - 8, cy)).toBeGreaterThan(200);
  const veil = grey(file, cx + r + 12, cy);
  expect(veil).toBeLessThan(200); // the veil darkens what lies outside
}

async function spotlightSlot(invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown }>) {
  // close_spotlight_if_open answers whether one is open and asks it to close: reopen when it was.
  return invoke("close_spotlight_if_open");
}

let invoke: (cmd: string, payload?: unknown) => Promise<{ ok: boolean; value?: unknown; error?: string }>;
let settingsPage: Page;
let backdrop: ChildProcess | undefined;

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(180_000);
  await startDesktop();
  settingsPage = await browser.newPage();
  invoke = await pageInvoker(settingsPage, await openSettingsWindow());
  // A white X window over everything of ours but the top-most spotlight: the veil shows as darkness.
  mkdirSync(shots, { recursive: true });
  const white = join(shots, "white.png");
  execFileSync("convert", ["-size", "1920x1080", "xc:white", white]);
  backdrop = spawn("display", ["-geometry", "+0+0", "-borderwidth", "0", white], {
    env: { ...process.env, DISPLAY: display() },
    stdio: "ignore",
  });
  await wait(3000);
  expect(grey(shot("backdrop"), 20, 20)).toBe(255);
});

test.afterAll(() => {
  backdrop?.kill();
  stopDesktop();
});

test("open_spotlight_window shows a veil with a clear hole at the pointer that follows it, Escape removes it", async () => {
  moveTo(600, 500);
  expect((await invoke("open_spotlight_window", {})).ok).toBe(true);
  await wait(OPENED);
  const opened = shot("opened");
  await holeAt(opened, 600, 500, 200);
  expect(grey(opened, 20, 20)).toBeLessThan(200);

  moveTo(1200, 400);
  await wait(FRAME);
  const moved = shot("moved");
  await holeAt(moved, 1200, 400, 200);
  expect(grey(moved, 600, 500)).toBeLessThan(200); // the old place is veiled again

  // Shape rectangle: a 16:9 hole after the next move (half width 1.78 x 200 = 355).
  expect((await invoke("set_spotlight_shape", { shape: "rectangle" })).ok).toBe(true);
  moveTo(900, 500);
  await wait(FRAME);
  const rect = shot("rectangle");
  expect(grey(rect, 900 + 340, 500)).toBeGreaterThan(200);
  expect(grey(rect, 900 + 370, 500)).toBeLessThan(200);
  expect(grey(rect, 900, 500 + 190)).toBeGreaterThan(200);
  expect(grey(rect, 900, 500 + 215)).toBeLessThan(200);
  expect((await invoke("set_spotlight_shape", { shape: "circle" })).ok).toBe(true);

  await escape();
  const gone = shot("escaped");
  expect(grey(gone, 20, 20)).toBeGreaterThan(200);
  expect((await spotlightSlot(invoke)).value).toBe(false);
});

test("close_spotlight_if_open answers true then false, and the settings window hears of the close", async () => {
  await settingsPage.evaluate(() => {
    const token = new URL(location.href).searchParams.get("devhost_token")!;
    (window as unknown as { heard: string[] }).heard = [];
    void fetch("/__ipc/events", { headers: { "X-Devhost-Token": token }, cache: "no-store" }).then(async (r) => {
      const reader = r.body!.getReader();
      const decoder = new TextDecoder();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        (window as unknown as { heard: string[] }).heard.push(decoder.decode(value));
      }
    });
  });
  expect((await invoke("open_spotlight_window", { returnFocusToSettings: false })).ok).toBe(true);
  await wait(OPENED);
  expect((await invoke("close_spotlight_if_open")).value).toBe(true);
  await wait(2 * FRAME);
  expect((await invoke("close_spotlight_if_open")).value).toBe(false);
  await expect
    .poll(() => settingsPage.evaluate(() => (window as unknown as { heard: string[] }).heard.join("")), { timeout: 10_000 })
    .toContain("onboarding-spotlight-closed");
});

test("a double middle click toggles the spotlight", async () => {
  moveTo(700, 600);
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await wait(OPENED);
  await holeAt(shot("middle-open"), 700, 600, 200);
  x("xdotool", ["click", "--repeat", "2", "--delay", "120", "2"]);
  await wait(2 * FRAME);
  expect(grey(shot("middle-closed"), 20, 20)).toBeGreaterThan(200);
});

test("Alt with the wheel grows the hole and stores the size in config.json", async () => {
  moveTo(800, 500);
  expect((await invoke("open_spotlight_window", {})).ok).toBe(true);
  await wait(OPENED);
  x("xdotool", ["keydown", "alt", "click", "4", "keyup", "alt"]);
  await wait(FRAME);
  const grown = shot("wheel");
  expect(grey(grown, 800 + 215, 500)).toBeGreaterThan(200); // radius 224 now
  await expect
    .poll(() => JSON.parse(JSON.parse(readFileSync(configPath, "utf8")).spotlight ?? "{}").size, { timeout: 10_000 })
    .toBe(224);
  await escape();
});
