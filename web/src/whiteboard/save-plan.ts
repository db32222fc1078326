// What saving a board writes: one folder per save named after the prefix and the local time,
// one PNG per page that has shapes, each page's picture large enough for all its shapes.

export type Rect = { x: number; y: number; w: number; h: number };

const two = (v: number) => String(v).padStart(2, "0");

/** The local time as YYYYMMDDHHMMSS. */
export function localStamp(d: Date): string {
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

/**
 * The save's folder name: "prefix_stamp", or with "_1", "_2"... when an earlier save in the same
 * second already took the name (it would otherwise be overwritten).
 */
export async function freeFolderName(prefix: string, when: Date, taken: (name: string) => Promise<boolean>, maxTries = 1000): Promise<string> {
  const base = `${prefix}_${localStamp(when)}`;
  if (!(await taken(base))) return base;
  for (let i = 1; i <= maxTries; i++) {
    const name = `${base}_${i}`;
    if (!(await taken(name))) return name;
  }
  throw new Error(`no free folder name for ${base}`);
}

/** Joins a folder picked by the user and a name, with the folder's own separator. */
export function joinPath(folder: string, name: string): string {
  const sep = folder.includes("\\") || /^[A-Za-z]:/.test(folder) ? "\\" : "/";
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

/** The file of each page that has shapes, numbered by page order from 1. */
export function pageFiles(shapeCounts: number[]): { index: number; file: string }[] {
  return shapeCounts.flatMap((count, index) => (count > 0 ? [{ index, file: `${index + 1}.png` }] : []));
}

/**
 * A page's picture: the window's client area, grown to take in every shape of the page, so ink
 * drawn in a larger window is not cut off when saved from a smaller one.
 */
export function exportBounds(client: { w: number; h: number }, shapes: Rect | null): Rect {
  if (!shapes) return { x: 0, y: 0, w: client.w, h: client.h };
  const x = Math.min(0, shapes.x);
  const y = Math.min(0, shapes.y);
  const right = Math.max(client.w, shapes.x + shapes.w);
  const bottom = Math.max(client.h, shapes.y + shapes.h);
  return { x, y, w: right - x, h: bottom - y };
}

/**
 * Where a background picture of CSS size `size` ("W% H%", "W% auto" or "auto") sits in a box,
 * centred as the window shows it.
 */
export function backgroundPlacement(size: string, box: { w: number; h: number }, image: { w: number; h: number }): Rect {
  const [sw = "auto", sh = "auto"] = size.trim().split(/\s+/);
  const length = (v: string, whole: number) => (v.endsWith("%") ? (Number.parseFloat(v) / 100) * whole : v.endsWith("px") ? Number.parseFloat(v) : null);
  let w = length(sw, box.w);
  let h = length(sh, box.h);
  if (w === null && h === null) [w, h] = [image.w, image.h];
  else if (w === null) w = (h! * image.w) / image.h;
  else if (h === null) h = (w * image.h) / image.w;
  return { x: (box.w - w!) / 2, y: (box.h - h!) / 2, w: w!, h: h! };
}

/**
 * The window-sized tiles that cover a picture, one of them the window itself: ink that runs past
 * the window is saved over the same background repeated, never over a stretched one.
 */
export function windowTiles(window: Rect, picture: { w: number; h: number }): Rect[] {
  const tiles: Rect[] = [];
  const x0 = window.x - Math.ceil(window.x / window.w) * window.w;
  const y0 = window.y - Math.ceil(window.y / window.h) * window.h;
  for (let y = y0; y < picture.h; y += window.h) for (let x = x0; x < picture.w; x += window.w) tiles.push({ x, y, w: window.w, h: window.h });
  return tiles;
}
