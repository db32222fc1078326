import type { ReactElement } from "react";
import type { Editor, SvgExportContext, TLShape } from "tldraw";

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

type RenderSvg = (shape: TLShape, ctx: SvgExportContext) => ReactElement | null | Promise<ReactElement | null>;

/** The same for a shape type's export picture, which the kit draws apart from the screen's. */
export function wrapShapeSvg(editor: Editor, type: string, wrap: (shape: TLShape, ctx: SvgExportContext, kit: RenderSvg) => ReturnType<RenderSvg>): () => void {
  const util = editor.getShapeUtil(type) as unknown as { toSvg?: RenderSvg };
  const kit = util.toSvg;
  const original: RenderSvg = (shape, ctx) => (kit ? kit.call(util, shape, ctx) : null);
  const wrapped: RenderSvg = (shape, ctx) => wrap(shape, ctx, original);
  util.toSvg = wrapped;
  return () => {
    if (util.toSvg === wrapped) util.toSvg = kit;
  };
}
