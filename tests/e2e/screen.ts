import { expect } from "@playwright/test";
import { spawnSync } from "node:child_process";
import { renameSync } from "node:fs";
import { env, root } from "./desktop-program";

// The X display the program draws on, as ImageMagick sees it.

export function display(): string {
  const out = spawnSync("bash", ["-c", 'source "$1/scripts/lib/wine-env.sh" && tamberlo_ensure_display && echo "$DISPLAY"', "-", root], { env, encoding: "utf8" });
  return out.stdout.trim();
}

/** Grabs the whole display into `file`. */
export function grabScreen(file: string): string {
  expect(spawnSync("import", ["-window", "root", file], { env: { ...env, DISPLAY: display() } }).status).toBe(0);
  return file;
}

/**
 * Grabs the display into `file` once the picture has stopped changing: three grabs in a row the
 * same. The reference a skin is later compared with, taken after the pointer moved or a skin was
 * removed, when the overlay's last redraw has reached the screen.
 */
export async function grabStillScreen(file: string): Promise<string> {
  const previous = file.replace(/\.png$/, "") + "-previous.png";
  let same = 0;
  grabScreen(previous);
  await expect
    .poll(
      () => {
        grabScreen(file);
        same = changedPixels(previous, file) === 0 ? same + 1 : 0;
        renameSync(file, previous);
        return same;
      },
      { message: `the screen still for ${file}`, timeout: 30_000, intervals: [100] },
    )
    .toBe(2);
  renameSync(previous, file);
  return file;
}

/** "WxH+X+Y" of what differs between two screenshots (or of an image's visible pixels). */
export function box(args: string[]): { w: number; h: number; x: number; y: number } {
  const out = spawnSync("/usr/bin/convert", [...args, "-format", "%@", "info:"], { encoding: "utf8" });
  const m = /^(\d+)x(\d+)\+(\d+)\+(\d+)/.exec(out.stdout.trim());
  expect(m, out.stdout + out.stderr).not.toBeNull();
  return { w: Number(m![1]), h: Number(m![2]), x: Number(m![3]), y: Number(m![4]) };
}

/** Moves the pointer on the display. */
export function movePointer(x: number, y: number): void {
  expect(spawnSync("xdotool", ["mousemove", String(x), String(y)], { env: { ...env, DISPLAY: display() } }).status).toBe(0);
}

/** Pixels that differ between two screenshots. */
export function changedPixels(a: string, b: string): number {
  const out = spawnSync("convert", [a, b, "-compose", "difference", "-composite", "-colorspace", "gray", "-threshold", "12%", "-format", "%[fx:mean*w*h]", "info:"], { encoding: "utf8" });
  return Math.round(Number(out.stdout));
}

export type DrawnSkin = {
  image: string;
  hotspotX: number;
  hotspotY: number;
  size: number;
  pointer: { x: number; y: number };
  /** The image's side in pixels (the built-in skins: 2000). */
  imageSide?: number;
};

/**
 * "at the pointer" when what differs between `empty` and `shot` around the pointer is the skin
 * image (its hot spot in its own pixels) drawn `size` pixels wide with its hot spot on the
 * pointer; otherwise what was seen against what was expected. Only the square the skin can cover
 * with its hot spot on the pointer (and a margin) is compared: Wine rearranging its minimised
 * windows elsewhere on the desktop is no part of the skin.
 */
export function skinAtPointer(empty: string, shot: string, skin: DrawnSkin): string {
  const side = skin.imageSide ?? 2000;
  const scale = skin.size / side;
  const drawn = box(["-size", `${side}x${side}`, skin.image, "-resize", `${skin.size}x${skin.size}`, "-alpha", "extract", "-threshold", "50%"]);
  const want = { x: skin.pointer.x - skin.hotspotX * scale + drawn.x, y: skin.pointer.y - skin.hotspotY * scale + drawn.y, w: drawn.w, h: drawn.h };
  const reach = skin.size + 8;
  const from = { x: Math.max(0, Math.floor(skin.pointer.x - reach)), y: Math.max(0, Math.floor(skin.pointer.y - reach)) };
  const crop = ["-crop", `${2 * reach}x${2 * reach}+${from.x}+${from.y}`, "+repage"];
  const part = box([empty, shot, "-compose", "difference", "-composite", ...crop, "-colorspace", "gray", "-threshold", "12%"]);
  const seen = { ...part, x: part.x + from.x, y: part.y + from.y };
  const near = (a: number, b: number) => Math.abs(a - b) <= 4;
  return near(seen.x, want.x) && near(seen.y, want.y) && near(seen.w, want.w) && near(seen.h, want.h)
    ? "at the pointer"
    : `seen ${JSON.stringify(seen)}, expected ${JSON.stringify(want)}`;
}
