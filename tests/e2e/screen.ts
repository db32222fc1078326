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
