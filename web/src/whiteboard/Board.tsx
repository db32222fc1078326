import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { AssetRecordType, createShapeId, useValue, type Editor, type TLImageShape, type TLShapeId } from "tldraw";
import { BrushDiagnostics, runBrushDiagnostics, type ShapeCounts } from "../canvas/brush-diagnostics";
import { canvasCursorMode } from "../canvas/cursor-mode";
import { useLaserSettings } from "../canvas/laser-settings";
import { isBool, readLocal, useLocal, writeLocal } from "../canvas/local-settings";
import { logPage } from "../canvas/page-log";
import { currentToolStyle, readToolbarRecord, TOOLBAR_KEY, watchToolbarRecord, type ToolbarRecord } from "../canvas/toolbar-record";
import { PENCIL_CHANNEL, openChannel, type PencilMessage } from "../shell/broadcast";
import { invoke, listen } from "../shell/ipc";
import { useNativeCursorMode } from "../canvas/native-cursor-mode";
import { DrawingEditor } from "../whiteboard-kit/DrawingEditor";
import { clearPage, insertImage, installStyleHotkeys } from "../whiteboard-kit/index";
import { useSkinHold } from "../whiteboard-kit/pointer/skin-hold";
import { selectToolbarTool } from "../whiteboard-kit/styles/select-tool";
import { clampHighlightOpacity, type StoredToolStyle } from "../whiteboard-kit/styles/tool-styles";
import { wheelWidth } from "../whiteboard-kit/styles/widths";
import { clearBoard, type BoardClear } from "./clear";
import type { ContrastPair } from "./contrast";
import { MAX_PAGES, navigatorState } from "./navigator";
import { PageNavigator } from "./PageNavigator";
import { pasteLayout } from "./paste-layout";

// The board: the drawing editor with the whiteboard's pages, keys, wheel, right button, paste
// and the shared tool settings (or, in a try-out, a private copy of them).

export const PERSISTENCE_KEY = "zovudivide-whiteboard";
const PERSISTENCE = { key: PERSISTENCE_KEY, sessionId: `${PERSISTENCE_KEY}-session` };
const EDITOR_OPTIONS = { maxPages: MAX_PAGES };
const WHEEL_TOOLS = new Set(["draw", "geo", "geometry", "arrow", "curvedArrow", "text", "note", "line", "highlight", "eraser", "frame", "laser"]);
const DIAGNOSED_TOOLS = new Set(["draw", "smartShape", "highlight"]);
const ACTIONS_TOP = 36;

const isText = (v: unknown) => typeof v === "string";
const isRecord = (v: unknown) => !!v && typeof v === "object" && !Array.isArray(v);

export type RightClickAction = "none" | "clear" | "exit";

type Props = {
  trial: boolean;
  autoSave: boolean;
  language: string;
  dark: boolean;
  watermark: boolean;
  pair: ContrastPair;
  rightClick: RightClickAction;
  /** Whether the window is full screen now (Escape closes it then). */
  fullscreen: () => boolean;
  onEditor: (editor: Editor | null) => void;
};

function inkCounts(editor: Editor | null): ShapeCounts {
  if (!editor) return { shapes: 0, inkShapes: 0, inkPoints: 0 };
  let inkShapes = 0;
  let inkPoints = 0;
  for (const shape of editor.getCurrentPageShapes()) {
    if (shape.type !== "draw" && shape.type !== "highlight") continue;
    inkShapes += 1;
    for (const segment of (shape.props as { segments?: { points: unknown[] }[] }).segments ?? []) inkPoints += segment.points.length;
  }
  return { shapes: editor.getCurrentPageShapeIds().size, inkShapes, inkPoints };
}

const inTextField = (target: EventTarget | null) => {
  const el = target as HTMLElement | null;
  return !!el && (el.isContentEditable || el.tagName === "TEXTAREA" || el.tagName === "INPUT" || !!el.closest?.('[role="menu"], [role="dialog"]'));
};

