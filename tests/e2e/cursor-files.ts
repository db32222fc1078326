// Windows cursor (.cur) and animated cursor (.ani) files built byte by byte, for the pack tests.

import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const u16 = (v: number) => {
  const b = Buffer.alloc(2);
  b.writeUInt16LE(v);
  return b;
};
const u32 = (v: number) => {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(v >>> 0);
  return b;
};

/**
 * A cursor of one 32-bit image `side` px square: a filled triangle of colour `rgb` in the top-left
 * corner on transparency, with its hot spot at (hx, hy).
 */
export function curFile(side: number, rgb: number, hx: number, hy: number): Buffer {
  const pixels = Buffer.alloc(side * side * 4);
  const mask = Buffer.alloc((((side + 31) >> 5) << 2) * side);
  const stride = ((side + 31) >> 5) << 2;
  // Bottom-up rows, BGRA.
  for (let row = 0; row < side; row++) {
    const y = side - 1 - row;
    for (let x = 0; x < side; x++) {
      const at = (row * side + x) * 4;
      if (x <= y && y < (side * 3) / 4) {
        pixels[at] = rgb & 0xff;
        pixels[at + 1] = (rgb >> 8) & 0xff;
        pixels[at + 2] = (rgb >> 16) & 0xff;
        pixels[at + 3] = 255;
      } else mask[row * stride + (x >> 3)]! |= 0x80 >> (x & 7);
    }
  }
  const dib = Buffer.concat([u32(40), u32(side), u32(2 * side), u16(1), u16(32), Buffer.alloc(24), pixels, mask]);
  const entry = Buffer.concat([Buffer.from([side & 0xff, side & 0xff, 0, 0]), u16(hx), u16(hy), u32(dib.length), u32(22)]);
  return Buffer.concat([u16(0), u16(2), u16(1), entry, dib]);
}

const chunk = (id: string, data: Buffer) =>
  Buffer.concat([Buffer.from(id, "ascii"), u32(data.length), data, data.length % 2 ? Buffer.alloc(1) : Buffer.alloc(0)]);

/** An animated cursor of the given cursor files as frames, `rate` jiffies each. */
export function aniFile(frames: Buffer[], rate = 6): Buffer {
  const n = frames.length;
  const header = Buffer.concat([36, n, n, 0, 0, 0, 0, rate, 1].map(u32));
  const list = Buffer.concat([Buffer.from("fram", "ascii"), ...frames.map((f) => chunk("icon", f))]);
  const body = Buffer.concat([chunk("anih", header), chunk("LIST", list)]);
  return Buffer.concat([Buffer.from("RIFF", "ascii"), u32(body.length + 4), Buffer.from("ACON", "ascii"), body]);
}

/** The 17 roles in the order of a Windows cursor scheme; the two animated ones are ANI files. */
export const PACK_ROLES = ["Arrow", "Help", "AppStarting", "Wait", "Crosshair", "IBeam", "NWPen", "No", "SizeNS", "SizeWE", "SizeNWSE", "SizeNESW", "SizeAll", "UpArrow", "Hand", "Pin", "Person"];
export const ANIMATED_ROLES = new Set(["AppStarting", "Wait"]);

/** The file a pack made by `writePackFolder` gives a role: neutral names, as cursor-pack downloads come. */
export const packFileOf = (role: string) => {
  const i = PACK_ROLES.indexOf(role);
  return `file${String(i + 1).padStart(2, "0")}.${ANIMATED_ROLES.has(role) ? "ani" : "cur"}`;
};

/** Writes a full pack into `folder`: one 32 px cursor per role (ANI for the animated ones) and an Install.inf naming each role's file. */
export function writePackFolder(folder: string): void {
  mkdirSync(folder, { recursive: true });
  const lines: string[] = [];
  PACK_ROLES.forEach((role, i) => {
    const frame = (rgb: number) => curFile(32, rgb, 1, 1);
    const colour = 0x203040 + i * 0x0a0806;
    writeFileSync(join(folder, packFileOf(role)), ANIMATED_ROLES.has(role) ? aniFile([frame(colour), frame(0xe02020), frame(0x20e020)]) : frame(colour));
    lines.push(`${role} = ${packFileOf(role)}`);
  });
  writeFileSync(join(folder, "Install.inf"), `[Version]\r\nsignature="$CHICAGO$"\r\n\r\n[Cursors]\r\n${lines.join("\r\n")}\r\n`);
}
