/** The style of each toolbar tool, from the stored toolbar record, and what the editor gets of it. */

export type StoredToolStyle = {
  drawColor?: unknown;
  drawSize?: unknown;
  dashStyle?: unknown;
  font?: unknown;
  arrowheadStartStyle?: unknown;
  arrowheadEndStyle?: unknown;
  geo?: unknown;
  drawWidth?: unknown;
  opacity?: unknown;
};

export type ToolStyle = {
  color: string;
  size: string;
  dash: string;
  font: string;
  arrowheadStart: string;
  arrowheadEnd: string;
  geo: string;
  drawWidth?: number;
  opacity?: number;
  /** A stored hex colour: the kit's style keeps the default, the shapes drawn carry this one. */
  customColor?: string;
};

export const CENTER_SHAPES = ["center-square", "center-circle", "center-ellipse"] as const;
export const SOLIDS = ["cuboid", "cylinder", "cone", "sphere"] as const;
/** The geometry picker's order. */
export const GEOMETRY_GEOS = [...CENTER_SHAPES, ...SOLIDS] as const;

export function isGeometryGeo(geo: unknown): geo is (typeof GEOMETRY_GEOS)[number] {
  return typeof geo === "string" && (GEOMETRY_GEOS as readonly string[]).includes(geo);
}

const base: ToolStyle = { color: "red", size: "m", dash: "draw", font: "draw", arrowheadStart: "none", arrowheadEnd: "arrow", geo: "rectangle" };

const perTool: Record<string, Partial<ToolStyle>> = {
  geo: { geo: "rectangle" },
  geometry: { geo: "cuboid" },
  curvedArrow: { dash: "solid" },
  line: { dash: "solid" },
  text: { font: "sans" },
  highlight: { color: "yellow", dash: "solid", opacity: 0.5 },
};

const HEX = /^#[0-9a-fA-F]{6}$/;
const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

export function clampHighlightOpacity(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0.5;
  return Math.min(1, Math.max(0.01, value));
}

/** A tool's style: the tool's defaults under whatever the stored record gives. */
export function resolveToolStyle(tool: string, stored: StoredToolStyle | undefined): ToolStyle {
  const defaults = { ...base, ...perTool[tool] };
  const s = stored ?? {};
  const color = text(s.drawColor);
  const out: ToolStyle = {
    // A custom hex colour is not one of the kit's colours: the tool's own default stands in for
    // the kit, and the shapes drawn carry the hex colour in their meta instead.
    color: color && !HEX.test(color) ? color : defaults.color,
    size: text(s.drawSize) ?? defaults.size,
    dash: text(s.dashStyle) ?? defaults.dash,
    font: text(s.font) ?? defaults.font,
    arrowheadStart: text(s.arrowheadStartStyle) ?? defaults.arrowheadStart,
    arrowheadEnd: text(s.arrowheadEndStyle) ?? defaults.arrowheadEnd,
    geo: text(s.geo) ?? defaults.geo,
  };
  if (tool === "geometry" && !isGeometryGeo(out.geo)) out.geo = "cuboid";
  if (tool === "geo" && isGeometryGeo(out.geo)) out.geo = "rectangle";
  if (typeof s.drawWidth === "number" && Number.isFinite(s.drawWidth)) out.drawWidth = s.drawWidth;
  if (tool === "highlight") out.opacity = clampHighlightOpacity(s.opacity);
  if (color && HEX.test(color)) out.customColor = color.toLowerCase();
  return out;
}

/** The geo style handed to the kit, which knows neither the centre shapes nor the solids. */
export function kitGeo(geo: string): string {
  if (geo === "center-circle" || geo === "center-ellipse") return "ellipse";
  if (geo === "" || geo === "center-square" || (SOLIDS as readonly string[]).includes(geo)) return "rectangle";
  return geo;
}

/** The editor tool that the geometry tool selects for a geo. */
export function geometryEditorTool(geo: string): string {
  return isGeometryGeo(geo) ? geo : "geo";
}

/** The editor tool of a toolbar tool name. */
export function editorToolFor(tool: string, style: ToolStyle): string {
  switch (tool) {
    case "draw":
      return "independent-draw";
    case "curvedArrow":
      return "curved-arrow";
    case "geometry":
      return geometryEditorTool(style.geo);
    case "mouse":
      return "select";
    default:
      return tool;
  }
}
