/** How the editor's cursor shows: "editor" leaves the kit's, the others are the classes of kit.css. */
export type CursorMode = "hidden" | "nativeSkin" | "editor";

export function cursorClassName(mode: CursorMode): string {
  return mode === "hidden" ? "tb-cursor-hidden" : mode === "nativeSkin" ? "tb-cursor-native-skin" : "";
}
