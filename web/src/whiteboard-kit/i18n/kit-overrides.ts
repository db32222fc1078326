import type { Editor, TLUiOverrides } from "tldraw";
import kitTexts from "../../i18n/groups/whiteboardKit";
import { partialColumns } from "../../i18n/groups/types";
import { languages, whiteboardKitLanguage } from "../../i18n/languages";

const column = (code: string) => (code === "en" ? 0 : code === "zh" ? 1 : 2 + partialColumns.indexOf(code as never));

/** Our wording of the kit's menu and action labels, by the kit's language codes. */
export function kitTranslations(): Record<string, Record<string, string>> {
  const out: Record<string, Record<string, string>> = {};
  for (const code of languages) {
    const texts: Record<string, string> = {};
    for (const [key, row] of Object.entries(kitTexts.texts)) {
      const text = (row as readonly string[])[column(code)];
      if (text !== undefined) texts[key] = text;
    }
    out[whiteboardKitLanguage(code)] = texts;
  }
  return out;
}

/** The editor's language follows the UI language. */
export function applyEditorLocale(editor: Editor, uiLanguage: string): void {
  const locale = whiteboardKitLanguage(uiLanguage);
  if (editor.user.getLocale() !== locale) editor.user.updateUserPreferences({ locale });
}

/**
 * The kit's UI as our editors use it: our labels and, in the canvas editors, no moving shapes
 * to other pages (each page there belongs to a slide or a board page of its own).
 */
export function kitOverrides(options: { movePages?: boolean } = {}): TLUiOverrides {
  return {
    translations: kitTranslations(),
    actions(_editor, actions) {
      if (!options.movePages && actions["move-to-new-page"]) {
        actions["move-to-new-page"] = { ...actions["move-to-new-page"], onSelect() {}, disabled: true } as (typeof actions)[string];
      }
      return actions;
    },
  };
}

/** Moving shapes to another page does nothing in this editor. */
export function disableMovingToPages(editor: Editor): () => void {
  const own = editor as unknown as { moveShapesToPage: Editor["moveShapesToPage"] };
  own.moveShapesToPage = () => editor;
  return () => {
    delete (own as Partial<typeof own>).moveShapesToPage;
  };
}
