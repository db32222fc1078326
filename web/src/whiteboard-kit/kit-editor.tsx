import { useLayoutEffect, useMemo, useRef } from "react";
import {
  DEFAULT_SUPPORTED_IMAGE_TYPES,
  DEFAULT_SUPPORT_VIDEO_TYPES,
  TldrawEditor,
  TldrawHandles,
  TldrawScribble,
  TldrawSelectionBackground,
  TldrawSelectionForeground,
  TldrawShapeIndicators,
  TldrawUi,
  defaultBindingUtils,
  defaultShapeTools,
  defaultShapeUtils,
  defaultTools,
  registerDefaultExternalContentHandlers,
  registerDefaultSideEffects,
  useEditor,
  useEditorComponents,
  useToasts,
  useTldrawUiComponents,
  useTranslation,
  type TLOnMountHandler,
  type TldrawProps,
} from "tldraw";

/** The same value while its entries are the same, so a fresh array or object does not remake the editor. */
function useShallowIdentity<T extends object>(value: T): T {
  const kept = useRef(value);
  const a = kept.current as Record<string, unknown>;
  const b = value as Record<string, unknown>;
  const same = Object.keys(a).length === Object.keys(b).length && Object.keys(b).every((k) => Object.is(a[k], b[k]));
  if (!same) kept.current = value;
  return kept.current;
}

/**
 * The kit's full editor (its shapes, tools, menus and content handlers) without its wait for all
 * four fonts before the first frame: the board fetches the fonts it needs itself
 * (`installFontsOnDemand`), so the editor shows at once and a window never pays for a font its
 * text does not use.
 */
export function KitEditor({ children, onMount, components = {}, shapeUtils = [], bindingUtils = [], tools = [], ...rest }: TldrawProps) {
  const ownComponents = useShallowIdentity(components);
  const withDefaults = useMemo(
    () => ({
      Scribble: TldrawScribble,
      ShapeIndicators: TldrawShapeIndicators,
      CollaboratorScribble: TldrawScribble,
      SelectionForeground: TldrawSelectionForeground,
      SelectionBackground: TldrawSelectionBackground,
      Handles: TldrawHandles,
      ...ownComponents,
    }),
    [ownComponents],
  );
  const ownShapeUtils = useShallowIdentity(shapeUtils);
  const allShapeUtils = useMemo(() => [...defaultShapeUtils, ...ownShapeUtils], [ownShapeUtils]);
  const ownBindingUtils = useShallowIdentity(bindingUtils);
  const allBindingUtils = useMemo(() => [...defaultBindingUtils, ...ownBindingUtils], [ownBindingUtils]);
  const ownTools = useShallowIdentity(tools);
  const allTools = useMemo(() => [...defaultTools, ...defaultShapeTools, ...ownTools], [ownTools]);

  return (
    <TldrawEditor initialState="select" {...rest} components={withDefaults} shapeUtils={allShapeUtils} bindingUtils={allBindingUtils} tools={allTools}>
      <TldrawUi {...rest} components={withDefaults}>
        <CanvasWithHandlers onMount={onMount} />
        {children}
      </TldrawUi>
    </TldrawEditor>
  );
}

// Inside both the editor's and the UI's context: the kit's side effects and paste/drop handlers,
// then the store's and the caller's mount, in the kit's order, each free to override the last.
function CanvasWithHandlers({ onMount }: { onMount?: TLOnMountHandler }) {
  const editor = useEditor();
  const toasts = useToasts();
  const msg = useTranslation();

  // As the kit mounts: before the first paint, out of the undo history, then its mount event.
  useLayoutEffect(() => {
    const undo: (void | (() => void) | undefined)[] = [];
    editor.run(
      () => {
        undo.push(registerDefaultSideEffects(editor));
        registerDefaultExternalContentHandlers(
          editor,
          { maxImageDimension: 5000, maxAssetSize: 10 * 1024 * 1024, acceptedImageMimeTypes: DEFAULT_SUPPORTED_IMAGE_TYPES, acceptedVideoMimeTypes: DEFAULT_SUPPORT_VIDEO_TYPES },
          { toasts, msg },
        );
        undo.push(editor.store.props.onMount(editor));
        undo.push(onMount?.(editor));
        editor.emit("mount");
      },
      { history: "ignore" },
    );
    return () => undo.forEach((u) => u?.());
    // Once an editor: the handlers read the toasts and messages only when they run.
  }, [editor]);

  const { Canvas } = useEditorComponents();
  const { ContextMenu } = useTldrawUiComponents();
  if (ContextMenu) return <ContextMenu />;
  return Canvas ? <Canvas /> : null;
}
