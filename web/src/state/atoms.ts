import { atom } from "jotai";
import { configStore } from "../shell/store";
import { configAtom, persistedAtom } from "./persisted";
import { BASIC_ORDER_KEY, DEFAULT_ASSIST_ORDER, DEFAULT_BASIC_ORDER, DEFAULT_BRUSH_ORDER, parseBasicOrder } from "./toolbar/orders";

// The settings every page shares. Their keys and defaults are read by the native side and by
// other windows, so they do not change.

export type SkinPosition = "top-left" | "top-right" | "bottom-left" | "bottom-right";

export type ToolStyle = {
  drawColor?: string;
  drawSize?: string;
  dashStyle?: string;
  font?: string;
  arrowheadStartStyle?: string;
  arrowheadEndStyle?: string;
  geo?: string;
  drawWidth?: number;
  opacity?: number;
};

export type ToolState = {
  protected: boolean;
  tool: string | null;
  drawColor: string;
  drawSize: string;
  dashStyle: string;
  font: string;
  arrowheadStartStyle: string;
  arrowheadEndStyle: string;
  geo: string;
  toolStyles: Record<string, ToolStyle>;
  eraserMode?: "stroke" | "partial";
  areaEraserSize?: number;
};

/** The style every styleable tool starts from before its own differences. */
export const baseStyle: Required<Omit<ToolStyle, "drawWidth" | "opacity">> = {
  drawColor: "red",
  drawSize: "m",
  dashStyle: "draw",
  font: "draw",
  arrowheadStartStyle: "none",
  arrowheadEndStyle: "arrow",
  geo: "rectangle",
};

export const defaultToolState: ToolState = {
  protected: false,
  tool: null,
  ...baseStyle,
  toolStyles: {
    draw: { ...baseStyle },
    geo: { ...baseStyle },
    geometry: { ...baseStyle, geo: "cuboid" },
    arrow: { ...baseStyle },
    curvedArrow: { ...baseStyle, dashStyle: "solid" },
    text: { ...baseStyle, font: "sans" },
    note: { ...baseStyle },
    line: { ...baseStyle, dashStyle: "solid" },
    highlight: { ...baseStyle, drawColor: "yellow", dashStyle: "solid", opacity: 0.5 },
  },
};

export type RightClickAction = "clear" | "exit" | "keepText" | "keepImage";
export type RightClickSettings = { enabled: boolean; single: RightClickAction; double: RightClickAction };
export const defaultRightClickSettings: RightClickSettings = { enabled: false, single: "clear", double: "exit" };

export type LaserSettings = { delay: number; size: number; opacity: number };

export const i18nAtom = persistedAtom<string>("i18n", "zh");

export const cursorAtom = persistedAtom<string | null>("cursor", null);
export const skinSizeAtom = persistedAtom<number>("skin.size", 30);
export const cursorVisibleAtom = persistedAtom<boolean>("cursor.visible", true);
export const cursorHideSystemAtom = persistedAtom<boolean>("cursor.hide_system", false);
export const cursorClickEffectAtom = persistedAtom<boolean>("cursor.click_effect", true);
export const cursorAlwaysVisibleAtom = persistedAtom<boolean>("cursor.always_visible", false);
export const cursorThreeTapAtom = persistedAtom<boolean>("cursor.three_tap", false);
export const cursorTopAtom = persistedAtom<boolean>("cursor.top", true);
export const skinPositionAtom = persistedAtom<SkinPosition>("skin.position", "top-left");
export const localCursorsAtom = persistedAtom<unknown[]>("local_cursors", []);

export const toolbarAtom = persistedAtom<ToolState>("toolbar", defaultToolState);
export const toolbarDirectionAtom = persistedAtom<"horizontal" | "vertical">("toolbar.direction", "horizontal");
export const toolbarLayoutAtom = persistedAtom<string>("toolbar.layout", "double-line");
export const toolbarAutoExpandAtom = persistedAtom<boolean>("toolbar.autoExpand", true);
export const toolbarCollapseOnExitBrushAtom = persistedAtom<boolean>("toolbar.collapseOnExitBrush", true);
export const toolbarSmartShapeEnabledAtom = persistedAtom<boolean>("toolbar.smartShapeEnabled", true);
export const toolbarHighlightSmartShapeEnabledAtom = persistedAtom<boolean>("toolbar.highlightSmartShapeEnabled", true);
export const toolbarPaginationAtom = persistedAtom<Record<string, number>>("toolbar.pagination", {});
export const toolbarVisibleAtom = persistedAtom<boolean>("toolbar.visible", true);
export const toolbarProtectedAtom = persistedAtom<boolean>("toolbar.protected", false);
export const toolbarBookmarkNameVisibleAtom = configAtom<boolean>("toolbar.bookmark_name_visible", false);

