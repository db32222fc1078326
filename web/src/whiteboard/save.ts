import { Box, exportToBlob, type Editor, type TLShapeId } from "tldraw";
import { backgroundPlacement, exportBounds, freeFolderName, joinPath, pageFiles, windowTiles, type Rect } from "./save-plan";

// Saving the board: a folder the user picks, a new subfolder in it, one PNG per page with shapes,
// each composited on the board's background colour and pattern as the window shows them.

/** The board's colour and picture; `size` is the picture's CSS background size in the window. */
export type SaveBackground = { colour: string; image: string | null; size: string };

export type SaveSettings = {
  prefix: string;
  client: { w: number; h: number };
  background: SaveBackground;
  dark: boolean;
  /** The notice after a save, from the folder's path. */
  notice: (folder: string) => { title: string; body: string };
};

export type SaveIo = {
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  now: () => Date;
  /** The page's shapes as a PNG without the kit's background. */
  exportPng: (editor: Editor, ids: TLShapeId[], bounds: Rect, dark: boolean) => Promise<Blob>;
  /** The PNG drawn over the background at the same size, as PNG bytes; `window` is where the window's client area lies in it. */
  compose: (png: Blob, size: { w: number; h: number }, background: SaveBackground, window: Rect) => Promise<Uint8Array>;
};

export type SaveResult = { folder: string; files: string[] };

/** Where a save stopped: making the folder, drawing a page, or writing its file. */
export type SaveStage = "folder" | "export" | "write";

/** A save that stopped: the step, the folder or file it was at, the page (0 for the folder) and the reason given. */
export class SaveError extends Error {
  constructor(
    readonly stage: SaveStage,
    readonly reason: string,
    readonly path: string,
    readonly page: number,
  ) {
    super(`${stage} failed for ${path}: ${reason}`);
  }
}

const reasonOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : (JSON.stringify(e) ?? String(e)));

async function step<T>(stage: SaveStage, path: string, page: number, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (e) {
    throw new SaveError(stage, reasonOf(e), path, page);
  }
}

function base64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function shapesBounds(editor: Editor, ids: TLShapeId[]): Rect | null {
  const boxes = ids.map((id) => editor.getShapePageBounds(id)).filter((b): b is Box => !!b);
  if (boxes.length === 0) return null;
  const b = Box.Common(boxes);
  return { x: b.x, y: b.y, w: b.w, h: b.h };
}

/**
 * Saves every page that has shapes; resolves to null when the user picked no folder. A failed
 * folder, export or write stops the save there with a SaveError; files already written stay.
 */
export async function saveBoard(editor: Editor, settings: SaveSettings, io: SaveIo): Promise<SaveResult | null> {
  const picked = await io.invoke("plugin:dialog|open", { directory: true, multiple: false });
  if (typeof picked !== "string" || picked === "") return null;
  // Looking for a free name is part of making the folder: its failures read as that step's.
  const name = await step("folder", picked, 0, () =>
    freeFolderName(settings.prefix, io.now(), async (n) => (await io.invoke("plugin:fs|exists", { path: joinPath(picked, n) })) === true),
  );
  const folder = joinPath(picked, name);
  await step("folder", folder, 0, () => io.invoke("plugin:fs|mkdir", { path: folder, options: { recursive: true } }));

  const pages = editor.getPages().map((p) => p.id);
  const files: string[] = [];
  for (const { index, file } of pageFiles(pages.map((id) => editor.getPageShapeIds(id).size))) {
    // Read when the page's turn comes: a stroke can become a clean shape while earlier pages export.
    const ids = [...editor.getPageShapeIds(pages[index]!)];
    if (ids.length === 0) continue;
    const bounds = exportBounds(settings.client, shapesBounds(editor, ids));
    const path = joinPath(folder, file);
    // Where the window's client area lies in the picture: the background is laid out there as on screen.
    const window = { x: Math.abs(bounds.x), y: Math.abs(bounds.y), w: settings.client.w, h: settings.client.h };
    const size = { w: bounds.w, h: bounds.h };
    const bytes = await step("export", path, index + 1, async () => io.compose(await io.exportPng(editor, ids, bounds, settings.dark), size, settings.background, window));
    await step("write", path, index + 1, () => io.invoke("plugin:fs|write_file", { path, data: base64(bytes) }));
    files.push(file);
  }

  if ((await io.invoke("plugin:notification|is_permission_granted").catch(() => false)) === true) {
    await io.invoke("plugin:notification|notify", settings.notice(folder)).catch((e) => console.error("Save notification failed", e));
  }
  return { folder, files };
}

const loadImage = (src: string) =>
  new Promise<HTMLImageElement>((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("the picture could not be decoded"));
    img.src = src;
  });

/** The browser's side of saving: the kit's PNG export and a canvas to paint the background under it. */
export const browserSaveIo = (invoke: SaveIo["invoke"]): SaveIo => ({
  invoke,
  now: () => new Date(),
  exportPng: (editor, ids, bounds, dark) =>
    exportToBlob({ editor, ids, format: "png", opts: { background: false, darkMode: dark, padding: 0, scale: 1, bounds: new Box(bounds.x, bounds.y, bounds.w, bounds.h) } }),
  compose: async (png, size, background, window) => {
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(size.w);
    canvas.height = Math.round(size.h);
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("no canvas to draw the page on");
    ctx.fillStyle = background.colour;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (background.image) {
      const img = await loadImage(background.image);
      const place = backgroundPlacement(background.size, window, { w: img.naturalWidth || window.w, h: img.naturalHeight || window.h });
      for (const tile of windowTiles(window, size)) ctx.drawImage(img, tile.x + place.x, tile.y + place.y, place.w, place.h);
    }
    const url = URL.createObjectURL(png);
    try {
      ctx.drawImage(await loadImage(url), 0, 0, canvas.width, canvas.height);
    } finally {
      URL.revokeObjectURL(url);
    }
    const out = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!out) throw new Error("the page could not be encoded");
    return new Uint8Array(await out.arrayBuffer());
  },
});
