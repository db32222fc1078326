/** Which of the kit's four fonts a board needs: the editor measures text only in the font it is drawn in. */

export type KitFont = "draw" | "sans" | "serif" | "mono";

export const KIT_FONTS: readonly KitFont[] = ["draw", "sans", "serif", "mono"];

/** The kit's key for the font style in the instance's styles for the next shapes. */
export const FONT_STYLE_KEY = "tldraw:font";

/** The kit draws new text in this font until a style says otherwise. */
export const DEFAULT_FONT: KitFont = "draw";

export function isKitFont(value: unknown): value is KitFont {
  return typeof value === "string" && (KIT_FONTS as readonly string[]).includes(value);
}

/**
 * The font a shape's text is measured in: a text shape always (the kit sizes even an empty one by
 * its font), any other shape only once its label has text. Null when nothing of it is measured.
 */
export function shapeFont(shape: { type?: unknown; props?: unknown }): KitFont | null {
  const props = shape.props as { font?: unknown; text?: unknown } | undefined;
  if (!props || !isKitFont(props.font)) return null;
  if (shape.type === "text") return props.font;
  return typeof props.text === "string" && props.text !== "" ? props.font : null;
}

/** The font the next text will be drawn in, from the instance's styles for the next shapes. */
export function nextShapeFont(stylesForNextShape: unknown): KitFont {
  const value = (stylesForNextShape as Record<string, unknown> | null | undefined)?.[FONT_STYLE_KEY];
  return isKitFont(value) ? value : DEFAULT_FONT;
}

/** Editor tools whose shapes carry text from the style for new shapes: typed at once or as a label. */
export const TEXT_TOOLS: ReadonlySet<string> = new Set(["text", "note", "geo", "arrow"]);

/**
 * The font the editor is about to measure text in: the shape being edited's, or else the style's
 * for new shapes while the tool makes text (a pen's style names a font it never uses).
 */
export function editingFont(toolId: string, stylesForNextShape: unknown, editingShape?: { type?: unknown; props?: unknown }): KitFont | null {
  const edited = (editingShape?.props as { font?: unknown } | undefined)?.font;
  if (isKitFont(edited)) return edited;
  return TEXT_TOOLS.has(toolId) ? nextShapeFont(stylesForNextShape) : null;
}

/** Every font the shapes' text is in, in the kit's order. */
export function fontsNeeded(records: Iterable<{ typeName: string; type?: unknown; props?: unknown }>): KitFont[] {
  const found = new Set<KitFont>();
  for (const record of records) {
    const font = record.typeName === "shape" ? shapeFont(record) : null;
    if (font) found.add(font);
  }
  return KIT_FONTS.filter((f) => found.has(f));
}
