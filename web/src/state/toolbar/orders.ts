import type { ConfigStoreAdapter } from "../../shell/store";

// The three stored tool orders of the bar, their keys in config.json and the upgrades of records
// written by earlier versions.

export const TOOL_ORDER_SCHEMA_VERSION = 9;

export const BRUSH_ORDER_KEY = "floatingBall.brushToolOrder";
export const BRUSH_ORDER_VERSION_KEY = "floatingBall.brushToolOrder.schemaVersion";
export const ASSIST_ORDER_KEY = "floatingBall.assistToolOrder";
export const ASSIST_ORDER_VERSION_KEY = "floatingBall.assistToolOrder.schemaVersion";
export const BASIC_ORDER_KEY = "floatingBall.basicToolOrder";

export const DEFAULT_BRUSH_ORDER = ["mouse", "select", "draw", "geo", "geometry", "arrow", "text", "note", "line", "laser", "image", "highlight"] as const;
export const VALID_BRUSH_ENTRIES: readonly string[] = [...DEFAULT_BRUSH_ORDER, "frame"];
export const DEFAULT_ASSIST_ORDER = ["magnifier", "spotlight", "whiteboard", "countdown", "quickDraw", "screenshotSave"] as const;
export const DEFAULT_BASIC_ORDER = ["clearExceptText", "clear", "close", "eraserStroke", "eraserPartial", "undo"] as const;

export type BasicToolEntry = (typeof DEFAULT_BASIC_ORDER)[number];

/** What a basic entry does: the tool it selects and, for the erasers and clear, its mode. */
export const BASIC_TOOL_ACTIONS: Record<BasicToolEntry, { tool: string; eraserMode?: "stroke" | "partial"; keepText?: boolean }> = {
  clearExceptText: { tool: "clear", keepText: true },
  clear: { tool: "clear" },
  close: { tool: "close" },
  eraserStroke: { tool: "eraser", eraserMode: "stroke" },
  eraserPartial: { tool: "eraser", eraserMode: "partial" },
  undo: { tool: "undo" },
};

function validUnique(list: unknown[], valid: readonly string[]): string[] {
  const out: string[] = [];
  for (const entry of list) if (typeof entry === "string" && valid.includes(entry) && !out.includes(entry)) out.push(entry);
  return out;
}

const asVersion = (version: unknown) => (typeof version === "number" && Number.isFinite(version) ? version : 1);

export function normaliseBrushOrder(list: unknown, version: unknown): string[] {
  if (!Array.isArray(list)) return [...DEFAULT_BRUSH_ORDER];
  const v = asVersion(version);
  let out = validUnique(list, VALID_BRUSH_ENTRIES);
  if (v < 2) for (const entry of VALID_BRUSH_ENTRIES) if (!out.includes(entry)) out.push(entry);
  if (v < 6) {
    // Before version 6 "frame" was on by default and the solids had no button of their own.
    out = out.filter((e) => e !== "frame" && e !== "geometry");
    const geo = out.indexOf("geo");
    if (geo < 0) out.push("geometry");
    else out.splice(geo + 1, 0, "geometry");
  }
  return out;
}

export function normaliseAssistOrder(list: unknown, version: unknown): string[] {
  if (!Array.isArray(list)) return [...DEFAULT_ASSIST_ORDER];
  const v = asVersion(version);
  const out = validUnique(list, DEFAULT_ASSIST_ORDER);
  if (v < 2) {
    for (const entry of DEFAULT_ASSIST_ORDER) if (!out.includes(entry)) out.push(entry);
  } else {
    if (v < 3 && !out.includes("quickDraw")) out.push("quickDraw");
    if (v < 9 && !out.includes("screenshotSave")) out.push("screenshotSave");
  }
  return out;
}

export function normaliseBasicOrder(list: unknown): string[] {
  if (!Array.isArray(list)) return [...DEFAULT_BASIC_ORDER];
  return validUnique(list, DEFAULT_BASIC_ORDER);
}

/** What a stored order holds: its JSON text parsed (text that does not parse counts as missing). */
function parseStored(value: unknown): unknown {
  if (value === null || value === undefined) return undefined;
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

export type ToolOrders = { brush: string[]; assist: string[]; basic: string[] };

/** Reads the brush and assist orders with their versions, normalised. Rejects when the store does. */
export async function readBrushAndAssistOrders(adapter: ConfigStoreAdapter): Promise<Pick<ToolOrders, "brush" | "assist">> {
  const [brush, brushVersion, assist, assistVersion] = await Promise.all([
    adapter.getItem(BRUSH_ORDER_KEY),
    adapter.getItem(BRUSH_ORDER_VERSION_KEY),
    adapter.getItem(ASSIST_ORDER_KEY),
    adapter.getItem(ASSIST_ORDER_VERSION_KEY),
  ]);
  return {
    brush: normaliseBrushOrder(parseStored(brush), parseStored(brushVersion)),
    assist: normaliseAssistOrder(parseStored(assist), parseStored(assistVersion)),
  };
}

export function parseBasicOrder(value: unknown): string[] {
  return normaliseBasicOrder(parseStored(value));
}

/** Stores an order's valid unique entries; brush and assist also get the current schema version. */
export async function writeToolOrder(adapter: ConfigStoreAdapter, kind: keyof ToolOrders, list: unknown[]): Promise<string[]> {
  if (kind === "basic") {
    const entries = validUnique(list, DEFAULT_BASIC_ORDER);
    await adapter.setItem(BASIC_ORDER_KEY, JSON.stringify(entries));
    return entries;
  }
  const entries = validUnique(list, kind === "brush" ? VALID_BRUSH_ENTRIES : DEFAULT_ASSIST_ORDER);
  await adapter.setItem(kind === "brush" ? BRUSH_ORDER_KEY : ASSIST_ORDER_KEY, JSON.stringify(entries));
  await adapter.setItem(kind === "brush" ? BRUSH_ORDER_VERSION_KEY : ASSIST_ORDER_VERSION_KEY, JSON.stringify(TOOL_ORDER_SCHEMA_VERSION));
  return entries;
}

export const sameOrder = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((e, i) => e === b[i]);

/**
 * The width of the double-line horizontal bar: two rows of 24 px buttons per group, 8 px gaps,
 * 18 px dividers between groups, 88 px for the ball and 16 px of padding; never under 384.
 */
export function horizontalDoubleLineWidth(orders: ToolOrders): number {
  const groups = [orders.brush.length, orders.assist.length, orders.basic.length].filter((n) => n > 0);
  let sum = 0;
  for (const n of groups) {
    const columns = Math.ceil(n / 2);
    sum += columns * 24 + (columns - 1) * 8;
  }
  return Math.max(384, 16 + sum + Math.max(0, groups.length - 1) * 18 + 88 + 4);
}

export type ToolMetrics = { horizontalDoubleLineWidth: number; frameVisible: boolean; opacityPanelVisible: boolean };

export function toolMetrics(orders: ToolOrders, opacityPanelVisible: boolean): ToolMetrics {
  return { horizontalDoubleLineWidth: horizontalDoubleLineWidth(orders), frameVisible: orders.brush.includes("frame"), opacityPanelVisible };
}
