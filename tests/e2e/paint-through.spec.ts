import { expect, test } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { appData, devhost, root, setAside, windowOf } from "./desktop-program";
import { clearPixel, paintThrough, pixelAt, postPaint } from "./paint-through";
import { box, grabScreen, movePointer } from "./screen";
import { startWithoutToolbarStore, stopAndRestoreToolbarStore, toolbarInfo } from "./toolbar-probe";

// The development host's paint aid against tamberlo-desktop.exe under Wine: what the toolbar's tab
// draws shows on the X display where the toolbar window is.

const shots = join(root, "build/e2e/paint-through");

let putBackCursor = () => {};

test.beforeAll(async () => {
  test.setTimeout(180_000);
  mkdirSync(shots, { recursive: true });
  // No skin at the pointer: the display changes only where the window is painted.
  putBackCursor = setAside(join(appData, "cursor.json"));
  await startWithoutToolbarStore();
});

test.afterAll(() => {
  stopAndRestoreToolbarStore();
  putBackCursor();
});

const near = (seen: number[], want: number[]) => seen.every((v, i) => Math.abs(v - want[i]) <= 12);

test("a pattern the toolbar's tab draws reaches the X display at the toolbar window's place and nowhere else", async ({ page }) => {
  const toolbar = await windowOf("toolbar");
  expect(toolbar).toBeTruthy();
  // The pointer away from the ball, so that nothing of the toolbar changes while it is painted.
  movePointer(5, 5);
  await page.goto(toolbar!.url);
  // Left half red, top right yellow, bottom right clear: fixed over whatever the page shows.
  await page.evaluate(() => {
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";
    // The page's own drawing (the ball) is hidden: the clear corner must stay clear.
    for (const el of Array.from(document.body.children)) (el as HTMLElement).style.visibility = "hidden";
    const pattern = document.createElement("div");
    pattern.style.cssText =
      "position:fixed;inset:0;z-index:2147483647;background:linear-gradient(to right,#ff0000 50%,transparent 50%)";
    const corner = document.createElement("div");
    corner.style.cssText = "position:absolute;right:0;top:0;width:50%;height:50%;background:#ffff00";
    pattern.appendChild(corner);
    document.body.appendChild(pattern);
  });
  const window = toolbarInfo();
  const before = grabScreen(join(shots, "before.png"));

  const place = await paintThrough(page, "toolbar");
  expect(place).toEqual({ x: window.x, y: window.y, width: window.width, height: window.height });
  const { x, y, width: w, height: h } = place;
  const at = (file: string, fx: number, fy: number) => pixelAt(file, Math.floor(x + fx * w), Math.floor(y + fy * h));
  // Wine puts the window's new picture on the display a moment after the paint has answered.
  const after = join(shots, "after.png");
  await expect.poll(() => (grabScreen(after), near(at(after, 0.25, 0.5), [255, 0, 0]) && near(at(after, 0.75, 0.25), [255, 255, 0])), { timeout: 30_000 }).toBe(true);
  expect(near(at(after, 0.25, 0.5), [255, 0, 0]), `the red half: ${at(after, 0.25, 0.5)}`).toBe(true);
  expect(near(at(after, 0.75, 0.25), [255, 255, 0]), `the yellow corner: ${at(after, 0.75, 0.25)}`).toBe(true);
  expect(near(at(after, 0.75, 0.75), at(before, 0.75, 0.75)), `the clear corner is left as it was: ${at(after, 0.75, 0.75)}`).toBe(true);
  // The pattern's colours are on the display at the window's place and nowhere else. Not a
  // difference with the picture before: other programs' windows (an earlier spec's, closing, or
  // Wine moving its minimised title bars) may change meanwhile on a display they share.
  const pattern = [after, "-fuzz", "8%", "-transparent", "#ff0000", "-transparent", "#ffff00", "-alpha", "extract", "-negate"];
  expect(box(pattern)).toEqual({ x, y, w, h });
  // The window kept its place and size.
  expect(toolbarInfo()).toMatchObject({ x: window.x, y: window.y, width: window.width, height: window.height });
});

test("paints for an unknown window, without the master token or of no PNG are refused", async () => {
  const unknown = await postPaint("nobody", clearPixel());
  expect([unknown.status, await unknown.text()]).toEqual([404, "no webview window nobody"]);
  const forged = await fetch(`${devhost.origin}/__devhost/paint`, {
    method: "POST",
    headers: { "X-Devhost-Master": "0".repeat(64), "X-Devhost-Label": "toolbar" },
    body: clearPixel(),
  });
  expect(forged.status).toBe(403);
  const junk = await postPaint("toolbar", Buffer.from("not an image"));
  expect([junk.status, await junk.text()]).toEqual([400, "not a PNG image"]);
});
