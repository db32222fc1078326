import { expect, type Page } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { devhost } from "./desktop-program";

// Without a webview under Wine a window of ours is empty on the display; its page runs in a tab.
// These put what the tab shows into the native window (the development host's paint aid), so that
// screenshots of the display show the page where its window is.

/** Where a painted window is on the screen, in pixels. */
export type PaintPlace = { x: number; y: number; width: number; height: number };

/** Sends a PNG to be shown in the native window of `label`; the development host's answer. */
export function postPaint(label: string, png: Buffer): Promise<Response> {
  return fetch(`${devhost.origin}/__devhost/paint`, {
    method: "POST",
    headers: { "X-Devhost-Master": devhost.master, "X-Devhost-Label": label, "Content-Type": "image/png" },
    body: png,
  });
}

/** Shows `png` in the native window of `label`; the window's place. */
export async function painted(label: string, png: Buffer): Promise<PaintPlace> {
  const answer = await postPaint(label, png);
  const text = await answer.text();
  expect(answer.status, `paint ${label}: ${text}`).toBe(200);
  return (JSON.parse(text) as { window: PaintPlace }).window;
}

/** A PNG of one clear pixel. */
export function clearPixel(): Buffer {
  const made = spawnSync("convert", ["-size", "1x1", "xc:none", "png32:-"]);
  expect(made.status, String(made.stderr)).toBe(0);
  return made.stdout;
}

/**
 * Shows the page of `page` (a tab of the window `label`) in that native window: the tab is sized
 * to the window, screenshot with its transparency, and painted. Returns the window's place.
 */
export async function paintThrough(page: Page, label: string): Promise<PaintPlace> {
  // A clear paint tells the window's size (and leaves it clear until the real one).
  const place = await painted(label, clearPixel());
  await page.setViewportSize({ width: place.width, height: place.height });
  const shot = await page.screenshot({ omitBackground: true });
  return painted(label, shot);
}

/** One pixel of an image file as [r, g, b] in 0..255. */
export function pixelAt(file: string, x: number, y: number): [number, number, number] {
  const out = spawnSync("convert", [file, "-crop", `1x1+${x}+${y}`, "-depth", "8", "rgb:-"]);
  expect(out.status, String(out.stderr)).toBe(0);
  return [out.stdout[0], out.stdout[1], out.stdout[2]];
}
