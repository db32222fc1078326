import type { ReactElement } from "react";
import type { Editor, TLShape } from "tldraw";

type Render = (shape: TLShape) => ReactElement | null;

/**
 * Replaces how one editor draws a shape type, keeping the kit's drawing for everything the
 * wrapper passes on. Shape utils are per editor, so other editors are untouched.
 */
export function wrapShapeComponent(editor: Editor, type: string, wrap: (shape: TLShape, kit: Render) => ReactElement | null): () => void {
  const util = editor.getShapeUtil(type) as unknown as { component: Render };
  const kit = util.component;
  const original: Render = (shape) => kit.call(util, shape);
  const wrapped: Render = (shape) => wrap(shape, original);
  util.component = wrapped;
  return () => {
    if (util.component === wrapped) util.component = kit;
  };
}
