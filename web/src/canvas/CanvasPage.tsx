import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { usePresentationInk } from "../powerpoint/ink/usePresentationInk";
import { escapeHandler, listenKeys, slideKeyHandler } from "../powerpoint/keys";
import { followPowerPointState } from "../powerpoint/state";
import { useTranslation } from "react-i18next";
import type { Editor, TLShapeId } from "tldraw";
import { ONBOARDING_CANVAS_ACTIONS, PENCIL_CHANNEL, openChannel, type OnboardingCanvasAction, type PencilMessage } from "../shell/broadcast";
import type { PowerPointState, ScreenZoomCanvasState, TrialRequest } from "../shell/command-types";
import { emit, invoke, listen } from "../shell/ipc";
import { useNativeCursorMode } from "./native-cursor-mode";
import { DrawingEditor } from "../whiteboard-kit/DrawingEditor";
import { applyToolStyle, clearPage, insertImage, installStyleHotkeys, isBackgroundImage, scaleImageByWheel, setPartialEraserSize, type SlideShowPage } from "../whiteboard-kit/index";
import { useSkinHold } from "../whiteboard-kit/pointer/skin-hold";
import { selectToolbarTool } from "../whiteboard-kit/styles/select-tool";
import type { KeepKind } from "../whiteboard-kit/clear/clear";
import { PARTIAL_ERASER } from "../whiteboard-kit/eraser/partial-eraser-tool";
import { clampHighlightOpacity, type StoredToolStyle } from "../whiteboard-kit/styles/tool-styles";
import { wheelWidth } from "../whiteboard-kit/styles/widths";
import { BrushDiagnostics, runBrushDiagnostics, type ShapeCounts } from "./brush-diagnostics";
import { logPage, logZoom } from "./page-log";
import { currentTraceId, logTrace, tracePenApplied } from "./brush-trace";
import { canvasCursorMode, showsOwnCursor } from "./cursor-mode";
import { escapeExit, leavePen } from "./exits";
import { useLaserSettings } from "./laser-settings";
import { isBool, readLocal, useLocal } from "./local-settings";
import { CANVAS_TRIAL_TOOLS, mountState } from "./mounting";
import { RightClicks, readRightClickSettings, type RightClickAction } from "./right-click";
import { currentToolStyle, readToolbarRecord, patchToolbarToolStyle, setToolbarTool, watchToolbarRecord, type ToolbarRecord } from "./toolbar-record";
import { applyShowToolChange, ShowToolFollower } from "./show-tools";
import { ImageWheel, wheelPixels } from "./wheel";
import { ZoomFollower } from "./zoom-follow";
import { onSlide, readZoomOpenRequest, zoomRequestFits, type ShowState } from "./zoom-request";

// The desktop pen: the drawing editor over the desktop, the zoom and the slide show, and the
// tutorial's try-out editor. The native side decides nothing here; it is asked.

const WHEEL_TOOLS = new Set(["draw", "geo", "geometry", "arrow", "curvedArrow", "text", "note", "line", "highlight", "eraser", "frame", "laser"]);
const DIAGNOSED_TOOLS = new Set(["draw", "smartShape", "highlight"]);
const INDICATOR_MS = 900;

const isText = (v: unknown) => typeof v === "string";

/** The live page: what the handlers of native events and broadcasts read when they run. */
type Live = {
  editor: Editor | null;
  follower: ZoomFollower | null;
  record: ToolbarRecord;
  ppt: PowerPointState | null;
  zoomMount: number | null;
  trial: TrialRequest | null;
  paused: boolean;
  /** Starts reading a new slide's ink as soon as its state is heard (the editor sets it). */
  readInkAhead?: (next: PowerPointState) => void;
};

const slidePage = (ppt: ShowState): SlideShowPage | null => (onSlide(ppt) ? { sessionId: ppt.sessionId, slideId: ppt.slideId, pageEpoch: ppt.pageEpoch } : null);
const shapeCount = (editor: Editor | null) => (editor ? editor.getCurrentPageShapeIds().size : 0);
const collapseSetting = () => readLocal("toolbar.collapseOnExitBrush", true, isBool);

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

