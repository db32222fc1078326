import type { Editor, TLShapeId } from "tldraw";

// Clearing the whiteboard: the whole board (every page, back to one empty first page) or the
// current page, optionally keeping text.

export type BoardClear = { scope?: "all" | "current"; preserveText?: boolean };

export function clearBoard(editor: Editor, { scope = "all", preserveText = false }: BoardClear): void {
  if (editor.getCurrentToolId() === "partial-eraser") editor.cancel();
  editor.complete();
  if (preserveText) {
    const doomed = editor.getCurrentPageShapes().filter((s) => s.type !== "text" && s.parentId === editor.getCurrentPageId()).map((s) => s.id);
    if (doomed.length) editor.deleteShapes(doomed);
    return;
  }
  const pages = scope === "all" ? editor.getPages() : [editor.getCurrentPage()];
  const shapes: TLShapeId[] = pages.flatMap((p) => [...editor.getSortedChildIdsForParent(p.id)]);
  const unlocked = shapes.some((id) => editor.getShape(id)?.isLocked === false);
  if (pages.length <= 1 && !unlocked) return;
  editor.mark("clear-whiteboard");
  // Locked shapes stay on the pages that stay; the other pages go with everything on them.
  editor.run(() => {
    if (shapes.length) editor.deleteShapes(shapes);
    if (scope === "all") {
      const [first, ...rest] = editor.getPages();
      if (first) editor.setCurrentPage(first.id);
      for (const p of rest) editor.deletePage(p.id);
    }
    editor.selectNone();
  });
}