// The bar's tool orders (config.json, normalised on every read: state/toolbar/orders.ts). The brush
// and assist orders are set by whoever reads them (the toolbar page's poll and its order event);
// the basic order follows the store by itself.
export const brushToolOrderAtom = atom<string[]>([...DEFAULT_BRUSH_ORDER]);
export const assistToolOrderAtom = atom<string[]>([...DEFAULT_ASSIST_ORDER]);
const basicToolOrderValueAtom = atom<string[]>([...DEFAULT_BASIC_ORDER]);
basicToolOrderValueAtom.onMount = (set) => configStore.subscribeToChanges(BASIC_ORDER_KEY, (value) => set(parseBasicOrder(value)));
export const basicToolOrderAtom = atom(
  (get) => get(basicToolOrderValueAtom),
  (_get, set, next: string[]) => set(basicToolOrderValueAtom, next),
);

// Presentation preferences (written by the presentation settings page, followed by the toolbar page).
export const powerpointSupportAtom = persistedAtom<boolean>("powerpoint.support", true);
export const powerpointAutoAnnotateAtom = persistedAtom<boolean>("powerpoint.autoAnnotate", false);
export const powerpointAutoScreenshotAtom = persistedAtom<boolean>("powerpoint.autoScreenshot", false);
export const powerpointSupportWpsAtom = persistedAtom<boolean>("powerpoint.supportWps", true);
export const powerpointAutoSaveInkAtom = persistedAtom<boolean>("powerpoint.autoSaveInk", false);

export const countdownWatermarkAtom = persistedAtom<boolean>("countdownWatermark", true);
export const countdownAudioAtom = persistedAtom<boolean>("countdownAudio", false);
export const whiteboardWatermarkAtom = persistedAtom<boolean>("whiteboardWatermark", true);
export const whiteboardRightClickActionAtom = persistedAtom<string>("whiteboardRightClickAction", "none");
export const whiteboardAutoSaveAtom = persistedAtom<boolean>("whiteboard.autoSave", true);

export const canvasLaserSettingsAtom = configAtom<LaserSettings>("canvas.laserSettings", { delay: 1200, size: 4, opacity: 0.7 });
export const canvasWheelBrushSizeEnabledAtom = persistedAtom<boolean>("canvas.wheelBrushSizeEnabled", false);
export const canvasScribbleEraseEnabledAtom = persistedAtom<boolean>("canvas.scribbleEraseEnabled", false);
export const rightClickActionAtom = persistedAtom<RightClickSettings | RightClickAction>("rightClickAction", defaultRightClickSettings);
export const canvasCursorVisibleAtom = persistedAtom<boolean>("canvas.cursorVisible", false);

/** Every persisted atom of the root chunk by storage key (tests and tools walk it). */
export const persistedAtoms = {
  i18n: i18nAtom,
  cursor: cursorAtom,
  "skin.size": skinSizeAtom,
  "cursor.visible": cursorVisibleAtom,
  "cursor.hide_system": cursorHideSystemAtom,
  "cursor.click_effect": cursorClickEffectAtom,
  "cursor.always_visible": cursorAlwaysVisibleAtom,
  "cursor.three_tap": cursorThreeTapAtom,
  "cursor.top": cursorTopAtom,
  "skin.position": skinPositionAtom,
  local_cursors: localCursorsAtom,
  toolbar: toolbarAtom,
  "toolbar.direction": toolbarDirectionAtom,
  "toolbar.layout": toolbarLayoutAtom,
  "toolbar.autoExpand": toolbarAutoExpandAtom,
  "toolbar.collapseOnExitBrush": toolbarCollapseOnExitBrushAtom,
  "toolbar.smartShapeEnabled": toolbarSmartShapeEnabledAtom,
  "toolbar.highlightSmartShapeEnabled": toolbarHighlightSmartShapeEnabledAtom,
  "toolbar.pagination": toolbarPaginationAtom,
  "toolbar.visible": toolbarVisibleAtom,
  "toolbar.protected": toolbarProtectedAtom,
  "toolbar.bookmark_name_visible": toolbarBookmarkNameVisibleAtom,
  "powerpoint.support": powerpointSupportAtom,
  "powerpoint.autoAnnotate": powerpointAutoAnnotateAtom,
  "powerpoint.autoScreenshot": powerpointAutoScreenshotAtom,
  "powerpoint.supportWps": powerpointSupportWpsAtom,
  "powerpoint.autoSaveInk": powerpointAutoSaveInkAtom,
  countdownWatermark: countdownWatermarkAtom,
  countdownAudio: countdownAudioAtom,
  whiteboardWatermark: whiteboardWatermarkAtom,
  whiteboardRightClickAction: whiteboardRightClickActionAtom,
  "whiteboard.autoSave": whiteboardAutoSaveAtom,
  "canvas.laserSettings": canvasLaserSettingsAtom,
  "canvas.wheelBrushSizeEnabled": canvasWheelBrushSizeEnabledAtom,
  "canvas.scribbleEraseEnabled": canvasScribbleEraseEnabledAtom,
  rightClickAction: rightClickActionAtom,
  "canvas.cursorVisible": canvasCursorVisibleAtom,
} as const;