/** Clears the current page as the drawing layer does; a show's slide is reset by the show. */
async function clearCurrent(live: Live, keep?: KeepKind, diag?: BrushDiagnostics | null): Promise<void> {
  const editor = live.editor;
  if (!editor) return;
  await clearPage(editor, { scope: "current", keep, slideShow: slidePage(live.ppt), log: diag ? (label, fields) => diag.event(label, fields) : undefined });
}

const whiteboardOpen = async () => ((await invoke("plugin:window|get_all_windows").catch(() => [])) as string[]).includes("whiteboard");

/** The image tool: a picture is picked and placed (not while the whiteboard is open), then the canvas takes the pointer with the select tool. */
async function insertImageFlow(editor: Editor, paused: () => boolean): Promise<void> {
  if ((await whiteboardOpen()) || paused()) return;
  try {
    await insertImage(editor);
  } catch (e) {
    console.error("Image insert failed", e);
  }
  await invoke("set_canvas_ignore_cursor_events", { ignore: false }).catch((e) => console.error("set_canvas_ignore_cursor_events failed", e));
  setToolbarTool("select");
}

function reportClearFailure(live: Live, text: string, e: unknown) {
  console.error(text, e);
  if (live.ppt?.connected) emit("powerpoint-operation-error", String(e)).catch(() => {});
}