/** Next page, or a new one after the last while the limit allows. */
export function goToNextPage(editor: Editor): void {
  const pages = editor.getPages();
  const index = pages.findIndex((p) => p.id === editor.getCurrentPageId());
  const state = navigatorState(index, pages.length);
  if (!state.canNext) return;
  const next = pages[index + 1];
  if (next) {
    editor.setCurrentPage(next.id);
    return;
  }
  editor.mark("add page");
  editor.createPage({ name: String(pages.length + 1) });
  const created = editor.getPages()[pages.length];
  if (created) editor.setCurrentPage(created.id);
}

export function goToPreviousPage(editor: Editor): void {
  const pages = editor.getPages();
  const index = pages.findIndex((p) => p.id === editor.getCurrentPageId());
  if (index > 0) editor.setCurrentPage(pages[index - 1]!.id);
}

const readImage = (file: File) =>
  new Promise<{ src: string; w: number; h: number }>((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error);
    reader.onload = () => {
      const src = String(reader.result);
      const img = new Image();
      img.onload = () => resolve({ src, w: img.naturalWidth || 1, h: img.naturalHeight || 1 });
      img.onerror = () => reject(new Error(`not a picture: ${file.name}`));
      img.src = src;
    };
    reader.readAsDataURL(file);
  });

/** Pasted pictures in one row under one undo step; anything but pictures is not taken. */
export async function pasteImages(editor: Editor, files: File[]): Promise<TLShapeId[]> {
  const pageId = editor.getCurrentPageId();
  const read: { file: File; src: string; w: number; h: number }[] = [];
  for (const file of files) {
    try {
      read.push({ file, ...(await readImage(file)) });
    } catch (e) {
      console.warn("Could not paste whiteboard image", e);
    }
  }
  if (read.length === 0 || editor.getCurrentPageId() !== pageId || editor.getEditingShapeId() !== null) return [];
  const view = editor.getViewportPageBounds();
  const { boxes } = pasteLayout(read, { x: view.x, y: view.y, w: view.w, h: view.h });
  const ids = read.map(() => createShapeId());
  editor.mark("paste image");
  editor.run(() => {
    const assets = read.map((r) => ({
      id: AssetRecordType.createId(),
      typeName: "asset" as const,
      type: "image" as const,
      props: { name: r.file.name || "image", src: r.src, w: r.w, h: r.h, mimeType: r.file.type, isAnimated: false },
      meta: {},
    }));
    editor.createAssets(assets);
    editor.createShapes<TLImageShape>(
      boxes.map((b, i) => ({ id: ids[i]!, type: "image", x: b.x, y: b.y, props: { assetId: assets[i]!.id, w: b.w, h: b.h } })),
    );
    editor.select(...ids);
  });
  return ids;
}

function pastedImageFiles(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files = [...data.files].filter((f) => f.type.startsWith("image/"));
  if (files.length) return files;
  return [...data.items].filter((i) => i.kind === "file" && i.type.startsWith("image/")).flatMap((i) => i.getAsFile() ?? []);
}

