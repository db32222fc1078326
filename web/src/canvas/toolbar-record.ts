import type { StoredToolStyle } from "../whiteboard-kit/styles/tool-styles";
import type { ToolState } from "../state/toolbar";
import { readLocal, watchLocal, writeLocal } from "./local-settings";

// The canvas page's view of the toolbar's tool record (local storage `toolbar`, the toolbar page's
// `toolbarAtom`): read as stored, and the tool it sets when the pen is left.

export const TOOLBAR_KEY = "toolbar";

/** The record the toolbar page keeps (`ToolState`), as far as it is stored: any member may be missing. */
export type ToolbarRecord = Partial<Omit<ToolState, "tool">> & {
  /** null: no drawing tool. */
  tool: string | null;
  drawWidth?: number;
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

/** Makes `tool` the record's tool with its current style (as `currentToolStyle` reads it) changed by `patch`. */
export function selectToolWithStyle(tool: string, patch: StoredToolStyle): void {
  const stored = readLocal<Record<string, unknown>>(TOOLBAR_KEY, {}, isRecord);
  const styles = (isRecord(stored.toolStyles) ? stored.toolStyles : {}) as Record<string, StoredToolStyle>;
  const current = currentToolStyle({ ...readToolbarRecord(), tool });
  writeLocal(TOOLBAR_KEY, { ...stored, tool, toolStyles: { ...styles, [tool]: { ...current, ...patch } } });
}