export function CanvasPage() {
  const { i18n } = useTranslation();
  const [record, setRecord] = useState<ToolbarRecord>(readToolbarRecord);
  const [ppt, setPpt] = useState<PowerPointState | null>(null);
  const [zoomMount, setZoomMount] = useState<number | null>(null);
  const [trial, setTrial] = useState<TrialRequest | null>(null);
  const [idle, setIdle] = useState(false);
  const support = useLocal("powerpoint.support", true, isBool);
  const live = useRef<Live>({ editor: null, follower: null, record, ppt, zoomMount, trial, paused: true });
  const mountedBefore = useRef(false);

  const mount = mountState({ tool: record.tool, pptConnected: !!ppt?.connected, zoomMount: zoomMount !== null, trialTool: trial?.tool ?? null, presentationSupport: support, idle }, mountedBefore.current);
  mountedBefore.current = mount.mounted;
  Object.assign(live.current, { record, ppt, zoomMount, trial, paused: mount.paused });
  // With the editor rendered from the first frame, the page's subscriptions and state reads wait
  // for its mount (or the first idle moment, or its going away): the first frame needs none of
  // them, and each page call costs the page a few milliseconds to make on a busy machine, in
  // series with the mount. Their answers came after the mount anyway. Everything they follow is
  // read again once subscribed, so nothing sent before is missed.
  const [started, setStarted] = useState(!mount.mounted);
  const start = useCallback(() => setStarted(true), []);
  useEffect(() => {
    if (idle || !mount.mounted) start();
  }, [idle, mount.mounted, start]);

  // The toolbar's record; changing it during a canvas try-out ends the try-out.
  useEffect(
    () =>
      watchToolbarRecord((next) => {
        setRecord(next);
        if (live.current.trial && mountState({ tool: null, pptConnected: false, zoomMount: false, trialTool: live.current.trial.tool, presentationSupport: false, idle: false }, false).trial) {
          invoke("onboarding_stop_tool").catch((e) => console.error("onboarding_stop_tool failed", e));
        }
      }),
    [],
  );

  // The first idle moment mounts the editor early, when presentation support asks for that.
  useEffect(() => {
    const w = window as Window & { requestIdleCallback?: (fn: () => void) => number; cancelIdleCallback?: (h: number) => void };
    if (!w.requestIdleCallback) return;
    const handle = w.requestIdleCallback(() => setIdle(true));
    return () => w.cancelIdleCallback?.(handle);
  }, []);

  // The slide show's state (the newest revision wins), the tool on entry and the end of a show.
  // A new page is rendered before the handler returns, so one slide's ink never shows over the next.
  useEffect(() => {
    if (!started) return;
    const tools = new ShowToolFollower();
    return followPowerPointState((next, bindingChanged) => {
      if (bindingChanged) {
        // The new slide's stored ink is on its way while the page renders the turn.
        live.current.readInkAhead?.(next);
        flushSync(() => setPpt(next));
      } else setPpt(next);
      applyShowToolChange(tools.take(next), collapseSetting);
    }, "powerpoint_status failed");
  }, [started]);

  // The slide keys and Escape while a show is connected (Escape then ends the show, never the canvas).
  useEffect(() => listenKeys(slideKeyHandler(() => live.current.ppt), escapeHandler(() => live.current.ppt)), []);

  // The tutorial's try-out record.
  useEffect(() => {
    if (!started) return;
    const read = () =>
      invoke("onboarding_trial_state").then(
        (state) => setTrial((state as TrialRequest | null) ?? null),
        (e) => console.warn("onboarding_trial_state failed", e),
      );
    const stop = listen("onboarding-trial-changed", () => void read());
    void read();
    return stop;
  }, [started]);

  // The zoom asks for the editor with its first view; the editor releases it at the zoom's end.
  useEffect(() => {
    if (!started) return;
    const request = (state: ScreenZoomCanvasState | null) => {
      if (!state?.view) return;
      setZoomMount((current) => {
        if (current !== state.sessionId) logZoom("editor-mount-requested", { sessionId: state.sessionId });
        return state.sessionId;
      });
    };
    let heard = false;
    let stop = () => {};
    try {
      stop = listen<ScreenZoomCanvasState>(
        "screenzoom-canvas-changed",
        ({ payload }) => {
          heard = true;
          request(payload);
        },
      );
      logZoom("mount-listener-ready", {});
    } catch (e) {
      logZoom("mount-listener-failed", { error: String(e) }, true);
    }
    invoke("screenzoom_canvas_state").then(
      (state) => {
        if (!heard) request(state as ScreenZoomCanvasState | null);
      },
      (e) => logZoom("mount-state-read-failed", { error: String(e) }, true),
    );
    return stop;
  }, [started]);

  const releaseMount = useCallback((sessionId: number) => {
    setZoomMount((current) => {
      if (current !== sessionId) return current;
      logZoom("editor-mount-released", { sessionId });
      return null;
    });
  }, []);

  useEffect(() => {
    logZoom("canvas-render-state", { canvasActive: mount.wanted, trialActive: mount.trial, tool: record.tool, pptConnected: !!ppt?.connected });
  }, [mount.wanted, mount.trial, record.tool, ppt?.connected]);

  // Native requests and scripts, answered whether or not an editor is mounted.
  useEffect(() => {
    if (!started) return;
    const l = live.current;
    const stops = [
      listen<{ exitBrush?: boolean }>(
        "canvas-clear-requested",
        ({ payload }) => {
          void (async () => {
            try {
              l.editor?.complete();
              await clearCurrent(l);
              if (payload?.exitBrush === true) await leavePen({ collapse: collapseSetting() });
            } catch (e) {
              reportClearFailure(l, "Native canvas clear failed", e);
            }
          })();
        },
      ),
      listen(
        "screenzoom-open-requested",
        ({ payload }) => {
          const request = readZoomOpenRequest(payload);
          if (!request) return;
          let empty = false;
          try {
            if (zoomRequestFits(request, l.ppt)) {
              l.editor?.complete();
              if (shapeCount(l.editor) === 0) empty = true;
              // A slide's ink belongs to the show's store: a zoom never deletes it.
              else if (!slidePage(l.ppt) && l.editor) void clearPage(l.editor, { scope: "current" });
            }
          } catch (e) {
            console.error("Could not clear ink before opening screen zoom", e);
            empty = false;
          }
          invoke("screenzoom_open_prepared", { requestId: request.requestId, empty }).catch((e) => console.error("screenzoom_open_prepared failed", e));
        },
      ),
      listen(
        "toolbar-empty-escape-requested",
        () => {
          void escapeExit("toolbar", {
            trialActive: l.trial !== null,
            pptConnected: !!l.ppt?.connected,
            zoomMount: l.zoomMount !== null,
            empty: shapeCount(l.editor) === 0,
            collapseOnExitBrush: collapseSetting(),
          });
        },
      ),
    ];
    return () => stops.forEach((s) => s());
  }, [started]);
  useEffect(() => {
    const l = live.current;
    (window as unknown as { clearCanvas: () => void }).clearCanvas = () => {
      if (l.trial) invoke("onboarding_stop_tool").catch((e) => console.error("onboarding_stop_tool failed", e));
      else leavePen({ collapse: false }).catch((e) => console.error("Canvas close failed", e));
    };
    return () => {
      delete (window as unknown as { clearCanvas?: unknown }).clearCanvas;
    };
  }, []);

  // Over a show the page covers the show's slide area, given as fractions of the window.
  const viewport = ppt?.connected ? ppt.canvasViewport : null;
  const place = viewport
    ? { left: `${viewport.x * 100}%`, top: `${viewport.y * 100}%`, width: `${viewport.width * 100}%`, height: `${viewport.height * 100}%` }
    : { inset: 0, width: "100vw", height: "100vh" };
  return (
    <div data-testid="canvas-root" style={{ position: "fixed", ...place, background: "transparent", overflow: "hidden" }}>
      {mount.mounted && (
        <div
          data-testid="canvas-editor"
          data-paused={mount.paused ? "true" : "false"}
          style={{
            position: "absolute",
            inset: 0,
            visibility: mount.paused ? "hidden" : "visible",
            pointerEvents: mount.paused ? "none" : "auto",
          }}
        >
          <DesktopEditor live={live.current} record={record} ppt={ppt} paused={mount.paused} language={i18n.language} releaseMount={releaseMount} mounted={start} />
        </div>
      )}
      {mount.trial && trial && (
        <div data-testid="trial-editor" style={{ position: "absolute", inset: 0, zIndex: 10 }}>
          <TrialEditor trial={trial} language={i18n.language} />
        </div>
      )}
    </div>
  );
}

