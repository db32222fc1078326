/** Stroke widths by tool and size, in page units. */

export type Size = "s" | "m" | "l" | "xl";
export const SIZES: readonly Size[] = ["s", "m", "l", "xl"];

const LINE: Record<Size, number> = { s: 2, m: 3.5, l: 5, xl: 10 };
const FONT: Record<Size, number> = { s: 18, m: 24, l: 36, xl: 44 };
const HIGHLIGHT_FACTOR = 1.12;

export type WidthKind = "text" | "highlight" | "line";

const BOUNDS: Record<WidthKind, [number, number]> = { text: [8, 96], highlight: [0.5, 50], line: [0.5, 50] };

export function isSize(value: unknown): value is Size {
  return value === "s" || value === "m" || value === "l" || value === "xl";
}

export function widthKind(tool: string): WidthKind {
  return tool === "text" ? "text" : tool === "highlight" ? "highlight" : "line";
}

/** The width of a tool at a size; an unknown size counts as "m". */
export function strokeWidth(tool: string, size: unknown): number {
  const s = isSize(size) ? size : "m";
  const kind = widthKind(tool);
  if (kind === "text") return FONT[s];
  if (kind === "highlight") return FONT[s] * HIGHLIGHT_FACTOR;
  return LINE[s];
}

export function lineWidth(size: unknown): number {
  return strokeWidth("line", size);
}

/** The kit's free-hand stroke is one unit wider than its line. */
export function drawStrokeWidth(size: unknown): number {
  return lineWidth(size) + 1;
}

export function widthBounds(tool: string): [number, number] {
  return BOUNDS[widthKind(tool)];
}

export function clampWidth(tool: string, width: number): number {
  const [lo, hi] = widthBounds(tool);
  return Math.min(hi, Math.max(lo, width));
}

/** The pen's width: the stored width, else 4 at the middle size, else its free-hand stroke rounded. */
export function penWidth(style: { drawWidth?: unknown; drawSize?: unknown }): number {
  if (typeof style.drawWidth === "number" && Number.isFinite(style.drawWidth)) return clampWidth("draw", style.drawWidth);
  if (style.drawSize === undefined || style.drawSize === "m" || !isSize(style.drawSize)) return 4;
  return Math.round(drawStrokeWidth(style.drawSize));
}

export const WHEEL_WIDTH_TOOLS = new Set(["draw", "arrow", "curvedArrow", "geo", "geometry", "text", "line", "highlight"]);
export const WHEEL_WIDTH_STEP = 2;

/** The width after one wheel event (down: thinner), or null for a tool the wheel leaves alone. */
export function wheelWidth(tool: string, style: { drawWidth?: unknown; drawSize?: unknown }, deltaY: number): number | null {
  if (!WHEEL_WIDTH_TOOLS.has(tool) || deltaY === 0 || !Number.isFinite(deltaY)) return null;
  const current =
    tool === "draw"
      ? penWidth(style)
      : typeof style.drawWidth === "number" && Number.isFinite(style.drawWidth)
        ? style.drawWidth
        : strokeWidth(tool, style.drawSize);
  return clampWidth(tool, current + (deltaY > 0 ? -WHEEL_WIDTH_STEP : WHEEL_WIDTH_STEP));
}
