import type { StoredToolStyle } from "../whiteboard-kit/styles/tool-styles";
import { readLocal, watchLocal, writeLocal } from "./local-settings";

// The canvas page's view of the toolbar's tool record (local storage `toolbar`): only what the
// canvas reads, and the tool it sets when the pen is left. The toolbar page owns the rest.

export const TOOLBAR_KEY = "toolbar";

export type ToolbarRecord = {
  /** null: no drawing tool. */
  tool: string | null;
  eraserMode?: "stroke" | "partial" | string;
  areaEraserSize?: number;
  drawColor?: string;
  drawSize?: string;
  dashStyle?: string;
  font?: string;
  geo?: string;
  arrowheadStartStyle?: string;
  arrowheadEndStyle?: string;
  drawWidth?: number;
  toolStyles?: Record<string, StoredToolStyle>;
};

const isRecord = (v: unknown) => !!v && typeof v === "object" && !Array.isArray(v);

export function readToolbarRecord(): ToolbarRecord {
  const stored = readLocal<Record<string, unknown>>(TOOLBAR_KEY, {}, isRecord);
  return { ...stored, tool: typeof stored.tool === "string" ? stored.tool : null } as ToolbarRecord;
}

/** Sets the tool and keeps everything else of the record as the toolbar wrote it. */
export function setToolbarTool(tool: "mouse" | "select" | null): void {
  const stored = readLocal<Record<string, unknown>>(TOOLBAR_KEY, {}, isRecord);
  writeLocal(TOOLBAR_KEY, { ...stored, tool });
}

export function watchToolbarRecord(changed: (record: ToolbarRecord) => void): () => void {
  return watchLocal(TOOLBAR_KEY, () => changed(readToolbarRecord()));
}

/** The current tool's stored style: its entry of `toolStyles`, else the record's own style fields. */
export function currentToolStyle(record: ToolbarRecord): StoredToolStyle | undefined {
  const tool = record.tool;
  if (!tool) return undefined;
  const own = record.toolStyles?.[tool];
  if (own) return own;
  const { drawColor, drawSize, dashStyle, font, geo, arrowheadStartStyle, arrowheadEndStyle, drawWidth } = record;
  return { drawColor, drawSize, dashStyle, font, geo, arrowheadStartStyle, arrowheadEndStyle, drawWidth };
}

/** Changes one tool's stored style (the wheel's width steps, the style hotkeys). */
export function patchToolbarToolStyle(tool: string, patch: StoredToolStyle): void {
  const stored = readLocal<Record<string, unknown>>(TOOLBAR_KEY, {}, isRecord);
  const styles = (isRecord(stored.toolStyles) ? stored.toolStyles : {}) as Record<string, StoredToolStyle>;
  writeLocal(TOOLBAR_KEY, { ...stored, toolStyles: { ...styles, [tool]: { ...styles[tool], ...patch } } });
}
