import { expect } from "@playwright/test";
import { spawnSync } from "node:child_process";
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
 * "at the pointer" when what differs between `empty` and `shot` is the skin image (its hot spot in
 * its own pixels) drawn `size` pixels wide with its hot spot on the pointer; otherwise
 * what was seen against what was expected.
 */
export function skinAtPointer(empty: string, shot: string, skin: DrawnSkin): string {
  const side = skin.imageSide ?? 2000;
  const scale = skin.size / side;
  const drawn = box(["-size", `${side}x${side}`, skin.image, "-resize", `${skin.size}x${skin.size}`, "-alpha", "extract", "-threshold", "50%"]);
  const want = { x: skin.pointer.x - skin.hotspotX * scale + drawn.x, y: skin.pointer.y - skin.hotspotY * scale + drawn.y, w: drawn.w, h: drawn.h };
  const seen = box([empty, shot, "-compose", "difference", "-composite", "-colorspace", "gray", "-threshold", "12%"]);
  const near = (a: number, b: number) => Math.abs(a - b) <= 4;
  return near(seen.x, want.x) && near(seen.y, want.y) && near(seen.w, want.w) && near(seen.h, want.h)
    ? "at the pointer"
    : `seen ${JSON.stringify(seen)}, expected ${JSON.stringify(want)}`;
}