export function Board({ trial, autoSave, language, dark, watermark, pair, rightClick, fullscreen, onEditor }: Props) {
  const [editor, setEditor] = useState<Editor | null>(null);
  // A try-out draws with its own copy of the tool settings, starting with the pen.
  const [record, setRecord] = useState<ToolbarRecord>(() => (trial ? { ...readToolbarRecord(), tool: "draw" } : readToolbarRecord()));
  useEffect(() => (trial ? undefined : watchToolbarRecord(setRecord)), [trial]);
  const setTool = useCallback(
    (tool: string) => {
      if (trial) setRecord((r) => ({ ...r, tool }));
      else writeLocal(TOOLBAR_KEY, { ...readLocal<Record<string, unknown>>(TOOLBAR_KEY, {}, isRecord), tool });
    },
    [trial],
  );
  const patchStyle = useCallback(
    (tool: string, patch: StoredToolStyle) => {
      const apply = (r: Record<string, unknown>) => {
        const styles = (isRecord(r.toolStyles) ? r.toolStyles : {}) as Record<string, StoredToolStyle>;
        return { ...r, toolStyles: { ...styles, [tool]: { ...styles[tool], ...patch } } };
      };
      if (trial) setRecord((r) => apply(r as Record<string, unknown>) as ToolbarRecord);
      else writeLocal(TOOLBAR_KEY, apply(readLocal<Record<string, unknown>>(TOOLBAR_KEY, {}, isRecord)));
    },
    [trial],
  );

  const skin = useLocal<string | null>("cursor", null, isText);
  const alwaysVisible = useLocal("cursor.always_visible", false, isBool);
  const cursorVisible = useLocal("canvas.cursorVisible", false, isBool);
  const smartShape = useLocal("toolbar.smartShapeEnabled", true, isBool);
  const highlightSmartShape = useLocal("toolbar.highlightSmartShapeEnabled", true, isBool);
  const scribble = useLocal("canvas.scribbleEraseEnabled", false, isBool);
  const wheelBrush = useLocal("canvas.wheelBrushSizeEnabled", false, isBool);
  const laser = useLaserSettings();
  const nativeMode = useNativeCursorMode();
  const diag = useRef<BrushDiagnostics | null>(null);
  const live = useRef({ record, smartShape, highlightSmartShape, scribble, wheelBrush, laser, rightClick, trial, setTool, patchStyle });
  live.current = { record, smartShape, highlightSmartShape, scribble, wheelBrush, laser, rightClick, trial, setTool, patchStyle };


  const tool = record.tool;
  const cursorMode = canvasCursorMode({ skin, nativeMode, tool, cursorVisible });
  useSkinHold("whiteboard", cursorMode === "hidden" && !alwaysVisible);

  const recognition = useMemo(
    () => ({
      pen: () => live.current.smartShape,
      highlighter: () => live.current.highlightSmartShape,
      log: (label: "recognition", details: { pendingShapes: number; elapsedMs: number }) => diag.current?.event(label, details),
    }),
    [],
  );

  const insertImageFlow = useCallback(async (ed: Editor) => {
    try {
      await insertImage(ed);
    } catch (e) {
      console.error("Image insert failed", e);
    }
    live.current.setTool("select");
  }, []);

  const onMount = useCallback(
    (ed: Editor) => {
      setEditor(ed);
      onEditor(ed);
      // The board never pans: the camera stays at (0, 0).
      const pin = () => {
        const c = ed.getCamera();
        if (c.x !== 0 || c.y !== 0) ed.setCamera({ x: 0, y: 0, z: c.z }, { immediate: true, force: true } as never);
      };
      ed.on("tick", pin);
      const kitAddScribble = ed.scribbles.addScribble;
      ed.scribbles.addScribble = (scribble, id) => {
        const s = live.current.laser;
        return kitAddScribble(scribble.color === "laser" ? { ...scribble, delay: s.delay, size: s.size, opacity: s.opacity } : scribble, id);
      };
      const onEvent = (info: { type: string; name: string; isPen?: boolean }) => {
        if (info.type !== "pointer") return;
        const d = diag.current;
        if (info.name === "pointer_down" && d && (ed.isIn("independent-draw.drawing") || ed.isIn("highlight.drawing"))) d.strokeStart(info.isPen ? "pen" : "pointer");
        else if (info.name === "pointer_move" && d) d.pointerMove();
        else if (info.name === "pointer_up") {
          d?.strokeEnd();
          const current = live.current.record.tool;
          setTimeout(() => {
            if (current === "frame" && ed.getCurrentToolId() !== "frame") ed.setCurrentTool("frame");
            else if ((current === "note" || current === "text") && ed.getSelectedShapeIds().length === 0 && ed.getCurrentToolId() !== current) ed.setCurrentTool(current);
          }, 0);
        }
      };
      ed.on("event", onEvent as never);
      const stopHotkeys = live.current.trial
        ? () => {}
        : installStyleHotkeys(window, {
            currentTool: () => {
              const t = live.current.record.tool;
              return t && t !== "mouse" && t !== "select" ? t : null;
            },
            apply: (t, patch) => live.current.patchStyle(t, patch as StoredToolStyle),
          });
      (window as unknown as Record<string, unknown>).__whiteboard = { editor: ed };
      return () => {
        stopHotkeys();
        ed.off("event", onEvent as never);
        ed.off("tick", pin);
        ed.scribbles.addScribble = kitAddScribble;
        onEditor(null);
        delete (window as unknown as Record<string, unknown>).__whiteboard;
      };
    },
    [onEditor],
  );

  useEffect(() => {
    if (!editor) return;
    editor.user.updateUserPreferences({ colorScheme: dark ? "dark" : "light" });
  }, [editor, dark]);

  // The shared tool and its style, applied to the editor.
  const styleKey = JSON.stringify([tool, currentToolStyle(record), record.eraserMode, record.areaEraserSize]);
  useEffect(() => {
    if (!editor) return;
    if (tool === "image") {
      void insertImageFlow(editor);
      return;
    }
    if (!tool || tool === "mouse" || tool === "none" || tool === "select") {
      if (editor.getCurrentToolId() !== "select") editor.setCurrentTool("select");
      editor.updateInstanceState({ isToolLocked: false });
      return;
    }
    selectToolbarTool(editor, { tool, style: currentToolStyle(record), eraserMode: record.eraserMode, areaEraserSize: record.areaEraserSize });
    // The style key stands for the record's parts that matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, styleKey]);

  // The drawing diagnostics while the pen, smart shape or highlighter is in use (not in a try-out).
  const diagnosed = !trial && !!tool && DIAGNOSED_TOOLS.has(tool);
  useEffect(() => {
    if (!editor || !diagnosed) return;
    const d = new BrushDiagnostics(
      {
        now: () => performance.now(),
        line: (event, fields) => logPage("[brush] ", event, fields),
        resources: (session) => invoke("brush_diagnostics_resources", { session }),
        counts: () => inkCounts(editor),
        context: () => ({
          surface: "whiteboard",
          zoom: false,
          ppt: false,
          presentationApp: null,
          recognition: live.current.record.tool === "highlight" ? live.current.highlightSmartShape : live.current.smartShape,
          scribbleErase: live.current.scribble,
        }),
      },
      tool!,
    );
    diag.current = d;
    const stop = runBrushDiagnostics(d);
    return () => {
      stop();
      if (diag.current === d) diag.current = null;
    };
  }, [editor, diagnosed, tool]);

  // Keys, wheel, the right button, paste, the toolbar's broadcasts and the native clear request.
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = host.current;
    if (!editor || !el) return;
    const clear = (options: BoardClear) => {
      diag.current?.event("clear-start", { scope: options.scope ?? "all", keep: options.preserveText ? "text" : null, shapes: editor.getCurrentPageShapeIds().size });
      clearBoard(editor, options);
      diag.current?.event("clear-end", { scope: options.scope ?? "all", keep: options.preserveText ? "text" : null, shapes: editor.getCurrentPageShapeIds().size });
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        if (e.repeat) return;
        if (live.current.trial) invoke("onboarding_stop_tool").catch((err) => console.error("onboarding_stop_tool failed", err));
        else if (fullscreen()) invoke("close_whiteboard_window").catch((err) => console.error("close_whiteboard_window failed", err));
        else live.current.setTool("select");
        return;
      }
      if (inTextField(e.target) || editor.getEditingShapeId() !== null) return;
      if (e.key === "Backspace" || e.key === "Delete") {
        const ids = editor.getSelectedShapeIds();
        if (ids.length) editor.deleteShapes(ids);
      } else if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && editor.getSelectedShapeIds().length === 0) {
        e.preventDefault();
        if (e.key === "ArrowLeft") goToPreviousPage(editor);
        else goToNextPage(editor);
      }
    };
    const onWheel = (e: WheelEvent) => {
      const t = live.current.record.tool;
      if (!t || !WHEEL_TOOLS.has(t)) return;
      e.preventDefault();
      e.stopPropagation();
      if (!live.current.wheelBrush) return;
      const width = wheelWidth(t, currentToolStyle(live.current.record) ?? {}, e.deltaY);
      if (width !== null) live.current.patchStyle(t, { drawWidth: width });
    };
    const onContextMenu = (e: MouseEvent) => {
      const t = live.current.record.tool;
      if (t === "select") return;
      e.preventDefault();
      e.stopPropagation();
      if (live.current.rightClick === "clear") clear({ scope: "all" });
      else if (live.current.rightClick === "exit") invoke("close_whiteboard_window").catch((err) => console.error("close_whiteboard_window failed", err));
    };
    const onPaste = (e: ClipboardEvent) => {
      if (inTextField(e.target) || editor.getEditingShapeId() !== null || editor.getInstanceState().isReadonly) return;
      // Only pictures are taken from the clipboard.
      e.preventDefault();
      e.stopPropagation();
      const files = pastedImageFiles(e.clipboardData);
      if (files.length) pasteImages(editor, files).catch((err) => console.error("Whiteboard image paste failed", err));
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("paste", onPaste, { capture: true });
    el.addEventListener("wheel", onWheel, { capture: true, passive: false });
    el.addEventListener("contextmenu", onContextMenu, { capture: true });
    const pencil = openChannel<PencilMessage | { name: "clear"; scope?: "all" | "current"; preserveText?: boolean }>(PENCIL_CHANNEL, (message) => {
      if (message.name === "undo") editor.undo();
      else if (message.name === "image") void insertImageFlow(editor);
      else if (message.name === "clear") clear({ scope: message.scope, preserveText: message.preserveText });
    });
    const stopClear = listen("canvas-clear-requested", () => {
      clearPage(editor, { scope: "current" }).catch((err) => console.error("Whiteboard clear failed", err));
    });
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("paste", onPaste, { capture: true });
      el.removeEventListener("wheel", onWheel, { capture: true });
      el.removeEventListener("contextmenu", onContextMenu, { capture: true });
      pencil.close();
      stopClear();
    };
  }, [editor, fullscreen, insertImageFlow]);

  const pages = useValue(
    "whiteboard pages",
    () => {
      if (!editor) return { index: 0, count: 1 };
      const all = editor.getPages();
      return { index: Math.max(0, all.findIndex((p) => p.id === editor.getCurrentPageId())), count: all.length };
    },
    [editor],
  );

  return (
    <div ref={host} className="whiteboard-board" style={{ position: "absolute", inset: 0 }}>
      <DrawingEditor
        key={autoSave && !trial ? "whiteboard-auto-save" : "whiteboard-volatile"}
        language={language}
        cursorMode={cursorMode}
        hideUi
        actionsTopInset={ACTIONS_TOP}
        brandMark={watermark ? {} : undefined}
        persistence={autoSave && !trial ? PERSISTENCE : undefined}
        options={EDITOR_OPTIONS}
        onMount={onMount}
        highlightOpacity={() => clampHighlightOpacity(currentToolStyle(live.current.record)?.opacity)}
        recognition={recognition}
        scribbleErase={() => live.current.scribble}
      />
      {editor && (
        <PageNavigator state={navigatorState(pages.index, pages.count)} pair={pair} onPrevious={() => goToPreviousPage(editor)} onNext={() => goToNextPage(editor)} />
      )}
    </div>
  );
}
