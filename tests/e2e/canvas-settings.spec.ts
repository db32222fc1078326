import { expect, test, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { configPath, gotoSettingsRoute, pageInvoker, startDesktop, stopDesktop, windowOf, type Reply } from "./desktop-program";

// The pen canvas settings page in the settings window and the open canvas page of
// tamberlo-desktop.exe under Wine, both through the development host: a change on the one
// reaches the other while it stays open.

type Kit = {
  getCurrentPageShapeIds(): Set<string>;
  getInstanceState(): { scribbles: { color: string; delay: number; state: string }[] };
};

let settings: Page;
let canvas: Page;
let fromCanvas: (cmd: string, payload?: unknown) => Promise<Reply>;

const shapes = () => canvas.evaluate(() => (window as unknown as { __canvas?: { editor: Kit } }).__canvas?.editor.getCurrentPageShapeIds().size ?? -1);
/** The fade delay of each laser trail the kit holds. */
const laserTrails = () =>
  canvas.evaluate(() =>
    ((window as unknown as { __canvas?: { editor: Kit } }).__canvas?.editor.getInstanceState().scribbles ?? []).filter((s) => s.color === "laser").map((s) => s.delay),
  );

async function useTool(tool: string) {
  await settings.evaluate((t) => localStorage.setItem("toolbar", JSON.stringify({ tool: t, toolStyles: {} })), tool);
  await canvas.waitForFunction(() => !!(window as unknown as { __canvas?: unknown }).__canvas, undefined, { timeout: 60_000 });
  expect(await fromCanvas("set_canvas_visible", { visible: true })).toMatchObject({ ok: true });
}

async function writeWord(x: number, y: number) {
  await canvas.mouse.move(x, y);
  await canvas.mouse.down();
  for (let i = 1; i <= 6; i++) await canvas.mouse.move(x + i * 25, y + (i % 2 ? 30 : 0), { steps: 6 });
  await canvas.mouse.up();
}

async function zigzagOver(x: number, y: number, w: number, h: number) {
  await canvas.mouse.move(x, y);
  await canvas.mouse.down();
  for (let i = 1; i <= 9; i++) await canvas.mouse.move(i % 2 ? x + w : x, y + (h * i) / 9, { steps: 10 });
  await canvas.mouse.up();
}

test.describe.configure({ mode: "serial" });

test.beforeAll(async ({ browser }) => {
  test.setTimeout(240_000);
  await startDesktop();
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  settings = await context.newPage();
  await gotoSettingsRoute(settings, "/settings/features/canvas");
  await expect(settings.getByTestId("canvas-settings")).toBeVisible();
  await settings.evaluate(() => {
    localStorage.setItem("toolbar", JSON.stringify({ tool: null, toolStyles: {} }));
    // Strokes stay ink: a recognised shape is no scribble.
    localStorage.setItem("toolbar.smartShapeEnabled", "false");
    localStorage.removeItem("canvas.scribbleEraseEnabled");
    localStorage.removeItem("cursor");
  });
  canvas = await context.newPage();
  await expect.poll(async () => Boolean(await windowOf("canvas")), { timeout: 30_000 }).toBe(true);
  fromCanvas = await pageInvoker(canvas, (await windowOf("canvas"))!);
  await expect(canvas.getByTestId("canvas-root")).toBeAttached();
});

test.afterAll(() => stopDesktop());

test("turning scribble erase on in the settings window makes a scribble over a stroke on the open canvas erase both", async () => {
  test.setTimeout(180_000);
  await useTool("draw");
  // Off: the scribble stays ink beside the word.
  await writeWord(300, 200);
  await zigzagOver(290, 190, 170, 60);
  await expect.poll(shapes).toBe(2);

  const toggle = settings.getByRole("switch", { name: "涂抹擦除" });
  await expect(toggle).not.toBeChecked();
  await toggle.click();
  await expect(toggle).toBeChecked();

  await writeWord(300, 450);
  await zigzagOver(290, 440, 170, 60);
  // The second word and its scribble go; the first pair, scribbled while the switch was off, stays.
  await expect.poll(shapes, { timeout: 30_000 }).toBe(2);
  await settings.getByRole("switch", { name: "涂抹擦除" }).click();
  await expect.poll(() => settings.evaluate(() => localStorage.getItem("canvas.scribbleEraseEnabled"))).toBe("false");
});

test("the laser's fade delay set to its minimum in the settings window is the delay of the next trail on the open canvas, which then fades", async () => {
  test.setTimeout(180_000);
  await useTool("laser");
  const delay = settings.getByRole("slider", { name: "消失延迟" });
  await expect(delay).toHaveValue("1200");
  await delay.focus();
  await settings.keyboard.press("Home");
  await expect(delay).toHaveValue("200");
  // The store holds it as text, and the file is what the next start reads.
  await expect.poll(() => JSON.parse(String(JSON.parse(readFileSync(configPath, "utf8"))["canvas.laserSettings"] ?? "null")), { timeout: 30_000 }).toMatchObject({ delay: 200 });

  await canvas.mouse.move(400, 300);
  await canvas.mouse.down();
  await canvas.mouse.move(700, 380, { steps: 30 });
  await expect.poll(laserTrails).toEqual([200]);
  await canvas.mouse.up();
  await expect.poll(laserTrails, { timeout: 30_000 }).toEqual([]);
  expect(await fromCanvas("set_canvas_visible", { visible: false })).toMatchObject({ ok: true });
});
