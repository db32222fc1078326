import type { TFunction } from "i18next";

export type HotkeyRow = { title: string; name: string; value?: string; readonly?: boolean; singleKey?: boolean };
/** Two rows shown side by side on one line. */
export type HotkeyPair = readonly [HotkeyRow, HotkeyRow];
export type HotkeyGroup = { id: string; name: string; hotkeys: ReadonlyArray<HotkeyRow | HotkeyPair> };

export const isPair = (item: HotkeyRow | HotkeyPair): item is HotkeyPair => Array.isArray(item);

const row = (t: TFunction, name: string, titleKey: string, extra: Partial<HotkeyRow> = {}): HotkeyRow => ({
  name,
  // A bare word names a text of the hotkey page; a dotted key is used as it stands.
  title: t(titleKey.includes(".") ? titleKey : `settings.hotkey.hotkeys.${titleKey}`),
  ...extra,
});

/** The page's groups in tab order, built from the translation function on every render. */
export function hotkeyGroups(t: TFunction): HotkeyGroup[] {
  const r = (name: string, titleKey: string, extra?: Partial<HotkeyRow>) => row(t, name, titleKey, extra);
  const colour = (name: string, titleKey: string) => r(name, titleKey, { singleKey: true });
  return [
    {
      id: "toolbar",
      name: t("settings.hotkey.groups.toolbar"),
      hotkeys: [
        r("hotkey_tool_darw", "pencil"),
        r("hotkey_tool_rectangle", "rectangle"),
        r("hotkey_tool_arrow", "arrow"),
        r("hotkey_tool_text", "text"),
        r("hotkey_tool_note", "note"),
        r("hotkey_tool_ellipse", "circle"),
        r("hotkey_tool_line", "line"),
        r("hotkey_tool_cloud", "cloud"),
        r("hotkey_tool_highlight", "highlight"),
        r("hotkey_tool_laser", "laser"),
        r("hotkey_tool_image", "image"),
      ],
    },
    {
      id: "toolbar-action",
      name: t("settings.hotkey.groups.toolbarAction"),
      hotkeys: [
        r("hotkey_tool_mouse", "mouse"),
        r("hotkey_tool_select", "selectTrack"),
        [r("hotkey_tool_eraser", "toolbar.tools.eraserStroke"), r("hotkey_tool_eraser_partial", "toolbar.tools.eraserPartial")],
        [r("hotkey_tool_clear", "toolbar.tools.clear"), r("hotkey_tool_clear_keep_text", "canvas.keepText")],
        r("hotkey_tool_undo", "undo"),
        r("hotkey_toolbar_toggle", "toggleToolbar"),
        r("hotkey_exit", "exit", { value: "ESC", readonly: true }),
        r("hotkey_smart_shape_toggle", "canvas.smartShape"),
      ],
    },
    {
      id: "toolbar-color",
      name: t("settings.hotkey.groups.toolbarColor"),
      hotkeys: [
        colour("hotkey_line_draw", "solid"),
        colour("hotkey_line_dashed", "dashed"),
        colour("hotkey_color_red", "red"),
        colour("hotkey_color_yellow", "yellow"),
        colour("hotkey_color_blue", "blue"),
        colour("hotkey_color_green", "green"),
        colour("hotkey_color_black", "black"),
        colour("hotkey_color_grey", "grey"),
        colour("hotkey_color_white", "white"),
        colour("hotkey_color_violet", "violet"),
      ],
    },
    {
      id: "tools",
      name: t("settings.hotkey.groups.tools"),
      hotkeys: [
        r("hotkey_screenshot", "settings.features.screenshot"),
        r("hotkey_tool_magnifier", "settings.features.magnifier"),
        r("hotkey_tool_spotlight", "settings.features.spotlight"),
        r("hotkey_tool_whiteboard", "settings.features.whiteboard"),
        r("hotkey_tool_countdown", "settings.features.countdown"),
        r("hotkey_tool_quick_draw", "quickDraw"),
      ],
    },
    {
      id: "cursor",
      name: t("settings.hotkey.groups.cursor"),
      hotkeys: [r("hotkey_skin_visible_toggle", "toggleVisibility")],
    },
    {
      id: "screenshot",
      name: t("settings.hotkey.groups.screenshot"),
      hotkeys: [r("hotkey_screenshot_save", "saveLocal")],
    },
  ];
}
