import { BASIC_TOOL_ACTIONS, type BasicToolEntry } from "../../../state/toolbar";
import type { ButtonAction } from "./actions";

// The bar's shape as data: its groups in the stored orders, the pagers of the single-line bars,
// the style panel's contents per tool and the numbers of its controls.

export type Layout = "single-line" | "double-line";
export type Direction = "horizontal" | "vertical";
export type GroupKind = "brush" | "assist" | "basic";

export type BarButton = ButtonAction & { id: string };
export type BarGroup = { kind: GroupKind; buttons: BarButton[]; pageSize?: number };

/** Buttons per pager page in the single-line bars. */
export const PAGE_SIZES: Record<Exclude<GroupKind, "basic">, number> = { brush: 6, assist: 2 };

export function basicButton(entry: string): BarButton | undefined {
  const action = BASIC_TOOL_ACTIONS[entry as BasicToolEntry];
  return action ? { id: entry, ...action } : undefined;
}

/** The non-empty groups in bar order; dividers stand between neighbours of this list only. */
export function barGroups(orders: { brush: readonly string[]; assist: readonly string[]; basic: readonly string[] }, layout: Layout): BarGroup[] {
  const paged = layout === "single-line";
  const groups: BarGroup[] = [
    { kind: "brush", buttons: orders.brush.map((tool) => ({ id: tool, tool })), ...(paged ? { pageSize: PAGE_SIZES.brush } : {}) },
    { kind: "assist", buttons: orders.assist.map((tool) => ({ id: tool, tool })), ...(paged ? { pageSize: PAGE_SIZES.assist } : {}) },
    { kind: "basic", buttons: orders.basic.flatMap((entry) => basicButton(entry) ?? []) },
  ];
  return groups.filter((g) => g.buttons.length > 0);
}

/** The "toolbar.pagination" key of a pager: page size × 1000 + number of tools (6012). */
export const pagerKey = (size: number, count: number) => size * 1000 + count;

export const lastPage = (size: number, count: number) => Math.max(0, Math.ceil(count / size) - 1);

/** The stored page of a pager, 0 when missing, clamped to its last page. */
export function pagerPage(pagination: Record<string, number> | null | undefined, size: number, count: number): number {
  const stored = pagination?.[String(pagerKey(size, count))];
  const page = typeof stored === "number" && Number.isFinite(stored) ? Math.trunc(stored) : 0;
  return Math.min(lastPage(size, count), Math.max(0, page));
}

export function pageButtons<T>(buttons: readonly T[], size: number, page: number): T[] {
  return buttons.slice(page * size, page * size + size);
}

/** Selected: its tool is current (the arrow button also for curvedArrow), never a clear button, erasers by mode. */
export function isSelected(button: ButtonAction, tool: string | null, eraserMode: string | undefined): boolean {
  if (button.tool === "clear") return false;
  const own = button.tool === "arrow" && tool === "curvedArrow" ? "curvedArrow" : button.tool;
  if (own !== tool) return false;
  if (button.tool === "eraser") return (eraserMode ?? "stroke") === (button.eraserMode ?? "stroke");
  return true;
}

/** The translation key of a button's label. */
export function labelKey(button: BarButton, tool: string | null): string {
  if (button.tool === "clear" && button.keepText) return "canvas.keepText";
  if (button.id === "eraserStroke") return "toolbar.tools.eraserStroke";
  if (button.id === "eraserPartial") return "toolbar.tools.eraserPartial";
  if (button.tool === "arrow" && tool === "curvedArrow") return "toolbar.tools.curvedArrow";
  return `toolbar.tools.${button.id === "clear" ? "clear" : button.tool}`;
}

// ---- style panel ---------------------------------------------------------------------------------

export const STYLE_PANEL_TOOLS: ReadonlySet<string> = new Set(["draw", "geo", "geometry", "arrow", "curvedArrow", "text", "note", "line", "highlight"]);
export const WIDTH_TOOLS: ReadonlySet<string> = new Set(["draw", "arrow", "curvedArrow", "geo", "geometry", "text", "line", "highlight"]);

export type StyleItem =
  | "smartShape"
  | "fonts"
  | "curvedArrowToggle"
  | "arrowheads"
  | "geoShapes"
  | "geometryStyles"
  | "width"
  | "noteSizes"
  | "dashStyles"
  | "colours"
  | "transparency"
  | "divider";

/** The style panel's contents for a tool, in order; none for tools without one. */
export function styleItems(tool: string | null): StyleItem[] {
  if (!tool || !STYLE_PANEL_TOOLS.has(tool)) return [];
  const items: StyleItem[] = [];
  if (tool === "draw" || tool === "highlight") items.push("smartShape", "divider");
  if (tool === "text") items.push("fonts");
  if (tool === "arrow" || tool === "curvedArrow") items.push("curvedArrowToggle");
  if (tool === "arrow") items.push("arrowheads");
  if (tool === "geo") items.push("geoShapes");
  if (tool === "geometry") items.push("geometryStyles");
  if (["text", "arrow", "curvedArrow", "geo", "geometry"].includes(tool)) items.push("divider");
  if (WIDTH_TOOLS.has(tool)) items.push("width");
  if (tool === "note") items.push("noteSizes");
  if (tool !== "highlight") items.push("divider", "dashStyles");
  items.push("divider", "colours");
  if (tool === "highlight") items.push("transparency");
  return items;
}

