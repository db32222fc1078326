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
