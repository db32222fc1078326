// The application's own functions a bookmark can open.

export type FunctionKind = "settings" | "brush" | "presentation";

export type BookmarkFunction = {
  id: string;
  kind: FunctionKind;
  labelKey: string;
  defaultLabel: string;
  tool?: string;
  command?: "open_magnifier_window" | "open_spotlight_window" | "open_whiteboard_window" | "open_countdown_window";
  settingsPath?: string;
  route?: string;
};

const brush = (tool: string, defaultLabel: string): BookmarkFunction => ({
  id: `brush:${tool}`,
  kind: "brush",
  labelKey: `toolbar.tools.${tool}`,
  defaultLabel,
  tool,
});

const presentation = (tool: string, defaultLabel: string, command: BookmarkFunction["command"]): BookmarkFunction => ({
  id: `presentation:${tool}`,
  kind: "presentation",
  labelKey: `toolbar.tools.${tool}`,
  defaultLabel,
  tool,
  command,
});

export const BOOKMARK_FUNCTIONS: readonly BookmarkFunction[] = [
  {
    id: "settings:floatingball",
    kind: "settings",
    labelKey: "settings.floatingBall.title",
    defaultLabel: "Floating Ball Settings",
    settingsPath: "floatingball/general",
    route: "/settings/floatingball/general",
  },
  brush("draw", "Pencil"),
  brush("geo", "Shapes"),
  brush("arrow", "Arrow"),
  brush("text", "Text"),
  brush("note", "Note"),
  brush("line", "Line"),
  brush("laser", "Laser"),
  brush("image", "Image"),
  brush("highlight", "Highlighter"),
  brush("frame", "Frame"),
  presentation("magnifier", "Magnifier", "open_magnifier_window"),
  presentation("spotlight", "Spotlight", "open_spotlight_window"),
  presentation("whiteboard", "Whiteboard", "open_whiteboard_window"),
  presentation("countdown", "Countdown", "open_countdown_window"),
];

export const DEFAULT_FUNCTION_ID = "settings:floatingball";

/** The groups of the function picker, in their order. */
export const FUNCTION_GROUPS: readonly { kind: FunctionKind; labelKey: string }[] = [
  { kind: "settings", labelKey: "settings.floatingBall.bookmark.functionGroupSettings" },
  { kind: "brush", labelKey: "settings.floatingBall.bookmark.functionGroupBrush" },
  { kind: "presentation", labelKey: "settings.floatingBall.bookmark.functionGroupPresentation" },
];

export const functionById = (id: string): BookmarkFunction | undefined => BOOKMARK_FUNCTIONS.find((f) => f.id === id);

/** The function an id stands for when saving: an unknown id stands for the default one. */
export const savedFunctionId = (id: string) => (functionById(id) ? id : DEFAULT_FUNCTION_ID);
