import type { Editor, TLRecord, TLShape, TLShapePartial } from "tldraw";
import type { KitFontSet } from "./font-set";
import { fontsNeeded, recordFont, shapeFont, type KitFont } from "./needed";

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
 * Fetches the kit's fonts as the board comes to need them: at once those of the loaded document
 * and of the style for new text, later any that a style change or an arriving shape (paste, load,
 * a peer's change) asks for. Text measured before its font came is measured again when it comes.
 * Returns the undo.
 */
export function installFontsOnDemand(editor: Editor, fonts: KitFontSet): () => void {
  const request = (font: KitFont | null) => {
    if (font && !fonts.isLoaded(font)) void fonts.request(font);
  };
  const stopArrivals = fonts.onArrive((font) => remeasureText(editor, font));
  fontsNeeded(editor.store.allRecords()).forEach(request);
  const stopListening = editor.store.listen(
    ({ changes }) => {
      for (const record of Object.values(changes.added)) request(recordFont(record as TLRecord));
      for (const [, record] of Object.values(changes.updated)) request(recordFont(record as TLRecord));
    },
    { source: "all", scope: "all" },
  );
  return () => {
    stopListening();
    stopArrivals();
  };
}
