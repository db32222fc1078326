import { baseStyle, defaultToolState, type ToolState, type ToolStyle } from "../atoms";

// Tool identifiers and the style rules that the tool bar, the tutorial and the drawing pages share.

export type { ToolState, ToolStyle };

export const TOOL_IDS = [
  "mouse",
  "select",
  "draw",
  "smartShape",
  "arrow",
  "curvedArrow",
  "text",
  "image",
  "note",
  "highlight",
  "line",
  "laser",
  "frame",
  "magnifier",
  "whiteboard",
  "spotlight",
  "countdown",
  "quickDraw",
  "screenshotSave",
  "eraser",
  "undo",
  "clear",
  "close",
  "geo",
  "geometry",
] as const;

export type ToolId = (typeof TOOL_IDS)[number];

export const STYLEABLE_TOOLS: ReadonlySet<string> = new Set(["draw", "geo", "geometry", "arrow", "curvedArrow", "text", "note", "line", "highlight"]);
export const STROKE_WIDTH_TOOLS: ReadonlySet<string> = new Set(["draw", "arrow", "curvedArrow", "geo", "geometry", "text", "line", "highlight"]);
export const GEOMETRY_STYLES: ReadonlySet<string> = new Set(["center-square", "center-circle", "center-ellipse", "cuboid", "cylinder", "cone", "sphere"]);

export type ResolvedStyle = Required<Omit<ToolStyle, "drawWidth" | "opacity">> & Pick<ToolStyle, "drawWidth" | "opacity">;

const TOP_LEVEL_KEYS = ["drawColor", "drawSize", "dashStyle", "font", "arrowheadStartStyle", "arrowheadEndStyle", "geo"] as const;

const commonDefaults: ResolvedStyle = baseStyle;

/** The style a styleable tool starts from. */
export function toolDefaults(tool: string): ResolvedStyle {
  return { ...commonDefaults, ...(STYLEABLE_TOOLS.has(tool) ? defaultToolState.toolStyles[tool] : {}) };
}

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

function topLevel(state: Partial<ToolState>): Partial<ResolvedStyle> {
  const out: Partial<ResolvedStyle> = {};
  for (const key of TOP_LEVEL_KEYS) {
    const value = state[key];
    if (typeof value === "string") out[key] = value;
  }
  return out;
}

/** The style a tool draws with: its defaults, the record's common values, then its own entry. */
export function resolveStyle(state: Partial<ToolState>, tool: string | null | undefined = state.tool): ResolvedStyle {
  if (!tool || !STYLEABLE_TOOLS.has(tool)) return { ...commonDefaults, ...topLevel(state) };
  const defaults = toolDefaults(tool);
  const own = state.toolStyles && typeof state.toolStyles === "object" ? state.toolStyles[tool] : undefined;
  const style: ResolvedStyle = {
    ...defaults,
    ...topLevel(state),
    ...(tool === "geometry" ? { geo: "cuboid" } : {}),
    ...(own && typeof own === "object" ? own : {}),
  };
  // Colours outside the palette (old records kept hexadecimal values) fall back to the tool's own.
  if (!style.drawColor || HEX_COLOUR.test(style.drawColor)) style.drawColor = defaults.drawColor;
  if (tool === "geometry" && !GEOMETRY_STYLES.has(style.geo)) style.geo = "cuboid";
  return style;
}

/** The shape the geo tool draws: a solid or centred style kept in its entry shows as a rectangle. */
export function geoToolShape(state: Partial<ToolState>): string {
  const geo = resolveStyle(state, "geo").geo;
  return GEOMETRY_STYLES.has(geo) ? "rectangle" : geo;
}

/** A new record with the tool's style changed; tools without a style leave the record as it is. */
export function updateStyle(state: ToolState, tool: string, changes: Partial<ToolStyle>): ToolState {
  if (!STYLEABLE_TOOLS.has(tool)) return state;
  const existing = state.toolStyles?.[tool] ?? {};
  return { ...state, toolStyles: { ...state.toolStyles, [tool]: { ...resolveStyle(state, tool), ...existing, ...changes } } };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

const DRAW_BASE: Record<string, number> = { s: 2, l: 5, xl: 10 };
const TEXT_WIDTH: Record<string, number> = { s: 18, m: 24, l: 36, xl: 44 };
const LINE_WIDTH: Record<string, number> = { s: 2, m: 3.5, l: 5, xl: 10 };

/** The smallest and largest stroke width of a tool. */
export function strokeWidthRange(tool: string): [number, number] {
  return tool === "text" ? [8, 96] : [0.5, 50];
}

/** The width a tool draws with: its explicit width, else the width of its size step. */
export function strokeWidth(tool: string, style: Pick<ToolStyle, "drawSize" | "drawWidth">): number {
  const [min, max] = strokeWidthRange(tool);
  const explicit = typeof style.drawWidth === "number" && Number.isFinite(style.drawWidth);
  if (tool === "draw") {
    if (explicit) return clamp(style.drawWidth!, min, max);
    const base = style.drawSize === undefined || style.drawSize === "m" ? undefined : DRAW_BASE[style.drawSize];
    return base === undefined ? 4 : Math.round(base + 1);
  }
  if (explicit) return clamp(style.drawWidth!, min, max);
  const size = style.drawSize ?? "m";
  let width: number;
  if (tool === "text") width = TEXT_WIDTH[size] ?? TEXT_WIDTH.m!;
  else if (tool === "highlight") width = (TEXT_WIDTH[size] ?? TEXT_WIDTH.m!) * 1.12;
  else width = LINE_WIDTH[size] ?? LINE_WIDTH.m!;
  return clamp(width, min, max);
}

/** One wheel notch over a stroke-width tool: up (negative deltaY) thickens by 2. */
export function wheelStep(tool: string, width: number, deltaY: number): number {
  if (!STROKE_WIDTH_TOOLS.has(tool) || deltaY === 0 || !Number.isFinite(deltaY)) return width;
  const [min, max] = strokeWidthRange(tool);
  return clamp(width - Math.sign(deltaY) * 2, min, max);
}

export function highlighterOpacity(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? clamp(value, 0.01, 1) : 0.5;
}

/** The current tool as the toolbar page keeps it: "smartShape" is never left selected. */
export function normaliseTool(tool: string | null | undefined): string | null {
  if (tool === "smartShape") return "draw";
  return tool ?? null;
}
