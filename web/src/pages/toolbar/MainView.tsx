import { FluentProvider } from "@fluentui/react-components";
import { useAtom, useAtomValue, useStore } from "jotai";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { flushSync } from "react-dom";
import { useTranslation } from "react-i18next";
import type { ContextMenuItem, ToolbarHitRegion } from "../../shell/command-types";
import { invoke, listen } from "../../shell/ipc";
import { configStore } from "../../shell/store";
import {
  assistToolOrderAtom,
  basicToolOrderAtom,
  brushToolOrderAtom,
  toolbarBookmarkNameVisibleAtom,
  toolbarLayoutAtom,
} from "../../state/atoms";
import {
  currentToolStateAtom,
  followGuideState,
  normaliseBallSize,
  normaliseTool,
  readActiveBookmarks,
  readBrushAndAssistOrders,
  readDirection,
  readLayoutAndBallSize,
  sameOrder,
  toolMetrics,
  writeCurrentToolState,
  type OrbitBookmark,
} from "../../state/toolbar";
import { lightTheme } from "../../theme/themes";
import { BallLogo } from "./BallLogo";
import {
  ballPlaceInBar,
  BALL_BASE_DIAMETER,
  ClickDeferral,
  clickDelay,
  contentSize,
  contextMenuPosition,
  dragReached,
  fallbackMenuPosition,
  hitRegions,
  newDragId,
  stageScale as stageScaleOf,
  type Direction,
  type OrbitPhase,
  type Rect,
  type ScreenRect,
  type Size,
} from "./geometry";
import { usePresentationToolbar } from "../../powerpoint/toolbar";
import { freshLocalIcons } from "../bookmarks/icons";
import { Orbit } from "./Orbit";
import { openBookmarkSettings, openOrbitBookmark, wheelPage } from "./orbit";
import { HIT_REGION_ATTR } from "./bar/hit";
import { ToolBar } from "./bar/ToolBar";
import { useSwitchTool } from "./bar/useSwitchTool";

export { HIT_REGION_ATTR };

type View = {
  expanded: boolean;
  direction: Direction;
  ballSize: number;
  orbitOpen: boolean;
  phase: OrbitPhase;
  hiddenForTransition: boolean;
  hovered: boolean;
  contextMenuOpen: boolean;
  windowSize: Size;
  transparencyPanelOpen: boolean;
  closeTransitionActive: boolean;
  bookmarks: OrbitBookmark[];
  orbitPage: number;
  freshIcons: Record<string, string>;
};

type RestoreAfterDrag = "bookmark-orbit" | "toolbar-expanded" | null;

type Press = {
  pointerId: number;
  manual: boolean;
  downClient: { x: number; y: number };
  latestClient: { x: number; y: number };
  started: boolean;
  released: boolean;
  ended: boolean;
  dragId?: number;
  record?: TouchDrag;
};

type TouchDrag = {
  startClientX: number;
  startClientY: number;
  currentWindowX: number;
  currentWindowY: number;
  targetWindowX: number;
  targetWindowY: number;
  scaleFactor: number;
  dragId: number;
  nextSequence: number;
  frame?: number;
};

const now = () => Date.now();
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const innerSize = (): Size => ({ width: window.innerWidth, height: window.innerHeight });

type MonitorJson = { position: { x: number; y: number }; size: { width: number; height: number } } | null;
const monitorRect = (m: MonitorJson): ScreenRect | undefined =>
  m ? { x: m.position.x, y: m.position.y, width: m.size.width, height: m.size.height } : undefined;

