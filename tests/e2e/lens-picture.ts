import { execFileSync } from "node:child_process";

// What the spotlight and the magnifier put on the X display, read from grabs of the screen: the
// spotlight's clear hole in its veil, and the stripes of a pattern as the magnifier's lens shows
// them.

export type Picture = { width: number; height: number; rgb: Buffer };

/** The pixels of an image file, 8-bit RGB rows. */
export function readPicture(file: string): Picture {
  const [width, height] = execFileSync("identify", ["-format", "%w %h", file], { encoding: "utf8" }).trim().split(" ").map(Number);
  const rgb = execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  return { width: width!, height: height!, rgb };
}

const pixel = (p: Picture, x: number, y: number) => {
  const i = (y * p.width + x) * 3;
  return [p.rgb[i]!, p.rgb[i + 1]!, p.rgb[i + 2]!];
};
const inside = (p: Picture, x: number, y: number) => x >= 0 && y >= 0 && x < p.width && y < p.height;

/** The pixel shows what the screen showed without the tool: the veil does not cover it. */
const clear = (shot: Picture, empty: Picture, x: number, y: number) => {
  const a = pixel(shot, x, y);
  const b = pixel(empty, x, y);
  return a.every((v, i) => Math.abs(v - b[i]!) <= 16);
};

/**
 * The spotlight's hole around (cx, cy): walking in from `reach` pixels out along the row and the
 * column through that point, the first place from which `run` pixels in a row show the screen as
 * it was without the spotlight is an edge. Each edge is null when no such run was found (the veil
 * reaches the point, or there is no veil). What lies under the hole must differ from the veil.
 */
export function holeAround(shot: Picture, empty: Picture, cx: number, cy: number, reach = 400, run = 8) {
  const edge = (dx: number, dy: number): number | null => {
    for (let d = reach; d > 0; d--) {
      let ok = true;
      for (let k = 0; k < run && ok; k++) {
        const x = cx + dx * (d - k), y = cy + dy * (d - k);
        ok = inside(shot, x, y) && clear(shot, empty, x, y);
      }
      if (ok) return d;
    }
    return null;
  };
  const left = edge(-1, 0), right = edge(1, 0), up = edge(0, -1), down = edge(0, 1);
  if (left === null || right === null || up === null || down === null) return null;
  return {
    centre: { x: cx + (right - left) / 2, y: cy + (down - up) / 2 },
    // Half the hole's width and height, counted in whole pixels that are clear.
    radius: { x: (left + right) / 2, y: (up + down) / 2 },
  };
}

/** How much of a ring of radius r around (cx, cy) is covered (not clear): 0 to 1. */
export function coveredOnRing(shot: Picture, empty: Picture, cx: number, cy: number, r: number): number {
  let covered = 0, all = 0;
  for (let i = 0; i < 360; i += 2) {
    const x = Math.round(cx + r * Math.cos((i * Math.PI) / 180)), y = Math.round(cy + r * Math.sin((i * Math.PI) / 180));
    if (!inside(shot, x, y)) continue;
    all++;
    if (!clear(shot, empty, x, y)) covered++;
  }
  return all ? covered / all : 0;
}

/**
 * The stripes along row y from x0 to x1 (inclusive): where the red channel crosses half way, and
 * the mean distance between neighbouring crossings (half a period of the pattern as shown).
 */
export function stripes(p: Picture, y: number, x0: number, x1: number): { crossings: number[]; halfPeriod: number | null } {
  const crossings: number[] = [];
  let was = pixel(p, x0, y)[0]! > 127;
  for (let x = x0 + 1; x <= x1; x++) {
    const now = pixel(p, x, y)[0]! > 127;
    if (now !== was) crossings.push(x);
    was = now;
  }
  const halfPeriod = crossings.length > 2 ? (crossings[crossings.length - 1]! - crossings[0]!) / (crossings.length - 1) : null;
  return { crossings, halfPeriod };
}

/** A PNG of vertical stripes: `half` pixels red, `half` pixels blue, over width x height. */
export function stripePattern(width: number, height: number, half: number): Buffer {
  return execFileSync("convert", [
    "-size", `${2 * half}x${height}`, "xc:blue", "-fill", "red", "-draw", `rectangle 0,0 ${half - 1},${height}`,
    "-write", "mpr:tile", "+delete", "-size", `${width}x${height}`, "tile:mpr:tile", "png24:-",
  ], { maxBuffer: 64 << 20 });
}
