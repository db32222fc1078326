import type { Editor, TLImageShape, TLShapeId } from "tldraw";
import { invoke } from "../../shell/ipc";
import { fitImage, nextImagePercent, scaledImageBox } from "./scale";

export const IMAGE_BASE_WIDTH = "viewportImageBaseWidth";
export const IMAGE_BASE_HEIGHT = "viewportImageBaseHeight";

const TYPES: Record<string, string> = { jpg: "image/jpeg", jpeg: "image/jpeg", png: "image/png", gif: "image/gif", webp: "image/webp" };

/** The picture type of a picked file by its name; only the four raster types are taken. */
export function imageTypeOf(path: string): string | null {
  const match = /\.([A-Za-z0-9]+)$/.exec(path);
  return (match && TYPES[match[1]!.toLowerCase()]) ?? null;
}

function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * Lets the user pick one picture and puts it in the middle of the view at 95 % of it. The picked
 * file is in the file-system scope, so it is read through the file-system plug-in. Resolves to
 * the new image's id, or null when the user picked nothing.
 */
export async function insertImage(editor: Editor): Promise<TLShapeId | null> {
  const picked = await invoke("plugin:dialog|open", {
    multiple: false,
    directory: false,
    filters: [{ name: "图片", extensions: ["jpg", "png", "gif", "webp"] }],
  });
  if (typeof picked !== "string" || picked === "") return null;
  const type = imageTypeOf(picked);
  if (!type) throw new Error(`not a picture this board takes: ${picked}`);
  const data = await invoke("plugin:fs|read_file", { path: picked });
  if (typeof data !== "string") throw new Error("the picture could not be read");
  const name = picked.split(/[\\/]/).pop() || "image";
  const file = new File([decodeBase64(data)], name, { type });

  const before = new Set(editor.getCurrentPageShapeIds());
  const viewport = editor.getViewportPageBounds();
  await editor.putExternalContent({ type: "files", files: [file], point: viewport.center, ignoreParent: false });
  const image = [...editor.getCurrentPageShapeIds()].map((id) => editor.getShape(id)).find((s): s is TLImageShape => !!s && !before.has(s.id) && s.type === "image");
  if (!image) throw new Error("the picture could not be placed");

  const size = fitImage({ w: image.props.w, h: image.props.h }, { w: viewport.w, h: viewport.h });
  editor.updateShapes<TLImageShape>([
    {
      id: image.id,
      type: "image",
      x: viewport.center.x - size.w / 2,
      y: viewport.center.y - size.h / 2,
      rotation: 0,
      props: { w: size.w, h: size.h },
      meta: { ...image.meta, [IMAGE_BASE_WIDTH]: size.w, [IMAGE_BASE_HEIGHT]: size.h },
    },
  ]);
  editor.updateInstanceState({ isToolLocked: false });
  editor.setCurrentTool("select");
  editor.select(image.id);
  return image.id;
}

/** An image with both base sizes is a background image. */
export function isBackgroundImage(meta: Record<string, unknown>): boolean {
  return typeof meta[IMAGE_BASE_WIDTH] === "number" && typeof meta[IMAGE_BASE_HEIGHT] === "number";
}

/**
 * One wheel step on an inserted image: 5 % of its base size larger (up) or smaller, about its
 * centre. Resolves to the new percent, or null when the image has no usable base size.
 */
export function scaleImageByWheel(editor: Editor, id: TLShapeId, up: boolean): number | null {
  const image = editor.getShape<TLImageShape>(id);
  if (!image || image.type !== "image") return null;
  const base = { w: image.meta[IMAGE_BASE_WIDTH], h: image.meta[IMAGE_BASE_HEIGHT] };
  const percent = nextImagePercent(image.props.w, base, up);
  if (percent === null) return null;
  const box = scaledImageBox({ x: image.x, y: image.y, w: image.props.w, h: image.props.h }, { w: base.w as number, h: base.h as number }, percent);
  editor.updateShapes<TLImageShape>([{ id, type: "image", x: box.x, y: box.y, props: { w: box.w, h: box.h } }]);
  return percent;
}
