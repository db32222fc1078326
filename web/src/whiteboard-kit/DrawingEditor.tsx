import "tldraw/tldraw.css";
import { useEffect, useMemo, useRef, type ReactNode } from "react";
import type { Editor, TLComponents, TldrawOptions } from "tldraw";
import { ActionsBar } from "./actions-bar/ActionsBar";
import { whiteboardKitAssetUrls } from "./assets";
import { BrandMark } from "./brand-mark";
import { cursorClassName, type CursorMode } from "./cursor-classes";
import { kitFonts } from "./fonts/kit-fonts";
import { installFontsOnDemand } from "./fonts/on-demand";
import { applyEditorLocale, kitOverrides } from "./i18n/kit-overrides";
import { drawingShapeUtils, drawingTools, setupDrawingEditor, type DrawingSetupOptions } from "./index";
import { KitEditor } from "./kit-editor";

type Props = DrawingSetupOptions & {
  /** The UI language; the editor's locale follows it. */
  language: string;
  cursorMode?: CursorMode;
  /** The actions bar keeps below this many pixels from the top. */
  actionsTopInset?: number;
  hideUi?: boolean;
  /** The product's mark at the bottom of the board, under the shapes (whiteboard, countdown). */
  brandMark?: { bottom?: number; src?: string };
  onMount?: (editor: Editor) => void | (() => void);
  /** The kit's local persistence of the board; without it the board lives in memory only. */
  persistence?: { key: string; sessionId: string };
  /** The kit's editor options (the whiteboard's page limit). */
  options?: Partial<TldrawOptions>;
  children?: ReactNode;
};

/** One drawing editor with the program's tools, shapes, set-up and menus. */
export function DrawingEditor({ language, cursorMode = "editor", actionsTopInset, hideUi, brandMark, onMount, persistence, options, children, ...setup }: Props) {
  const editorRef = useRef<Editor | null>(null);
  const overrides = useMemo(() => kitOverrides({ movePages: setup.movePages }), [setup.movePages]);
  const components = useMemo<TLComponents>(
    () => ({
      InFrontOfTheCanvas: () => <ActionsBar topInset={actionsTopInset} />,
      // The kit's background stays; the mark sits on it, under every shape.
      ...(brandMark && {
        Background: () => (
          <div className="tl-background">
            <BrandMark bottom={brandMark.bottom} src={brandMark.src} />
          </div>
        ),
      }),
    }),
    [actionsTopInset, brandMark?.bottom, brandMark?.src],
  );

  useEffect(() => {
    if (editorRef.current) applyEditorLocale(editorRef.current, language);
  }, [language]);

  return (
    <div className={cursorClassName(cursorMode)} style={{ position: "absolute", inset: 0 }}>
      <KitEditor
        tools={drawingTools}
        shapeUtils={drawingShapeUtils}
        overrides={overrides}
        assetUrls={whiteboardKitAssetUrls}
        components={components}
        hideUi={hideUi}
        persistenceKey={persistence?.key}
        sessionId={persistence?.sessionId}
        options={options}
        onMount={(editor) => {
          editorRef.current = editor;
          const stopFonts = installFontsOnDemand(editor, kitFonts());
          const undo = setupDrawingEditor(editor, setup);
          applyEditorLocale(editor, language);
          const extra = onMount?.(editor);
          return () => {
            editorRef.current = null;
            extra?.();
            undo();
            stopFonts();
          };
        }}
      >
        {children}
      </KitEditor>
    </div>
  );
}