export function MainView() {
  const { t } = useTranslation();
  const store = useStore();
  const [layoutValue, setLayoutValue] = useAtom(toolbarLayoutAtom);
  const layout = layoutValue === "single-line" ? "single-line" : "double-line";
  const [brush, setBrush] = useAtom(brushToolOrderAtom);
  const [assist, setAssist] = useAtom(assistToolOrderAtom);
  const basic = useAtomValue(basicToolOrderAtom);
  const toolState = useAtomValue(currentToolStateAtom);
  const [bookmarkNameVisible, setBookmarkNameVisible] = useAtom(toolbarBookmarkNameVisibleAtom);

  // One record of the view's state, mirrored in a ref so that the asynchronous flows below read
  // what is current, not what their render saw.
  const live = useRef<View>({
    expanded: false,
    direction: "horizontal",
    ballSize: 80,
    orbitOpen: false,
    phase: "idle",
    hiddenForTransition: false,
    hovered: false,
    contextMenuOpen: false,
    windowSize: innerSize(),
    transparencyPanelOpen: false,
    closeTransitionActive: false,
    bookmarks: [],
    orbitPage: 0,
    freshIcons: {},
  });
  const [view, setView] = useState<View>(live.current);
  const update = useCallback((patch: Partial<View>) => {
    live.current = { ...live.current, ...patch };
    setView(live.current);
  }, []);

  const times = useRef({ clickSuppressedUntil: 0, hoverSuppressedUntil: 0, openSuppressedUntil: 0 });
  const pendingOrbitClose = useRef<Promise<void> | undefined>(undefined);
  const guideRequested = useRef(false);
  const press = useRef<Press | null>(null);
  const restoreAfterDrag = useRef<RestoreAfterDrag>(null);
  const ballRef = useRef<HTMLDivElement>(null);

  const orbitActiveOf = (v: View) => v.orbitOpen || v.phase !== "idle";
  const barShownOf = (v: View) => v.expanded && !orbitActiveOf(v);

  const orbitActive = orbitActiveOf(view);
  const barShown = barShownOf(view);
  const scale = view.ballSize / 100;
  const diameter = BALL_BASE_DIAMETER * scale;
  const tool = normaliseTool(toolState.tool);
  const opacityPanelVisible = barShown && view.direction === "horizontal" && tool === "highlight" && view.transparencyPanelOpen;
  const metrics = useMemo(() => toolMetrics({ brush, assist, basic }, opacityPanelVisible), [brush, assist, basic, opacityPanelVisible]);

  const showOnNextFrame = useCallback(() => requestAnimationFrame(() => update({ hiddenForTransition: false })), [update]);

  // Orbit ------------------------------------------------------------------------------------

  const closeOrbit = useCallback(async () => {
    if (pendingOrbitClose.current) {
      await pendingOrbitClose.current;
      return;
    }
    const v = live.current;
    if (!v.orbitOpen && v.phase === "idle") return;
    flushSync(() => update({ phase: "closing", orbitOpen: false }));
    const closing = invoke("set_toolbar_bookmark_hover", { hovered: false })
      .then(
        () => {},
        () => {},
      )
      .finally(() => {
        pendingOrbitClose.current = undefined;
        update({ phase: "idle" });
      });
    pendingOrbitClose.current = closing;
    await closing;
  }, [update]);

  const openOrbit = useCallback(
    async (forced = false) => {
      if (!forced && (live.current.expanded || barShownOf(live.current))) return;
      let bookmarks: OrbitBookmark[] = [];
      try {
        bookmarks = await readActiveBookmarks();
      } catch {
        bookmarks = [];
      }
      // Without bookmarks the orbit opens all the same, to say so and how to add one.
      update({ hiddenForTransition: true });
      await nextFrame();
      update({ phase: "opening", bookmarks, orbitPage: 0, freshIcons: {} });
      // Local files' icons are asked again; a changed one is shown, not saved.
      if (bookmarks.length > 0) void freshLocalIcons(bookmarks).then((freshIcons) => {
        if (live.current.bookmarks === bookmarks && Object.keys(freshIcons).length > 0) update({ freshIcons });
      });
      try {
        await invoke("set_toolbar_bookmark_hover", { hovered: true, mode: "orbit" });
        update({ orbitOpen: true });
      } catch (e) {
        console.error("Could not open the bookmark orbit", e);
        update({ orbitOpen: false });
      }
      update({ phase: "idle" });
      showOnNextFrame();
    },
    [showOnNextFrame, update],
  );

  const onOrbitWheel = (e: React.WheelEvent) => {
    const v = live.current;
    if (!v.orbitOpen || barShownOf(v)) return;
    const next = wheelPage(v.orbitPage, v.bookmarks.length, e.deltaY);
    if (next === null) return;
    e.stopPropagation();
    update({ orbitPage: next });
  };

  const openBookmark = (bookmark: OrbitBookmark) => void openOrbitBookmark(bookmark, { store, closeOrbit });
  const addBookmark = () => {
    void closeOrbit();
    openBookmarkSettings();
  };

  // Expand and collapse ------------------------------------------------------------------------

  const expand = useCallback(async () => {
    if (now() < times.current.openSuppressedUntil) return;
    update({ hiddenForTransition: true });
    await nextFrame();
    await closeOrbit();
    try {
      let connected = false;
      try {
        connected = (await invoke("powerpoint_status")).connected === true;
      } catch (e) {
        // The presentation bridge may not be there: expanding goes on as without a show.
        console.warn("PPT tool state unavailable", e);
      }
      if (!connected) {
        const current = store.get(currentToolStateAtom);
        if (current.tool !== "mouse" && current.tool !== null) await writeCurrentToolState(store, { ...current, tool: null });
        await invoke("set_canvas_visible", { visible: false }).catch((e) => console.warn("Could not hide the canvas", e));
      }
      await invoke("set_toolbar_expanded", { expanded: true });
    } catch (e) {
      console.error("Toolbar expansion failed", e);
    }
    showOnNextFrame();
  }, [closeOrbit, showOnNextFrame, store, update]);

  const collapse = useCallback(async () => {
    update({ hiddenForTransition: true });
    await nextFrame();
    try {
      await invoke("set_toolbar_expanded", { expanded: false });
    } catch (e) {
      console.error("Toolbar collapse failed", e);
    }
    showOnNextFrame();
  }, [showOnNextFrame, update]);

  // Clicks -------------------------------------------------------------------------------------

  const singleClick = useCallback(async () => {
    if (now() < times.current.openSuppressedUntil) return;
    const v = live.current;
    if (v.orbitOpen && !v.expanded) await closeOrbit();
    else if (v.expanded) {
      await collapse();
      await openOrbit(true);
    } else await openOrbit();
  }, [closeOrbit, collapse, openOrbit]);

  const singleRef = useRef(singleClick);
  singleRef.current = singleClick;
  const deferral = useMemo(() => new ClickDeferral(() => void singleRef.current()), []);
  useEffect(() => () => deferral.cancel(), [deferral]);

  const onBallClick = (e: React.MouseEvent) => {
    if (e.button !== 0 || now() < times.current.clickSuppressedUntil) return;
    const v = live.current;
    deferral.click(clickDelay(v.orbitOpen, barShownOf(v)));
  };

  const onBallDoubleClick = (e: React.MouseEvent) => {
    if (e.button !== 0) return;
    deferral.cancel();
    if (now() < times.current.clickSuppressedUntil || now() < times.current.openSuppressedUntil) return;
    if (live.current.expanded) void collapse();
    else void expand();
  };

  // Dragging -----------------------------------------------------------------------------------

  const endDrag = useCallback(
    async (p: Press) => {
      if (p.ended) return;
      p.ended = true;
      if (press.current === p) press.current = null;
      const record = p.record;
      if (record?.frame !== undefined) cancelAnimationFrame(record.frame);
      p.record = undefined;
      if (!p.started) return;
      if (p.manual && p.dragId !== undefined) invoke("stop_toolbar_touch_drag", { dragId: p.dragId }).catch(() => {});
      times.current.clickSuppressedUntil = now() + 500;
      invoke("set_toolbar_dragging", { dragging: false }).catch(() => {});
      times.current.hoverSuppressedUntil = now() + 1200;
      const restore = restoreAfterDrag.current;
      restoreAfterDrag.current = null;
      if (restore === "bookmark-orbit") {
        await nextFrame();
        await openOrbit(true);
      } else if (restore === "toolbar-expanded") {
        await nextFrame();
        await invoke("set_toolbar_expanded", { expanded: true }).catch((e) => console.error("Toolbar expansion failed", e));
      }
    },
    [openOrbit],
  );

  const sendPosition = (record: TouchDrag) => {
    invoke("set_toolbar_drag_position", {
      x: record.targetWindowX,
      y: record.targetWindowY,
      dragId: record.dragId,
      sequence: record.nextSequence++,
      sentAtMs: performance.timeOrigin + performance.now(),
    }).catch(() => {});
  };

  const startDrag = useCallback(
    async (p: Press) => {
      p.started = true;
      deferral.cancel();
      times.current.clickSuppressedUntil = now() + 1500;
      const v = live.current;
      const wasBar = barShownOf(v);
      restoreAfterDrag.current = v.orbitOpen && !wasBar ? "bookmark-orbit" : wasBar ? "toolbar-expanded" : null;
      times.current.hoverSuppressedUntil = now() + 8000;
      const closing = wasBar ? collapse() : closeOrbit();
      const stillDown = () => press.current === p && !p.released && !p.ended;
      if (!p.manual || restoreAfterDrag.current !== null) {
        await closing;
        if (!stillDown()) return void endDrag(p);
      }
      await invoke("set_toolbar_dragging", { dragging: true }).catch(() => {});
      if (!stillDown()) return void endDrag(p);
      if (!p.manual) {
        try {
          await invoke("plugin:window|start_dragging");
        } catch (e) {
          console.error("Failed to start window dragging:", e);
          void endDrag(p);
        }
        return;
      }
      try {
        const [outer, scaleFactor] = await Promise.all([
          invoke("plugin:window|outer_position") as Promise<{ x: number; y: number }>,
          invoke("plugin:window|scale_factor") as Promise<number>,
        ]);
        p.dragId = newDragId();
        await invoke("start_toolbar_touch_drag", { pointerId: p.pointerId, dragId: p.dragId });
        if (!stillDown()) return;
        const x = outer.x + Math.round((p.latestClient.x - p.downClient.x) * scaleFactor);
        const y = outer.y + Math.round((p.latestClient.y - p.downClient.y) * scaleFactor);
        const record: TouchDrag = {
          startClientX: p.latestClient.x,
          startClientY: p.latestClient.y,
          currentWindowX: x,
          currentWindowY: y,
          targetWindowX: x,
          targetWindowY: y,
          scaleFactor,
          dragId: p.dragId,
          nextSequence: 1,
        };
        p.record = record;
        sendPosition(record);
      } catch (e) {
        console.error("Touch drag could not start", e);
        void endDrag(p);
      }
    },
    [closeOrbit, collapse, deferral, endDrag],
  );

  const onBallPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    try {
      (e.currentTarget as Element).setPointerCapture(e.pointerId);
    } catch {
      // a pointer that is already gone cannot be captured
    }
    const at = { x: e.clientX, y: e.clientY };
    press.current = { pointerId: e.pointerId, manual: e.pointerType === "touch" || e.pointerType === "pen", downClient: at, latestClient: at, started: false, released: false, ended: false };
  };

  const onBallPointerMove = (e: React.PointerEvent) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId) return;
    if (p.manual) p.latestClient = { x: e.clientX, y: e.clientY };
    if (!p.started) {
      if (dragReached(e.clientX - p.downClient.x, e.clientY - p.downClient.y, p.manual)) void startDrag(p);
      return;
    }
    const record = p.record;
    if (!record) return;
    record.targetWindowX = record.currentWindowX + Math.round((e.clientX - record.startClientX) * record.scaleFactor);
    record.targetWindowY = record.currentWindowY + Math.round((e.clientY - record.startClientY) * record.scaleFactor);
    record.currentWindowX = record.targetWindowX;
    record.currentWindowY = record.targetWindowY;
    if (record.frame === undefined)
      record.frame = requestAnimationFrame(() => {
        record.frame = undefined;
        if (p.record === record) sendPosition(record);
      });
  };

  const onBallPointerUp = (e: React.PointerEvent) => {
    const p = press.current;
    if (!p || p.pointerId !== e.pointerId) return;
    p.released = true;
    // A started mouse drag is the system's move loop: it ends with "toolbar-drag-ended".
    if (!p.manual && p.started) return;
    void endDrag(p);
  };

  // Context menu -------------------------------------------------------------------------------

  const onBallContextMenu = async (e: React.MouseEvent) => {
    e.preventDefault();
    update({ contextMenuOpen: true });
    const v = live.current;
    const shown = barShownOf(v);
    const items: ContextMenuItem[] = [
      { id: "context_menu_settings", label: t("toolbar.openSettings"), icon: "settings" },
      shown
        ? { id: "toolbar_unexpanded", label: t("toolbar.collapseToolbar"), icon: "collapse", kind: "check", checked: true }
        : { id: "toolbar_expanded", label: t("toolbar.expandToolbar"), icon: "expand", kind: "check", checked: false },
      { id: "toolbar_invisible", label: t("toolbar.hideFloatingButton"), icon: "hide" },
    ];
    const r = ballRef.current?.getBoundingClientRect();
    const ball: Rect = r ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom } : { left: 0, top: 0, right: 0, bottom: 0 };
    let position;
    try {
      const [outer, scaleFactor] = await Promise.all([
        invoke("plugin:window|outer_position") as Promise<{ x: number; y: number }>,
        invoke("plugin:window|scale_factor") as Promise<number>,
      ]);
      const cx = outer.x + ((ball.left + ball.right) / 2) * scaleFactor;
      const cy = outer.y + ((ball.top + ball.bottom) / 2) * scaleFactor;
      let monitor = monitorRect((await invoke("plugin:window|monitor_from_point", { x: cx, y: cy }).catch(() => null)) as MonitorJson);
      monitor ??= monitorRect((await invoke("plugin:window|current_monitor").catch(() => null)) as MonitorJson);
      if (!monitor) {
        const size = (await invoke("plugin:window|outer_size")) as { width: number; height: number };
        monitor = { x: outer.x, y: outer.y, width: size.width, height: size.height };
      }
      position = contextMenuPosition({ items, direction: v.direction, ball, outer, scaleFactor, monitor });
    } catch {
      position = fallbackMenuPosition(ball, v.direction);
    }
    try {
      await invoke("open_context_menu", { payload: { items, position } });
    } catch (err) {
      console.error("Could not open the floating ball menu", err);
      update({ contextMenuOpen: false, hovered: false });
    }
  };

  // Hover --------------------------------------------------------------------------------------

  const onViewPointerEnter = (e: React.PointerEvent) => {
    if (e.buttons !== 0) return;
    const at = now();
    if (at < times.current.hoverSuppressedUntil || at < times.current.openSuppressedUntil) return;
    update({ hovered: true });
  };

  const onViewPointerLeave = () => {
    if (!live.current.contextMenuOpen) update({ hovered: false });
  };

  const onBallPointerEnter = (e: React.PointerEvent) => {
    if (e.buttons !== 0) return;
    const v = live.current;
    if (barShownOf(v) || orbitActiveOf(v) || guideRequested.current) return;
    guideRequested.current = true;
    invoke("show_floating_ball_hover_guide").then(
      (shown) => (guideRequested.current = shown === true),
      (err) => {
        guideRequested.current = false;
        console.error("Could not show the floating ball guide", err);
      },
    );
  };

  // Native state, DOM events and shell events ---------------------------------------------------

  useEffect(() => {
    let alive = true;
    invoke("get_toolbar_expanded").then(
      (expanded) => alive && update({ expanded: expanded === true }),
      () => alive && update({ expanded: false }),
    );
    readDirection().then(
      (direction) => alive && update({ direction }),
      () => {},
    );
    const on = <T,>(name: string, handler: (detail: T) => void) => {
      const listener = (e: Event) => handler((e as CustomEvent<T>).detail);
      window.addEventListener(name, listener);
      return () => window.removeEventListener(name, listener);
    };
    let closeTimer: ReturnType<typeof setTimeout> | undefined;
    const endCloseTransition = () => {
      if (closeTimer !== undefined) clearTimeout(closeTimer);
      closeTimer = undefined;
      if (live.current.closeTransitionActive) update({ closeTransitionActive: false, hiddenForTransition: false });
    };
    const stops = [
      on<boolean>("toolbar-expanded-changed", (detail) => {
        update({ expanded: detail === true });
        if (detail !== true && live.current.closeTransitionActive) requestAnimationFrame(endCloseTransition);
      }),
      on<string>("toolbar-direction-changed", (detail) => {
        if (detail === "horizontal" || detail === "vertical") update({ direction: detail });
      }),
      on<unknown>("toolbar-ball-size-changed", (detail) => update({ ballSize: normaliseBallSize(detail) })),
      on<boolean>("toolbar-bookmark-hover-changed", (detail) => {
        if (detail === false) update({ orbitOpen: false, phase: "idle", hiddenForTransition: false });
      }),
      on("toolbar-drag-ended", () => {
        const p = press.current;
        if (p && !p.manual) void endDrag(p);
      }),
      on("toolbar-close-transition-start", () => {
        update({ hiddenForTransition: true, closeTransitionActive: true });
        if (closeTimer !== undefined) clearTimeout(closeTimer);
        closeTimer = setTimeout(endCloseTransition, 800);
      }),
      on("toolbar-suppress-open", () => {
        times.current.openSuppressedUntil = now() + 1200;
      }),
      listen("floating-ball-context-menu-closed", () => update({ contextMenuOpen: false, hovered: false })),
      listen<{ brushOrder?: unknown; assistOrder?: unknown }>("toolbar-tool-order-changed", ({ payload }) => {
        if (Array.isArray(payload?.brushOrder)) setBrush(payload.brushOrder.filter((e): e is string => typeof e === "string"));
        if (Array.isArray(payload?.assistOrder)) setAssist(payload.assistOrder.filter((e): e is string => typeof e === "string"));
      }),
      listen<{ visible?: unknown }>("toolbar-bookmark-name-visible-changed", ({ payload }) => {
        if (typeof payload?.visible === "boolean") void setBookmarkNameVisible(payload.visible);
      }),
    ];
    return () => {
      alive = false;
      if (closeTimer !== undefined) clearTimeout(closeTimer);
      for (const stop of stops) stop();
    };
  }, [endDrag, setAssist, setBookmarkNameVisible, setBrush, update]);

  // The tutorial's state: at start, on its event and when the window gets focus.
  useEffect(() => {
    const follow = followGuideState(store);
    void follow.refresh();
    const stop = listen("onboarding-trial-changed", () => void follow.refresh());
    const onFocus = () => void follow.refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      stop();
      window.removeEventListener("focus", onFocus);
      follow.stop();
    };
  }, [store]);

  // The tool bar's entry point for the native side, defined while the ball is mounted.
  useSwitchTool();
  useEffect(() => {
    const onPanel = (e: Event) => update({ transparencyPanelOpen: (e as CustomEvent<boolean>).detail === true });
    window.addEventListener("toolbar-transparency-panel", onPanel);
    return () => window.removeEventListener("toolbar-transparency-panel", onPanel);
  }, [update]);

  // "smartShape" is never left as the current tool.
  useEffect(() => {
    if (toolState.tool === "smartShape") void writeCurrentToolState(store, { ...toolState, tool: "draw" });
  }, [store, toolState]);

  // Presentation: state, entry, options, actions and keys.
  usePresentationToolbar(store, expand);

  // The 800 ms store poll and the 500 ms tool-order poll: the only timers of an idle page.
  useEffect(() => {
    let alive = true;
    const pollStore = () =>
      readLayoutAndBallSize().then(
        ({ layout: l, ballSize }) => {
          if (!alive) return;
          if (store.get(toolbarLayoutAtom) !== l) setLayoutValue(l);
          if (live.current.ballSize !== ballSize) update({ ballSize });
        },
        () => {},
      );
    const pollOrders = () =>
      readBrushAndAssistOrders(configStore).then(
        (orders) => {
          if (!alive) return;
          if (!sameOrder(store.get(brushToolOrderAtom), orders.brush)) setBrush(orders.brush);
          if (!sameOrder(store.get(assistToolOrderAtom), orders.assist)) setAssist(orders.assist);
        },
        () => {},
      );
    void pollStore();
    void pollOrders();
    const a = setInterval(pollStore, 800);
    const b = setInterval(pollOrders, 500);
    return () => {
      alive = false;
      clearInterval(a);
      clearInterval(b);
    };
  }, [setAssist, setBrush, setLayoutValue, store, update]);

  // Page set-up: the content may reach past the body while the window changes shape.
  useEffect(() => {
    const root = document.documentElement;
    const previous = [root.style.overflow, document.body.style.overflow];
    root.style.overflow = "visible";
    document.body.style.overflow = "visible";
    return () => {
      root.style.overflow = previous[0]!;
      document.body.style.overflow = previous[1]!;
    };
  }, []);

  // Window size, unit, stage scale ---------------------------------------------------------------

  useEffect(() => {
    const onResize = () => {
      const size = innerSize();
      // While collapsed, a window shrunk below the orbit's size is no longer showing it.
      const v = live.current;
      if (!v.expanded && size.width < 200 && size.height < 200 && orbitActiveOf(v)) update({ windowSize: size, orbitOpen: false, phase: "idle" });
      else update({ windowSize: size });
    };
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [update]);

  useLayoutEffect(() => {
    const root = document.documentElement;
    if (barShown) root.style.setProperty("--toolbar-unit", `${scale}px`);
    else root.style.removeProperty("--toolbar-unit");
  }, [barShown, scale]);

  const content = contentSize({
    phase: view.phase,
    orbitOpen: view.orbitOpen,
    barShown,
    direction: view.direction,
    layout,
    scale,
    horizontalDoubleLineWidth: metrics.horizontalDoubleLineWidth,
    opacityPanelVisible,
    frameInBrushOrder: metrics.frameVisible,
    windowSize: view.windowSize,
  });
  const screenSize = { width: window.screen?.availWidth ?? 0, height: window.screen?.availHeight ?? 0 };
  const stageScale = stageScaleOf(content, view.windowSize, screenSize);

  // Tool metrics: sent whenever one of the three changes.
  const sentMetrics = useRef("");
  useEffect(() => {
    const key = JSON.stringify(metrics);
    if (key === sentMetrics.current) return;
    sentMetrics.current = key;
    invoke("set_toolbar_tool_metrics", metrics).catch((e) => console.error("Could not send the toolbar metrics", e));
  }, [metrics]);

  // Hit regions: at once and again on the next frame, on every change that moves a shape.
  const sendHitRegions = useCallback(() => {
    const v = live.current;
    let regions: ToolbarHitRegion[] | undefined;
    if (!barShownOf(v)) regions = [];
    else regions = measureHitRegions(document, innerSize());
    if (regions === undefined) return;
    invoke("set_toolbar_hit_regions", { regions }).catch((e) => console.error("Could not send the toolbar hit regions", e));
  }, []);
  useEffect(() => {
    sendHitRegions();
    const frame = requestAnimationFrame(sendHitRegions);
    return () => cancelAnimationFrame(frame);
  }, [
    sendHitRegions,
    brush.length,
    assist.length,
    basic.length,
    view.direction,
    stageScale,
    scale,
    barShown,
    layout,
    tool,
    toolState.eraserMode,
    view.windowSize.width,
    view.windowSize.height,
  ]);
  useEffect(() => {
    const onChange = () => {
      sendHitRegions();
      requestAnimationFrame(sendHitRegions);
    };
    window.addEventListener("toolbar-hit-regions-changed", onChange);
    return () => window.removeEventListener("toolbar-hit-regions-changed", onChange);
  }, [sendHitRegions]);

  // Drawing --------------------------------------------------------------------------------------

  const unit = barShown ? scale : 1;
  const horizontalBar = barShown && view.direction === "horizontal";
  const bigEnoughForOrbit = view.windowSize.width >= 352 && view.windowSize.height >= 352;
  const origin = orbitActive && bigEnoughForOrbit ? "center" : view.direction === "horizontal" ? "top right" : "bottom left";
  const transform = `scale(${stageScale})${horizontalBar ? ` translateY(${48 * unit}px)` : ""}`;
  const opacity = view.hiddenForTransition ? 0 : barShown || orbitActive || view.hovered || view.contextMenuOpen ? 1 : 0.7;

  const stage: CSSProperties = { position: "absolute", inset: 0, transform, transformOrigin: origin };
  const ballLayer: CSSProperties = { ...stage, transformOrigin: barShown ? origin : "center", pointerEvents: "none" };

  const place = ballPlaceInBar(view.direction, layout);
  const ballPosition: CSSProperties = barShown
    ? {
        ...(place.top !== undefined ? { top: place.top * unit } : {}),
        ...(place.right !== undefined ? { right: place.right * unit } : {}),
        ...(place.bottom !== undefined ? { bottom: place.bottom * unit } : {}),
        ...(place.left !== undefined ? { left: place.left * unit } : {}),
      }
    : { left: `calc(50% - ${diameter / 2}px)`, top: `calc(50% - ${diameter / 2}px)` };

  const barSize = barShown ? barFrameSize(view.direction, layout, metrics.horizontalDoubleLineWidth, opacityPanelVisible, metrics.frameVisible) : undefined;

  return (
    <FluentProvider theme={lightTheme} style={{ background: "transparent" }}>
      <div
        data-testid="toolbar-view"
        data-mode={barShown ? "bar" : orbitActive ? "orbit" : "collapsed"}
        onPointerEnter={onViewPointerEnter}
        onPointerLeave={onViewPointerLeave}
        style={{ position: "fixed", inset: 0, opacity, transition: view.hiddenForTransition ? "none" : "opacity 0.3s", overflow: "visible" }}
      >
        <div data-testid="toolbar-stage" style={stage}>
          {barSize ? (
            <div data-testid="toolbar-bar-frame" style={{ position: "absolute", ...(view.direction === "horizontal" ? { top: 0, right: 0 } : { bottom: 0, left: 0 }), width: barSize.width * unit, height: barSize.height * unit }}>
              <ToolBar direction={view.direction} layout={layout} unit={unit} orders={{ brush, assist, basic }} />
            </div>
          ) : null}
        </div>
        <div data-testid="toolbar-ball-layer" style={ballLayer}>
          {orbitActive && !barShown ? (
            <Orbit
              bookmarks={view.bookmarks}
              page={view.orbitPage}
              nameVisible={bookmarkNameVisible === true}
              freshIcons={view.freshIcons}
              onOpen={openBookmark}
              onAdd={addBookmark}
              onWheel={onOrbitWheel}
            />
          ) : null}
          <div
            ref={ballRef}
            role="button"
            aria-label="floating ball"
            data-testid="toolbar-ball"
            {...{ [HIT_REGION_ATTR]: "ball" }}
            onClick={onBallClick}
            onDoubleClick={onBallDoubleClick}
            onContextMenu={(e) => void onBallContextMenu(e)}
            onWheel={onOrbitWheel}
            onPointerDown={onBallPointerDown}
            onPointerMove={onBallPointerMove}
            onPointerUp={onBallPointerUp}
            onPointerCancel={onBallPointerUp}
            onPointerEnter={onBallPointerEnter}
            style={{
              position: "absolute",
              ...ballPosition,
              width: diameter,
              height: diameter,
              borderRadius: "50%",
              background: "#fff",
              boxShadow: `0 ${3 * unit}px ${9 * unit}px #00000014`,
              pointerEvents: "auto",
              touchAction: "none",
              cursor: "pointer",
              zIndex: 1,
            }}
          >
            <BallLogo diameter={diameter} />
          </div>
        </div>
      </div>
    </FluentProvider>
  );
}

/** The bar window's logical size in toolbar units. */
function barFrameSize(direction: Direction, layout: string, doubleLineWidth: number, opacityPanel: boolean, frame: boolean): Size {
  if (direction === "horizontal") return { width: layout === "single-line" ? 908 : doubleLineWidth, height: 200 + (opacityPanel ? (layout === "single-line" ? 8 : 40) : 0) };
  return { width: 140, height: layout === "single-line" ? 836 : 560 + (frame ? 32 : 0) };
}

/** Every measured element's rectangle as fractions of the window, in document order. */
export function measureHitRegions(doc: Document, window: Size): ToolbarHitRegion[] | undefined {
  const elements = [...doc.querySelectorAll<HTMLElement>(`[${HIT_REGION_ATTR}]`)].map((el) => {
    const r = el.getBoundingClientRect();
    return { rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom }, ellipse: el.getAttribute(HIT_REGION_ATTR) === "ball" };
  });
  return hitRegions(elements, window);
}
