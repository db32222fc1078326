import { DRAWING_TOOLS } from "./cursor-mode";

/** Try-out tools that run in the canvas window's own try-out editor. */
export const CANVAS_TRIAL_TOOLS: ReadonlySet<string> = new Set([
  "mouse",
  "select",
  "draw",
  "smartShape",
  "geo",
  "geometry",
  "highlight",
  "arrow",
  "curvedArrow",
  "text",
  "note",
  "line",
  "laser",
  "frame",
  "image",
  "eraser",
  "screenzoom",
]);

export type MountInputs = {
  tool: string | null;
  pptConnected: boolean;
  zoomMount: boolean;
  trialTool: string | null;
  presentationSupport: boolean;
  /** The page has had its first idle moment. */
  idle: boolean;
};

export type MountState = {
  /** Something asks for the desktop editor. */
  wanted: boolean;
  /** The desktop editor is rendered (wanted, pre-mounted, or kept during a try-out). */
  mounted: boolean;
  /** Rendered but hidden and without pointer events. */
  paused: boolean;
  /** The try-out editor is rendered on top. */
  trial: boolean;
};

/** An editor tool is selected (mouse and none leave the canvas without one). */
export const isEditorTool = (tool: string | null) => tool !== null && tool !== "mouse" && tool !== "none" && (tool === "select" || tool === "image" || DRAWING_TOOLS.has(tool));

/**
 * What the page renders. The desktop editor is there while a tool, a slide show or the zoom asks
 * for it; with presentation support on it is mounted early at the first idle moment, hidden, so
 * the first real use is fast. A canvas try-out keeps it mounted but paused.
 */
export function mountState(m: MountInputs, previouslyMounted: boolean): MountState {
  const trial = m.trialTool !== null && CANVAS_TRIAL_TOOLS.has(m.trialTool);
  const wanted = isEditorTool(m.tool) || m.pptConnected || m.zoomMount;
  const premount = m.presentationSupport && !trial && m.idle;
  const mounted = wanted || premount || (previouslyMounted && trial);
  return { wanted, mounted, paused: mounted && (trial || !wanted), trial };
}