export const PALETTE = [
  { id: "red", colour: "#E03131", key: "red", base: true },
  { id: "yellow", colour: "#F1AC4B", key: "yellow", base: true },
  { id: "blue", colour: "#4465E9", key: "blue", base: true },
  { id: "violet", colour: "#AE3EC9", key: "violet", base: true },
  { id: "green", colour: "#099268", key: "green", base: true },
  { id: "black", colour: "#3D3D3D", key: "black", base: true },
  { id: "grey", colour: "#9FA8B2", key: "grey", base: true },
  { id: "white", colour: "#FFFFFF", key: "white", base: true },
  { id: "light-red", colour: "#F87777", key: "lightRed", base: false },
  { id: "orange", colour: "#E16919", key: "orange", base: false },
  { id: "light-blue", colour: "#4BA1F1", key: "lightBlue", base: false },
  { id: "light-violet", colour: "#E085F4", key: "lightViolet", base: false },
  { id: "light-green", colour: "#4CB05E", key: "lightGreen", base: false },
] as const;

export const colourOf = (id: string) => PALETTE.find((p) => p.id === id)?.colour ?? "#E03131";

/** The single-line bar shows the base colours as dots and the light ones in the popover; the double-line bar all in the popover. */
export function colourGroups(layout: Layout): { dots: string[]; popover: string[] } {
  const base = PALETTE.filter((p) => p.base).map((p) => p.id);
  const light = PALETTE.filter((p) => !p.base).map((p) => p.id);
  return layout === "single-line" ? { dots: base, popover: light } : { dots: [], popover: [...base, ...light] };
}

export const NOTE_SIZES = [
  { id: "s", dot: 4, key: "toolbar.sizes.thin" },
  { id: "m", dot: 8, key: "toolbar.sizes.medium" },
  { id: "l", dot: 10, key: "toolbar.sizes.thick" },
  { id: "xl", dot: 12, key: "toolbar.sizes.extraThick" },
] as const;
export const DASH_STYLES = ["draw", "dashed", "solid"] as const;
export const FONTS = ["sans", "serif", "mono", "draw"] as const;
export const ARROWHEADS = ["none", "arrow", "triangle", "square", "dot", "diamond", "triangle-inverted", "bar"] as const;
export const GEO_SHAPES_HORIZONTAL = [
  "rectangle",
  "cloud",
  "ellipse",
  "arrow-down",
  "arrow-up",
  "arrow-left",
  "arrow-right",
  "check-box",
  "diamond",
  "hexagon",
  "octagon",
  "oval",
  "pentagon",
  "rhombus-2",
  "rhombus",
  "star",
  "trapezoid",
  "triangle",
  "x-box",
] as const;

/** The vertical bar lists ellipse second, cloud third and triangle fourth. */
export function geoShapes(direction: Direction): string[] {
  if (direction === "horizontal") return [...GEO_SHAPES_HORIZONTAL];
  const rest = GEO_SHAPES_HORIZONTAL.filter((s) => !["rectangle", "ellipse", "cloud", "triangle"].includes(s));
  return ["rectangle", "ellipse", "cloud", "triangle", ...rest];
}

export const GEOMETRY_STYLE_LIST = [
  { id: "center-square", key: "toolbar.geoStyles.centerSquare" },
  { id: "center-circle", key: "toolbar.geoStyles.centerCircle" },
  { id: "center-ellipse", key: "toolbar.geoStyles.centerEllipse" },
  { id: "cuboid", key: "toolbar.geoStyles.cuboid" },
  { id: "cylinder", key: "toolbar.geoStyles.cylinder" },
  { id: "cone", key: "toolbar.geoStyles.cone" },
  { id: "sphere", key: "toolbar.geoStyles.sphere" },
] as const;

// ---- width and transparency ----------------------------------------------------------------------

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export type WidthControl = {
  sliderMin: number;
  sliderMax: number;
  sliderValue: number;
  minusDisabled: boolean;
  plusDisabled: boolean;
  minus: number;
  plus: number;
};

/** The width control around the effective width w of a tool whose limits are min..max. */
export function widthControl(w: number, min: number, max: number): WidthControl {
  const lo = Math.floor(min);
  const hi = Math.ceil(min);
  return {
    sliderMin: lo,
    sliderMax: max,
    sliderValue: w < hi ? lo : Math.round(w),
    minusDisabled: w <= min,
    plusDisabled: w >= max,
    minus: clamp(w <= hi ? min : Math.max(hi, w - 1), min, max),
    plus: clamp(w < hi ? hi : w + 1, min, max),
  };
}

/** A slider value as a width: clamped to the tool's limits. */
export const widthFromSlider = (value: number, min: number, max: number) => clamp(value, min, max);

/** Highlighter transparency in percent (0..99) from its opacity, and back. */
export const transparencyOf = (opacity: number) => clamp(Math.round((1 - opacity) * 100), 0, 99);
export const opacityOf = (transparency: number) => clamp((100 - transparency) / 100, 0.01, 1);