type EditorProps = {
  live: Live;
  record: ToolbarRecord;
  ppt: PowerPointState | null;
  paused: boolean;
  language: string;
  releaseMount: (sessionId: number) => void;
  /** The editor has mounted. */
  mounted: () => void;
};

function DesktopEditor({ live, record, ppt, paused, language, releaseMount, mounted }: EditorProps) {
  const [editor, setEditor] = useState<Editor | null>(null);
  const [percent, setPercent] = useState<number | null>(null);
  const skin = useLocal<string | null>("cursor", null, isText);
  const alwaysVisible = useLocal("cursor.always_visible", false, isBool);
  const cursorVisible = useLocal("canvas.cursorVisible", false, isBool);
  const smartShape = useLocal("toolbar.smartShapeEnabled", true, isBool);
  const highlightSmartShape = useLocal("toolbar.highlightSmartShapeEnabled", true, isBool);
  const scribbleSetting = useLocal("canvas.scribbleEraseEnabled", false, isBool);
  const wheelBrush = useLocal("canvas.wheelBrushSizeEnabled", false, isBool);
  const laser = useLaserSettings();
  const rightClickStored = useLocal<unknown>("rightClickAction", null);
  const nativeMode = useNativeCursorMode();
  const diag = useRef<BrushDiagnostics | null>(null);
  const settings = useRef({ smartShape, highlightSmartShape, scribble: false, wheelBrush, laser, paused, record, rightClick: readRightClickSettings(rightClickStored) });
  const showHidden = !!ppt?.connected && (!ppt.visible || ppt.endScreen);
  // Over a hidden show or its end screen, strokes are neither recognised nor scribble-erased.
  settings.current = { smartShape: smartShape && !showHidden, highlightSmartShape: highlightSmartShape && !showHidden, scribble: scribbleSetting && !paused && !showHidden, wheelBrush, laser, paused, record, rightClick: readRightClickSettings(rightClickStored) };

  // A capture of the slide sees the canvas in its normal view, not a zoom's.
  live.readInkAhead = usePresentationInk(editor, ppt, () => {
    if (live.follower?.active) live.follower.leave();
  });
  const tool = record.tool;
  const cursorMode = canvasCursorMode({ skin, nativeMode, tool, cursorVisible });


  const recognition = useMemo(
    () => ({
      pen: () => settings.current.smartShape,
      highlighter: () => settings.current.highlightSmartShape,
      log: (label: "recognition", details: { pendingShapes: number; elapsedMs: number }) => diag.current?.event(label, details),
    }),
    [],
  );

  const onMount = useCallback(
    (ed: Editor) => {
      live.editor = ed;
      setEditor(ed);
      const follower = new ZoomFollower({
        getCamera: () => ed.getCamera(),
        setCamera: (c) => ed.setCamera(c, { immediate: true, force: true } as never),
        pageId: () => ed.getCurrentPageId(),
        clearPage: () => clearCurrent(live, undefined, diag.current),
        invoke: (cmd, args) => invoke(cmd, args),
        log: logZoom,
        leavePen: () => leavePen({ collapse: collapseSetting() }),
        releaseMount,
        now: () => performance.now(),
      });
      live.follower = follower;
      logZoom("editor-ready", { pptConnected: !!live.ppt?.connected });
      logTrace("editor-attached", currentTraceId(), { canvasActive: !live.paused });

      // During a canvas try-out the try-out's editor follows the zoom instead.
      const stopZoom = followZoomStates(follower, () => !(live.trial && CANVAS_TRIAL_TOOLS.has(live.trial.tool)));

      // The camera stays put over the desktop; only the zoom moves it.
      const pin = () => {
        if (follower.active) return;
        const c = ed.getCamera();
        if (c.x !== 0 || c.y !== 0) ed.setCamera({ x: 0, y: 0, z: c.z }, { immediate: true, force: true } as never);
      };
      ed.on("tick", pin);

      // The laser's trail follows the canvas's laser settings.
      const kitAddScribble = ed.scribbles.addScribble;
      ed.scribbles.addScribble = (scribble, id) => {
        const s = settings.current.laser;
        return kitAddScribble(scribble.color === "laser" ? { ...scribble, delay: s.delay, size: s.size, opacity: s.opacity } : scribble, id);
      };

      // Frames, notes and texts stay the tool after each shape.
      const onEvent = (info: { type: string; name: string; isPen?: boolean }) => {
        const d = diag.current;
        if (info.type !== "pointer") return;
        if (info.name === "pointer_down" && d && ed.isIn("independent-draw.drawing")) d.strokeStart(info.isPen ? "pen" : "pointer");
        else if (info.name === "pointer_down" && d && ed.isIn("highlight.drawing")) d.strokeStart(info.isPen ? "pen" : "pointer");
        else if (info.name === "pointer_move" && d) d.pointerMove();
        else if (info.name === "pointer_up") {
          d?.strokeEnd();
          const current = settings.current.record.tool;
          setTimeout(() => {
            if (current === "frame" && ed.getCurrentToolId() !== "frame") ed.setCurrentTool("frame");
            else if ((current === "note" || current === "text") && ed.getSelectedShapeIds().length === 0 && ed.getCurrentToolId() !== current) ed.setCurrentTool(current);
          }, 0);
        }
      };
      ed.on("event", onEvent as never);

      const stopHotkeys = installStyleHotkeys(window, {
        currentTool: () => {
          const t = settings.current.record.tool;
          return t && t !== "mouse" && t !== "select" ? t : null;
        },
        apply: (t, patch) => patchToolbarToolStyle(t, patch as StoredToolStyle),
      });

      (window as unknown as Record<string, unknown>).__canvas = { editor: ed, follower };
      mounted();
      return () => {
        stopHotkeys();
        ed.off("event", onEvent as never);
        ed.off("tick", pin);
        ed.scribbles.addScribble = kitAddScribble;
        stopZoom();
        follower.dispose();
        logTrace("editor-detached", currentTraceId(), { canvasActive: !live.paused });
        live.editor = null;
        live.follower = null;
        delete (window as unknown as Record<string, unknown>).__canvas;
      };
    },
    [live, releaseMount, mounted],
  );

  // The toolbar's tool and style, applied to the editor.
  const previousTool = useRef<string | null>(null);
  const styleKey = JSON.stringify([tool, currentToolStyle(record), record.eraserMode, record.areaEraserSize, paused]);
  useEffect(() => {
    if (!editor) return;
    const fromTool = previousTool.current;
    previousTool.current = tool;
    if (tool === "image") {
      void insertImageFlow(editor, () => settings.current.paused);
      return;
    }
    if (!tool || tool === "mouse" || tool === "none") {
      if (editor.getCurrentToolId() !== "select") editor.setCurrentTool("select");
      editor.selectNone();
      return;
    }
    if (!paused) editor.focus({ focusContainer: false });
    // The desktop pen writes in the plain font unless the style names one.
    selectToolbarTool(editor, { tool, style: currentToolStyle(record), eraserMode: record.eraserMode, areaEraserSize: record.areaEraserSize });
    if (tool === "draw" && !ppt?.connected && !paused) {
      return tracePenApplied(editor.getContainer(), { fromTool, tool, cursorVisible: showsOwnCursor(cursorMode) });
    }
    // The style key stands for the record's parts that matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, styleKey]);

  // The skin overlay draws the pointer while the canvas shows none: keep it visible meanwhile.
  const holdSkin = (tool !== null && tool !== "none") || !!ppt?.connected ? cursorMode === "hidden" && !alwaysVisible : false;
  useSkinHold("canvas", holdSkin);

  // The drawing diagnostics, while a drawing tool is in use.
  const diagnosed = !!tool && DIAGNOSED_TOOLS.has(tool) && !paused && !showHidden;
  useEffect(() => {
    if (!editor || !diagnosed) return;
    const d = new BrushDiagnostics(
      {
        now: () => performance.now(),
        line: (event, fields) => logPage("[brush] ", event, fields),
        resources: (session) => invoke("brush_diagnostics_resources", { session }),
        counts: () => inkCounts(live.editor),
        context: () => ({
          surface: "desktop",
          zoom: !!live.follower?.active,
          ppt: !!live.ppt?.connected,
          presentationApp: live.ppt?.connected ? live.ppt.application : null,
          recognition: settings.current.record.tool === "highlight" ? settings.current.highlightSmartShape : settings.current.smartShape,
          scribbleErase: settings.current.scribble,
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
  }, [editor, diagnosed, tool, live]);

  // Keys, wheel and the right button.
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = host.current;
    if (!editor || !el) return;
    const imageWheel = new ImageWheel();
    let indicatorTimer: ReturnType<typeof setTimeout> | undefined;
    const runAction = (action: RightClickAction) => {
      if (action === "exit") {
        if (live.follower?.active) live.follower.leave();
        else leavePen({ collapse: collapseSetting() }).catch((e) => console.error("Canvas close failed", e));
        return;
      }
      editor.complete();
      // A refused right-click clear is only written down; the show's controls show no error for it.
      clearCurrent(live, action === "keepText" ? "text" : action === "keepImage" ? "image" : undefined, diag.current).catch((e) => console.error("Canvas clear failed", e));
    };
    const clicks = new RightClicks(
      () => editor.options.doubleClickDurationMs,
      (kind) => {
        const s = settings.current.rightClick;
        runAction(kind === "double" ? s.double : s.single);
      },
    );
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        if (e.repeat) return;
        if (live.follower?.escape()) return;
        if (live.ppt?.connected) return;
        void escapeExit("canvas", { trialActive: live.trial !== null, pptConnected: false, zoomMount: live.zoomMount !== null, empty: shapeCount(editor) === 0, collapseOnExitBrush: collapseSetting() });
      } else if ((e.key === "Backspace" || e.key === "Delete") && !settings.current.paused) {
        const target = e.target as HTMLElement | null;
        if (target?.isContentEditable || target?.tagName === "TEXTAREA" || target?.tagName === "INPUT") return;
        const ids = editor.getSelectedShapeIds();
        if (ids.length) editor.deleteShapes(ids);
      }
    };
    const onWheel = (e: WheelEvent) => {
      const px = wheelPixels(e.deltaY, e.deltaMode, window.innerHeight);
      const follower = live.follower;
      if (follower?.active) {
        e.preventDefault();
        e.stopPropagation();
        follower.wheelPixels(px);
        return;
      }
      const t = settings.current.record.tool;
      const selected = editor.getSelectedShapes();
      if (editor.isIn("select") && selected.length === 1 && selected[0]!.type === "image") {
        e.preventDefault();
        e.stopPropagation();
        const up = imageWheel.add(px);
        if (up === null) return;
        const next = scaleImageByWheel(editor, selected[0]!.id as TLShapeId, up);
        if (next === null) return;
        setPercent(next);
        clearTimeout(indicatorTimer);
        indicatorTimer = setTimeout(() => setPercent(null), INDICATOR_MS);
        return;
      }
      if (editor.isIn("select") && editor.getCurrentPageShapes().some((s) => s.type === "image" && s.isLocked && isBackgroundImage(s.meta as Record<string, unknown>))) {
        e.preventDefault();
        e.stopPropagation();
        return;
      }
      if (t && WHEEL_TOOLS.has(t)) {
        e.preventDefault();
        e.stopPropagation();
        if (!settings.current.wheelBrush) return;
        const width = wheelWidth(t, currentToolStyle(settings.current.record) ?? {}, e.deltaY);
        if (width !== null) patchToolbarToolStyle(t, { drawWidth: width });
      }
    };
    const onPointerDown = (e: PointerEvent) => {
      if (e.button !== 2 || settings.current.paused || !settings.current.rightClick.enabled) return;
      clicks.press(e.clientX, e.clientY);
    };
    const onContextMenu = (e: MouseEvent) => {
      if (settings.current.rightClick.enabled || !editor.isIn("select")) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    window.addEventListener("keydown", onKey);
    el.addEventListener("wheel", onWheel, { capture: true, passive: false });
    el.addEventListener("pointerdown", onPointerDown, { capture: true });
    el.addEventListener("contextmenu", onContextMenu, { capture: true });

    const pencil = openChannel<PencilMessage>(PENCIL_CHANNEL, (message) => {
      if (settings.current.paused) return;
      if (message.name === "undo") editor.undo();
      else if (message.name === "image") void insertImageFlow(editor, () => settings.current.paused);
      else if (message.name === "clear") {
        void (async () => {
          if (message.preserveText && (await whiteboardOpen())) return;
          await clearPage(editor, { scope: message.scope ?? "current", keep: message.preserveText ? "text" : undefined, slideShow: slidePage(live.ppt) });
        })().catch((e) => reportClearFailure(live, "Canvas clear failed", e));
      }
    });
    return () => {
      window.removeEventListener("keydown", onKey);
      el.removeEventListener("wheel", onWheel, { capture: true });
      el.removeEventListener("pointerdown", onPointerDown, { capture: true });
      el.removeEventListener("contextmenu", onContextMenu, { capture: true });
      clicks.dispose();
      clearTimeout(indicatorTimer);
      pencil.close();
    };
  }, [editor, live]);

  // The slide show's page changing under a zoom closes the zoom.
  const binding = ppt?.connected ? `${ppt.sessionId}/${ppt.slideId}/${ppt.pageEpoch}` : null;
  const lastBinding = useRef(binding);
  useEffect(() => {
    if (lastBinding.current !== binding && live.follower?.active) live.follower.leave();
    lastBinding.current = binding;
  }, [binding, live]);

  return (
    <div ref={host} style={{ position: "absolute", inset: 0 }}>
      <DrawingEditor
        language={language}
        cursorMode={cursorMode}
        hideUi
        onMount={onMount}
        highlightOpacity={() => clampHighlightOpacity(currentToolStyle(readToolbarRecord())?.opacity)}
        recognition={recognition}
        scribbleErase={() => settings.current.scribble}
      />
      {percent !== null && (
        <div data-testid="image-percent" style={{ position: "absolute", left: "50%", bottom: 40, transform: "translateX(-50%)", zIndex: 500, background: "#fff", padding: "2px 10px", borderRadius: 6 }}>
          {percent}%
        </div>
      )}
    </div>
  );
}

/**
 * Feeds the zoom's canvas states to a follower while `accepts` says so, and the state the native
 * side already holds when none came first; returns the unsubscribe.
 */
function followZoomStates(follower: ZoomFollower, accepts: () => boolean): () => void {
  let stop = () => {};
  try {
    stop = listen<ScreenZoomCanvasState>("screenzoom-canvas-changed", ({ payload }) => {
      if (accepts()) follower.push(payload);
    });
    logZoom("editor-listener-ready", {});
  } catch (e) {
    logZoom("editor-listener-failed", { error: String(e) }, true);
  }
  invoke("screenzoom_canvas_state").then(
    (state) => {
      if (state && accepts() && !follower.heardAny) follower.push(state as ScreenZoomCanvasState);
    },
    (e) => logZoom("editor-state-read-failed", { error: String(e) }, true),
  );
  return stop;
}

/** The tutorial's try-out: its own editor with the camera locked, driven by the try-out record. */
function TrialEditor({ trial, language }: { trial: TrialRequest; language: string }) {
  const [editor, setEditor] = useState<Editor | null>(null);
  const smart = (trial.style as { smartShapeEnabled?: unknown } | null)?.smartShapeEnabled === true;
  const smartRef = useRef(smart);
  smartRef.current = smart;
  const recognition = useMemo(() => ({ pen: () => smartRef.current, highlighter: () => smartRef.current }), []);

  const onMount = useCallback((ed: Editor) => {
    ed.setCameraOptions({ isLocked: true });
    setEditor(ed);
    // It follows the zoom like the desktop editor; the zoom's end leaves the try-out.
    const follower = new ZoomFollower({
      getCamera: () => ed.getCamera(),
      setCamera: (c) => ed.setCamera(c, { immediate: true, force: true } as never),
      pageId: () => ed.getCurrentPageId(),
      clearPage: async () => {
        const ids = [...ed.getCurrentPageShapeIds()];
        if (ids.length) ed.deleteShapes(ids);
      },
      invoke: (cmd, args) => invoke(cmd, args),
      log: logZoom,
      leavePen: async () => {
        await invoke("onboarding_stop_tool");
      },
      releaseMount: () => {},
      now: () => performance.now(),
    });
    const stopZoom = followZoomStates(follower, () => true);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.repeat) invoke("onboarding_stop_tool").catch((err) => console.error("onboarding_stop_tool failed", err));
    };
    window.addEventListener("keydown", onKey);
    const actions = openChannel<OnboardingCanvasAction>(ONBOARDING_CANVAS_ACTIONS, (message) => {
      if (message.name === "undo") ed.undo();
      else if (message.name === "clear") {
        if (ed.getCurrentToolId() === PARTIAL_ERASER) ed.cancel();
        ed.complete();
        const ids = [...ed.getCurrentPageShapeIds()].filter((id) => !message.preserveText || ed.getShape(id)?.type !== "text");
        if (ids.length) ed.deleteShapes(ids);
      }
    });
    (window as unknown as Record<string, unknown>).__trialCanvas = { editor: ed, follower };
    return () => {
      stopZoom();
      follower.dispose();
      window.removeEventListener("keydown", onKey);
      actions.close();
      delete (window as unknown as Record<string, unknown>).__trialCanvas;
    };
  }, []);

  useEffect(() => {
    if (!editor) return;
    editor.complete();
    const raw = (trial.style ?? {}) as StoredToolStyle & { areaEraserSize?: unknown; eraserMode?: unknown };
    const colour = typeof raw.drawColor === "string" && raw.drawColor !== "" && !/^#[0-9a-fA-F]{6}$/.test(raw.drawColor) ? raw.drawColor : "blue";
    const geo = trial.geo ?? (typeof raw.geo === "string" ? raw.geo : undefined);
    const style: StoredToolStyle = { ...raw, drawColor: colour, font: raw.font ?? "draw", geo: trial.tool === "geometry" ? (geo ?? "sphere") : geo };
    const t = trial.tool;
    if (t === "eraser" && raw.eraserMode === "partial") {
      setPartialEraserSize(editor, raw.areaEraserSize);
      editor.setCurrentTool(PARTIAL_ERASER);
    } else if (t === "mouse" || t === "image") {
      editor.setCurrentTool("select");
    } else {
      applyToolStyle(editor, t === "screenzoom" || t === "smartShape" ? "draw" : t, style);
    }
    editor.updateInstanceState({ isToolLocked: true });
    editor.setOpacityForNextShapes(t === "highlight" ? clampHighlightOpacity(raw.opacity) : 1);
    if (t === "image") insertImage(editor).catch((e) => console.error("Image insert failed", e));
    const timer = setTimeout(() => {
      invoke("onboarding_trial_ready", { sessionId: trial.sessionId, requestId: trial.requestId }).catch((e) => console.error("onboarding_trial_ready failed", e));
    }, 0);
    return () => clearTimeout(timer);
  }, [editor, trial]);

  return <DrawingEditor language={language} hideUi onMount={onMount} recognition={recognition} />;
}
