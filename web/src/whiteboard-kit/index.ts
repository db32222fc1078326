import "./kit.css";
import type { Editor } from "tldraw";
import { installCurvedArrowDashRenderer } from "./editor/curved-arrow-dash";
import { installCustomColourRenderer } from "./editor/custom-colour";
import { installWidthInterceptor } from "./editor/widths";
import { disableMovingToPages } from "./i18n/kit-overrides";
import { MathSolidShapeUtil } from "./shapes/math-solid";
import { boxTools } from "./tools/box-tools";
import { CurvedArrowTool } from "./tools/curved-arrow-tool";
import { IndependentDrawTool } from "./tools/independent-draw-tool";
import { installRecognizedHighlightRenderer } from "./recognition/highlight-renderer";
import { installInkMasks } from "./eraser/mask-render";
import { PartialEraserTool } from "./eraser/partial-eraser-tool";
import { installCoalescedMoves } from "./pointer/coalesced";
import { installScribbleErase } from "./recognition/scribble-erase";
import { installShapeRecognition, type RecognitionOptions } from "./recognition/trigger";

export { ActionsBar } from "./actions-bar/ActionsBar";
export { BrandMark } from "./brand-mark";
export { clearPage, type ClearOptions, type SlideShowPage } from "./clear/clear";
export { cursorClassName, type CursorMode } from "./cursor-classes";
export { setPenWidth, setToolWidth } from "./editor/widths";
export { installStyleHotkeys } from "./hotkeys/style-hotkeys";
export { applyEditorLocale, kitOverrides } from "./i18n/kit-overrides";
export { insertImage, isBackgroundImage, scaleImageByWheel } from "./images/insert";
export { applyToolStyle } from "./styles/apply";
export { setPenGestureHook } from "./tools/independent-draw-tool";
export type { RecognitionOptions } from "./recognition/trigger";
export { setPartialEraserSize } from "./eraser/partial-eraser-tool";

/** The program's own tools, registered with every drawing editor. */
export const drawingTools = [IndependentDrawTool, CurvedArrowTool, PartialEraserTool, ...boxTools];
export const drawingShapeUtils = [MathSolidShapeUtil];

export type DrawingSetupOptions = {
  /** Keep the kit's moving of shapes between pages (off in the canvas editors). */
  movePages?: boolean;
  highlightOpacity?: () => number;
  /** Strokes of the pen and the highlighter become clean shapes; off without this. */
  recognition?: RecognitionOptions;
  /** Rubbing the pen over ink erases both, while this says so; off without it. */
  scribbleErase?: () => boolean;
};

/** What every drawing editor runs at mount; the returned function undoes it. */
export function setupDrawingEditor(editor: Editor, options: DrawingSetupOptions = {}): () => void {
  const undo = [
    installWidthInterceptor(editor, { highlightOpacity: options.highlightOpacity }),
    installCustomColourRenderer(editor),
    installCurvedArrowDashRenderer(editor),
    installRecognizedHighlightRenderer(editor),
    installInkMasks(editor),
    installCoalescedMoves(editor),
    ...(options.recognition ? [installShapeRecognition(editor, options.recognition)] : []),
    ...(options.scribbleErase ? [installScribbleErase(editor, { enabled: options.scribbleErase })] : []),
    ...(options.movePages ? [] : [disableMovingToPages(editor)]),
  ];
  return () => undo.reverse().forEach((u) => u());
}
