import { execFileSync } from "node:child_process";

// What the spotlight and the magnifier put on the X display, read from grabs of the screen: the
// spotlight's clear hole in its veil, and the stripes of a pattern on the root window as the
// magnifier's lens shows them.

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

/**
 * The magnifier's lens across row y about x = cx, over vertical stripes `half` pixels wide: the
 * run of stripes around cx shown wider than the screen has them. Its mean half period (`half`
 * times the zoom shown) and where the run begins and ends, each edge known to within a stripe as
 * shown. Null when the stripes at cx are not enlarged.
 */
export function lensOnRow(p: Picture, y: number, cx: number, half: number, reach = 400) {
  const x0 = Math.max(0, cx - reach), x1 = Math.min(p.width - 1, cx + reach);
  const { crossings } = stripes(p, y, x0, x1);
  const wide = (i: number) => crossings[i + 1]! - crossings[i]! >= 1.5 * half;
  // The gap (between crossings i and i + 1) that holds cx.
  const at = crossings.findIndex((c, i) => i + 1 < crossings.length && c <= cx && cx < crossings[i + 1]!);
  if (at < 0 || !wide(at)) return null;
  let a = at, b = at + 1;
  while (a > 0 && wide(a - 1)) a--;
  while (b + 1 < crossings.length && wide(b)) b++;
  if (b - a < 2) return null;
  const halfPeriod = (crossings[b]! - crossings[a]!) / (b - a);
  // The lens's rim lies inside the stripe cut by it, half a stripe out on average.
  return { left: crossings[a]! - halfPeriod / 2, right: crossings[b]! + halfPeriod / 2, halfPeriod };
}

/** An X bitmap (for xsetroot -bitmap) of vertical stripes: `half` pixels set, `half` clear. */
export function stripeBitmap(half: number): string {
  const width = 2 * half, bytes = Math.ceil(width / 8);
  const row: number[] = new Array(bytes).fill(0);
  for (let x = 0; x < half; x++) row[x >> 3]! |= 1 << (x & 7);
  const hex = row.map((b) => `0x${b.toString(16).padStart(2, "0")}`).join(", ");
  // The data begins on the line after the declaration: Xlib reads it from there.
  return `#define stripes_width ${width}\n#define stripes_height 1\nstatic unsigned char stripes_bits[] = {\n  ${hex} };\n`;
}
