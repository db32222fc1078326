import { react, type Editor, type TLRecord, type TLShape, type TLShapePartial } from "tldraw";
import type { KitFontSet } from "./font-set";
import { editingFont, fontsNeeded, shapeFont, type KitFont } from "./needed";

/**
 * Measures again every shape whose text is in the font. The kit keeps a shape's text size until
 * its props change, so text measured in the fallback would keep that size: a passing change of the
 * text and its return give each shape new props, through the kit's own update path (a text shape
 * keeps the side its alignment anchors, a label's box grows to fit). Out of the undo history.
 */
export function remeasureText(editor: Editor, font: KitFont): number {
  const shapes = editor.store.allRecords().filter((r): r is TLShape => r.typeName === "shape" && shapeFont(r) === font);
  if (shapes.length === 0) return 0;
  const withText = (text: (s: TLShape) => string) => shapes.map((s) => ({ id: s.id, type: s.type, props: { text: text(s) } }) as TLShapePartial);
  const textOf = (s: TLShape) => (s.props as { text: string }).text;
  editor.run(
    () => {
      editor.updateShapes(withText((s) => `${textOf(s)}\u200b`));
      editor.updateShapes(withText(textOf));
    },
    { history: "ignore", ignoreShapeLock: true },
  );
  return shapes.length;
}

/**
 * Fetches the kit's fonts as the board comes to need them: at once those of the loaded document's
 * text, then any that a shape arriving (paste, load, a peer's change) is in, that a text-making
 * tool's style picks, or that a shape being edited is in. Text measured before its font came is
 * measured again when it comes. Returns the undo.
 */
export function installFontsOnDemand(editor: Editor, fonts: KitFontSet): () => void {
  const request = (font: KitFont | null) => {
    if (font && !fonts.isLoaded(font)) void fonts.request(font);
  };
  const stopArrivals = fonts.onArrive((font) => remeasureText(editor, font));
  fontsNeeded(editor.store.allRecords()).forEach(request);
  const stopTool = react("fonts for the text about to be made", () =>
    request(editingFont(editor.getCurrentToolId(), editor.getInstanceState().stylesForNextShape, editor.getEditingShape())),
  );
  const stopShapes = editor.store.listen(
    ({ changes }) => {
      const records = [...Object.values(changes.added), ...Object.values(changes.updated).map(([, to]) => to)] as TLRecord[];
      fontsNeeded(records).forEach(request);
    },
    { source: "all", scope: "document" },
  );
  return () => {
    stopShapes();
    stopTool();
    stopArrivals();
  };
}
