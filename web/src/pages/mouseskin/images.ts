import { invoke } from "../../shell/ipc";

const call = invoke as unknown as (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;

const MIME: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
  // Pack previews of animated cursors.
  gif: "image/gif",
};

/** A local image as a URL the page can show: its bytes read through the fs plug-in. */
export async function localImageUrl(path: string): Promise<string> {
  if (path.startsWith("http") || path.startsWith("data:")) return path;
  const ext = (path.split(".").pop() ?? "").toLowerCase();
  const base64 = (await call("plugin:fs|read_file", { path })) as string;
  return `data:${MIME[ext] ?? "application/octet-stream"};base64,${base64}`;
}

export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("the image could not be read"));
    img.src = url;
  });
}

/** A small copy for the skin list, so page storage does not hold whole images. */
export async function smallThumbnail(url: string, side = 96): Promise<string> {
  const img = await loadImage(url);
  const canvas = document.createElement("canvas");
  canvas.width = side;
  canvas.height = side;
  const ctx = canvas.getContext("2d");
  if (!ctx) return url;
  ctx.drawImage(img, 0, 0, side, side);
  return canvas.toDataURL("image/png");
}

/** One file picked in the file dialog, or null when none was. */
export async function pickFile(filterName: string, extensions: string[], title?: string): Promise<string | null> {
  const picked = await call("plugin:dialog|open", {
    options: {
      ...(title === undefined ? {} : { title }),
      multiple: false,
      directory: false,
      filters: [{ name: filterName, extensions }],
    },
  });
  return typeof picked === "string" ? picked : null;
}

export const pickImage = (title: string, filterName: string) => pickFile(filterName, ["png", "jpg", "jpeg", "webp"], title);
