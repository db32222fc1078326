import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Editor, TLShapeId } from "tldraw";
import { DrawingEditor } from "../whiteboard-kit/DrawingEditor";
import { GeometryIcon, geometryLabelKey } from "../whiteboard-kit/geometry-icons";
import { applyToolStyle, clearPage, insertImage, installStyleHotkeys, scaleImageByWheel, type SlideShowPage } from "../whiteboard-kit/index";
import type { StylePatch } from "../whiteboard-kit/hotkeys/style-hotkeys";
import { GEOMETRY_GEOS, type StoredToolStyle } from "../whiteboard-kit/styles/tool-styles";
import { wheelWidth } from "../whiteboard-kit/styles/widths";

type ToolState = { tool: string; toolStyles: Record<string, StoredToolStyle> };

const plainTools = [
  { tool: "select", label: "Select" },
  { tool: "draw", label: "Pen" },
  { tool: "curvedArrow", label: "Curved arrow" },
] as const;

const buttonStyle = (active: boolean) =>
  ({
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    width: 40,
    height: 40,
    border: "none",
    borderRadius: 8,
    background: active ? "#e8eefc" : "transparent",
    color: active ? "#2f5fd0" : "#3b342e",
    cursor: "pointer",
    fontSize: 11,
  }) as const;

const brandMark = { bottom: 4 };
// Shape recognition, when the address asks for it (?recognition=1).
const recognition = new URLSearchParams(location.search).get("recognition") === "1" ? {} : undefined;
// Scribble erase with the pen, when the address asks for it (?scribble=1).
const scribbleErase = new URLSearchParams(location.search).get("scribble") === "1" ? () => true : undefined;

/** The harness: the drawing editor, a small tool column and the hooks the tests drive. */
export default function HarnessEditor({ language }: { language: string }) {
  const { t } = useTranslation();
  const editorRef = useRef<Editor | null>(null);
  const [state, setState] = useState<ToolState>({ tool: "select", toolStyles: {} });
  const stateRef = useRef(state);
  stateRef.current = state;
  const slideShow = useRef<SlideShowPage | null>(null);
  const [percent, setPercent] = useState<number | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  // The ref moves at once, so a second wheel event before the next render builds on the first.
  const choose = useCallback((tool: string, patch?: StoredToolStyle) => {
    const s = stateRef.current;
    const next = { tool, toolStyles: patch ? { ...s.toolStyles, [tool]: { ...s.toolStyles[tool], ...patch } } : s.toolStyles };
    stateRef.current = next;
    setState(next);
  }, []);

  useEffect(() => {
    const editor = editorRef.current;
    if (editor && state.tool !== "select") applyToolStyle(editor, state.tool, state.toolStyles[state.tool]);
    else if (editor && editor.getCurrentToolId() !== "select") editor.setCurrentTool("select");
  }, [state]);

  useEffect(
    () =>
      installStyleHotkeys(window, {
        currentTool: () => (stateRef.current.tool === "select" ? null : stateRef.current.tool),
        apply: (tool: string, patch: StylePatch) => choose(tool, patch),
      }),
    [choose],
  );

  const onMount = useCallback((editor: Editor) => {
    // Always the page's whole window, so tests can aim at page coordinates.
    editor.updateInstanceState({ isDebugMode: false });
    editorRef.current = editor;
    (window as unknown as Record<string, unknown>).__harness = {
      editor,
      setSlideShow: (page: SlideShowPage | null) => (slideShow.current = page),
      clear: (scope: "current" | "all", keep?: "text" | "image") =>
        clearPage(editor, { scope, keep, slideShow: slideShow.current }).then(
          () => setProblem(null),
          (e: unknown) => setProblem(String(e)),
        ),
      state: () => stateRef.current,
      choose: (tool: string, patch?: StoredToolStyle) => choose(tool, patch),
    };
    return () => {
      editorRef.current = null;
    };
  }, [choose]);

  const onWheel = (e: React.WheelEvent) => {
    const editor = editorRef.current;
    if (!editor) return;
    const selected = editor.getSelectedShapes();
    if (editor.isIn("select") && selected.length === 1 && selected[0]!.type === "image") {
      const next = scaleImageByWheel(editor, selected[0]!.id as TLShapeId, e.deltaY < 0);
      if (next !== null) setPercent(next);
      return;
    }
    const tool = stateRef.current.tool;
    const width = wheelWidth(tool, stateRef.current.toolStyles[tool] ?? {}, e.deltaY);
    if (width !== null && e.altKey) choose(tool, { drawWidth: width });
  };

  const insert = () => {
    const editor = editorRef.current;
    if (!editor) return;
    insertImage(editor).then(
      (id) => {
        if (id) setState((s) => ({ ...s, tool: "select" }));
      },
      (e: unknown) => setProblem(String(e)),
    );
  };

  return (
    <div style={{ position: "fixed", inset: 0 }} onWheelCapture={onWheel}>
      <DrawingEditor language={language} onMount={onMount} brandMark={brandMark} recognition={recognition} scribbleErase={scribbleErase} />
      <div data-testid="harness-tools" style={{ position: "absolute", left: 8, top: 64, zIndex: 500, display: "flex", flexDirection: "column", gap: 2, padding: 4, background: "#fff", border: "1px solid #D8D3CE", borderRadius: 10 }}>
        {plainTools.map(({ tool, label }) => (
          <button key={tool} type="button" data-testid={`tool-${tool}`} title={label} style={buttonStyle(state.tool === tool)} onClick={() => choose(tool)}>
            {label.split(" ")[0]}
          </button>
        ))}
        {GEOMETRY_GEOS.map((geo) => {
          const active = state.tool === "geometry" && state.toolStyles.geometry?.geo === geo;
          return (
            <button key={geo} type="button" data-testid={`tool-${geo}`} title={t(geometryLabelKey(geo))} style={buttonStyle(active)} onClick={() => choose("geometry", { geo })}>
              <GeometryIcon geo={geo} />
            </button>
          );
        })}
        <button type="button" data-testid="insert-image" title="Image" style={buttonStyle(false)} onClick={insert}>
          Img
        </button>
      </div>
      {percent !== null && (
        <div data-testid="image-percent" style={{ position: "absolute", right: 12, bottom: 60, zIndex: 500, background: "#fff", padding: "2px 8px", borderRadius: 6 }}>
          {percent}%
        </div>
      )}
      {problem && (
        <div data-testid="harness-problem" style={{ position: "absolute", left: "50%", top: 8, transform: "translateX(-50%)", zIndex: 500, background: "#fdecea", padding: "4px 10px", borderRadius: 6 }}>
          {problem}
        </div>
      )}
    </div>
  );
}
