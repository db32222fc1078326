import type { Editor, TLShape, TLShapeId } from "tldraw";
import { invoke } from "../../shell/ipc";

export type ClearScope = "current" | "all";
export type KeepKind = "text" | "image";

/** The slide show's page the canvas is bound to, while one is connected. */
export type SlideShowPage = { sessionId: string; slideId: number; pageEpoch: number };

export type ClearOptions = {
  scope: ClearScope;
  keep?: KeepKind;
  /** A connected slide show's page: the show clears its own annotations then. */
  slideShow?: SlideShowPage | null;
  /** The drawing diagnostics' log. */
  log?: (label: "clear-start" | "clear-end", details: Record<string, unknown>) => void;
};

/** The slide show's name for what is cleared. */
export function slideShowScope(scope: ClearScope, keep?: KeepKind): string {
  if (keep) return `page_non_${keep}`;
  return scope === "all" ? "document" : "page";
}

type ClearEditor = Pick<
  Editor,
  | "getCurrentPageId"
  | "getCurrentPageShapeIds"
  | "getShape"
  | "getSortedChildIdsForParent"
  | "getCurrentToolId"
  | "cancel"
  | "complete"
  | "mark"
  | "run"
  | "reparentShapes"
  | "deleteShapes"
  | "selectNone"
>;

/**
 * Clears the current page. During a slide show the show resets the page's annotations (and the
 * presentation side redraws it), so nothing is deleted here; its refusal is this call's error.
 */
export async function clearPage(editor: ClearEditor, options: ClearOptions): Promise<void> {
  const count = () => editor.getCurrentPageShapeIds().size;
  options.log?.("clear-start", { scope: options.scope, keep: options.keep ?? null, shapes: count() });
  try {
    if (editor.getCurrentToolId() === "partial-eraser") editor.cancel();
    if (options.slideShow) {
      const { sessionId, slideId, pageEpoch } = options.slideShow;
      await invoke("powerpoint_reset_annotations", { sessionId, slideId, pageEpoch, scope: slideShowScope(options.scope, options.keep) });
      return;
    }
    editor.complete();
    if (options.keep) clearExcept(editor, options.keep);
    else clearAll(editor);
  } finally {
    options.log?.("clear-end", { scope: options.scope, keep: options.keep ?? null, shapes: count() });
  }
}

function clearExcept(editor: ClearEditor, keep: KeepKind) {
  const pageId = editor.getCurrentPageId();
  const shapes = [...editor.getCurrentPageShapeIds()].map((id) => editor.getShape(id)).filter((s): s is TLShape => !!s);
  const kept = shapes.filter((s) => s.type === keep);
  const nested = kept.filter((s) => s.parentId !== pageId).map((s) => s.id);
  const doomed = shapes.filter((s) => s.type !== keep && s.parentId === pageId).map((s) => s.id);
  if (nested.length === 0 && doomed.length === 0) return;
  editor.mark(`clear-except-${keep}`);
  editor.run(
    () => {
      // Kept shapes leave their groups first, or deleting the group would take them along.
      if (nested.length) editor.reparentShapes(nested, pageId);
      const rest = editor.getSortedChildIdsForParent(pageId).filter((id: TLShapeId) => editor.getShape(id)?.type !== keep);
      if (rest.length) editor.deleteShapes(rest);
    },
    { ignoreShapeLock: true },
  );
}

function clearAll(editor: ClearEditor) {
  const pageId = editor.getCurrentPageId();
  const top = editor.getSortedChildIdsForParent(pageId);
  const unlocked = top.some((id) => editor.getShape(id)?.isLocked === false);
  if (!unlocked) return;
  editor.mark("clear-canvas");
  editor.deleteShapes(top);
  editor.selectNone();
}
