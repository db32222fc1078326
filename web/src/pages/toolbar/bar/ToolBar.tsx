import { useAtom, useAtomValue, useStore } from "jotai";
import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../../../shell/ipc";
import {
  canvasWheelBrushSizeEnabledAtom,
  toolbarHighlightSmartShapeEnabledAtom,
  toolbarPaginationAtom,
  toolbarSmartShapeEnabledAtom,
} from "../../../state/atoms";
import { currentToolStateAtom, normaliseTool, resolveStyle, STROKE_WIDTH_TOOLS, strokeWidth, strokeWidthRange, tutorialRecordAtom, tutorialSmartShape, updateStyle, wheelStep, writeCurrentToolState, type ToolStyle } from "../../../state/toolbar";
import { ClearClicks, clearMessages, clickTool } from "./actions";
import { barDeps, toggleSmartShape } from "./bar-deps";
import { HIT_REGION_ATTR } from "./hit";
import {
  ARROWHEADS,
  barGroups,
  colourGroups,
  colourOf,
  DASH_STYLES,
  FONTS,
  GEOMETRY_STYLE_LIST,
  geoShapes,
  isSelected,
  labelKey,
  lastPage,
  NOTE_SIZES,
  opacityOf,
  pageButtons,
  pagerKey,
  pagerPage,
  PALETTE,
  styleItems,
  transparencyOf,
  widthControl,
  widthFromSlider,
  type BarButton,
  type BarGroup,
  type Direction,
  type Layout,
} from "./layout";

// The expanded tool bar: groups of tool buttons in the stored orders and the style panel of the
// current tool. Lengths are toolbar units (u); `unit` is the pixel size of one.

type Props = { direction: Direction; layout: Layout; unit: number; orders: { brush: string[]; assist: string[]; basic: string[] } };

const SELECTED = "#DDC6B4";
const ACCENT = "#E3AF86";

/** Asks the page to measure its hit regions now and on the next two frames. */
export function hitRegionsChanged(frames = 2): void {
  window.dispatchEvent(new Event("toolbar-hit-regions-changed"));
  let left = frames;
  const next = () => {
    if (left-- <= 0) return;
    window.dispatchEvent(new Event("toolbar-hit-regions-changed"));
    requestAnimationFrame(next);
  };
  requestAnimationFrame(next);
}

const maskIcon = (url: string, size: number, colour: string): CSSProperties => ({
  width: size,
  height: size,
  background: colour,
  WebkitMask: `url(${url}) center / contain no-repeat`,
  mask: `url(${url}) center / contain no-repeat`,
});

function iconOf(button: BarButton, tool: string | null): string {
  if (button.tool === "arrow" && tool === "curvedArrow") return "/icons/tools/curvedArrow.svg";
  return `/icons/tools/${button.id}.svg`;
}

export function ToolBar({ direction, layout, unit, orders }: Props) {
  const { t } = useTranslation();
  const store = useStore();
  const u = (n: number) => n * unit;
  const state = useAtomValue(currentToolStateAtom);
  const [pagination, setPagination] = useAtom(toolbarPaginationAtom);
  const tool = normaliseTool(state.tool);
  const deps = useMemo(() => barDeps(store), [store]);
  const busy = useRef(new Set<string>());
  const clearMsgs = useMemo(() => clearMessages(deps), [deps]);
  const clear = useMemo(() => new ClearClicks(clearMsgs.current, clearMsgs.all), [clearMsgs]);
  useEffect(() => () => clear.cancel(), [clear]);

  const groups = barGroups(orders, layout);
  const horizontal = direction === "horizontal";
  const single = layout === "single-line";

  const activate = useCallback(
    (button: BarButton, clickCount: number) => {
      if (button.tool === "clear" && !button.keepText) return clear.click(clickCount, clearMsgs.delayMs());
      // While a button's action runs it ignores clicks.
      if (busy.current.has(button.id)) return;
      busy.current.add(button.id);
      void clickTool(deps, button).finally(() => busy.current.delete(button.id));
    },
    [clear, clearMsgs, deps],
  );

  const renderButton = (button: BarButton, extra?: CSSProperties) => {
    const selected = isSelected(button, tool, state.eraserMode);
    const label = t(labelKey(button, tool));
    return (
      <button
        key={button.id}
        type="button"
        data-testid={`tool-${button.id}`}
        data-selected={selected ? "true" : "false"}
        aria-label={label}
        aria-pressed={selected}
        title={selected ? undefined : label}
        onClick={(e) => activate(button, e.detail)}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            activate(button, 0);
          }
        }}
        className="toolbar-tool-button"
        style={{
          width: u(selected ? 30 : 24),
          height: u(selected ? 30 : 24),
          margin: selected ? u(-3) : 0,
          padding: 0,
          border: "none",
          borderRadius: u(4),
          background: selected ? SELECTED : "transparent",
          boxShadow: selected ? `0 ${u(2)}px ${u(6)}px #503A2A33` : "none",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          cursor: "pointer",
          flex: "none",
          ...extra,
        }}
      >
        <span aria-hidden style={maskIcon(iconOf(button, tool), u(20), selected ? "#5A3B24" : "#3D3D3D")} />
      </button>
    );
  };

  const renderPager = (group: BarGroup, size: number) => {
    const n = group.buttons.length;
    const key = String(pagerKey(size, n));
    const page = pagerPage(pagination, size, n);
    const last = lastPage(size, n);
    const go = (p: number) => {
      void setPagination({ ...(pagination ?? {}), [key]: Math.min(last, Math.max(0, p)) });
      hitRegionsChanged();
    };
    const chevron = (which: "prev" | "next") => {
      const disabled = which === "prev" ? page <= 0 : page >= last;
      return (
        <button
          type="button"
          data-testid={`pager-${which}`}
          aria-label={t(which === "prev" ? "toolbar.pager.previous" : "toolbar.pager.next")}
          disabled={disabled}
          onClick={() => go(page + (which === "prev" ? -1 : 1))}
          style={{ width: u(24), height: u(horizontal ? 12 : 24), padding: 0, border: "none", background: "transparent", opacity: disabled ? 0.35 : 1, cursor: disabled ? "default" : "pointer", display: "flex", alignItems: "center", justifyContent: "center" }}
        >
          <span aria-hidden style={{ ...maskIcon(`/icons/tools/chevron-${which}.svg`, u(12), "#3D3D3D"), transform: horizontal ? "rotate(90deg)" : "none" }} />
        </button>
      );
    };
    return (
      <div data-testid={`bar-group-${group.kind}`} data-page={page} style={{ display: "flex", flexDirection: horizontal ? "row" : "column-reverse", alignItems: "center", gap: u(12) }}>
        {pageButtons(group.buttons, size, page).map((b) => renderButton(b))}
        {n > size ? (
          <div style={{ display: "flex", flexDirection: horizontal ? "column" : "row", gap: 0 }}>
            {chevron("prev")}
            {chevron("next")}
          </div>
        ) : null}
      </div>
    );
  };

  const renderGrid = (group: BarGroup) => {
    const n = group.buttons.length;
    if (horizontal) {
      const columns = Math.ceil(n / 2);
      return (
        <div data-testid={`bar-group-${group.kind}`} style={{ display: "grid", gridTemplateRows: `repeat(2, ${u(24)}px)`, gridAutoFlow: "column", gridAutoColumns: `${u(24)}px`, rowGap: u(2), columnGap: u(8), width: columns * u(24) + (columns - 1) * u(8) }}>
          {group.buttons.map((b) => renderButton(b))}
        </div>
      );
    }
    return (
      <div data-testid={`bar-group-${group.kind}`} style={{ display: "grid", gridTemplateColumns: `repeat(2, ${u(24)}px)`, rowGap: u(8), columnGap: u(8) }}>
        {group.buttons.map((b, i) => renderButton(b, n % 2 === 1 && i === n - 1 ? { gridColumn: "1 / span 2", justifySelf: "center" } : undefined))}
      </div>
    );
  };

  const divider = (key: string) => (
    <div
      key={key}
      data-testid="bar-divider"
      aria-hidden
      style={
        single
          ? horizontal
            ? { width: u(1), alignSelf: "stretch", margin: `${u(10)}px 0`, background: "#D8D8D8", flex: "none" }
            : { height: u(1), alignSelf: "stretch", margin: `0 ${u(10)}px`, background: "#D8D8D8", flex: "none" }
          : horizontal
            ? { width: u(2), alignSelf: "stretch", background: "#dcdcdc", flex: "none" }
            : { height: u(2), alignSelf: "stretch", background: "#dcdcdc", flex: "none" }
      }
    />
  );

  const barStyle: CSSProperties = horizontal
    ? single
      ? { top: u(23), right: u(48), minHeight: u(50), borderRadius: u(100), gap: u(12), padding: `0 ${u(64)}px 0 ${u(16)}px`, flexDirection: "row", justifyContent: "flex-end" }
      : { top: u(28), right: u(48), height: u(80), borderRadius: `${u(40)}px 0 0 ${u(40)}px`, gap: u(8), padding: `${u(15)}px ${u(40)}px ${u(15)}px ${u(16)}px`, flexDirection: "row", justifyContent: "flex-end" }
    : single
      ? { left: u(27), bottom: u(8), width: u(42), borderRadius: u(100), gap: u(12), padding: `${u(16)}px ${u(9)}px ${u(80)}px`, flexDirection: "column-reverse", justifyContent: "flex-start" }
      : { left: u(23), bottom: u(48), width: u(80), borderRadius: `${u(40)}px ${u(40)}px 0 0`, gap: u(10), padding: `${u(12)}px ${u(8)}px ${u(40)}px`, flexDirection: "column-reverse", justifyContent: "flex-start" };

  // In the vertical bar groups run bottom to top from the ball, so their order is reversed in
  // the column-reverse flow only by the flex direction, never by the data.
  const items: ReactNode[] = [];
  groups.forEach((g, i) => {
    if (i > 0) items.push(divider(`d${i}`));
    items.push(<Fragment key={g.kind}>{g.pageSize ? renderPager(g, g.pageSize) : renderGrid(g)}</Fragment>);
  });

  // Wheel: the stroke width of the current tool, when the setting allows it.
  const wheelEnabled = useAtomValue(canvasWheelBrushSizeEnabledAtom);
  useEffect(() => {
    const onWheel = (e: WheelEvent) => {
      if (e.defaultPrevented || e.ctrlKey || e.deltaY === 0 || wheelEnabled !== true) return;
      const current = store.get(currentToolStateAtom);
      const active = normaliseTool(current.tool);
      if (!active || !STROKE_WIDTH_TOOLS.has(active)) return;
      const style = resolveStyle(current, active);
      e.preventDefault();
      const updated = updateStyle(current, active, { drawWidth: wheelStep(active, strokeWidth(active, style), e.deltaY) });
      void writeCurrentToolState(store, updated);
    };
    window.addEventListener("wheel", onWheel, { passive: false });
    return () => window.removeEventListener("wheel", onWheel);
  }, [store, wheelEnabled]);

  // The smart-shape hotkey follows whether a tool is selected; sends go one after another.
  const hasTool = tool !== null;
  const smartSends = useRef<Promise<unknown>>(Promise.resolve());
  useEffect(() => {
    smartSends.current = smartSends.current.then(() =>
      invoke("hotkey_set_smart_shape_enabled", { enabled: hasTool }).catch((e) => console.error("更新智能图形识别快捷键状态失败", e)),
    );
  }, [hasTool]);

  const panelShown = styleItems(tool).length > 0 || (tool === "eraser" && state.eraserMode === "partial");
  useEffect(() => {
    invoke("set_toolbar_settings_visible", { visible: panelShown }).catch((e) => console.error("Could not send the settings panel state", e));
  }, [panelShown]);
  useEffect(() => () => void invoke("set_toolbar_settings_visible", { visible: false }).catch(() => {}), []);

  return (
    <>
      <div
        data-testid="toolbar-bar"
        data-layout={layout}
        data-direction={direction}
        data-tauri-drag-region
        {...{ [HIT_REGION_ATTR]: "bar" }}
        style={{ position: "absolute", display: "flex", alignItems: "center", boxSizing: "border-box", background: "rgba(255, 255, 255, 0.96)", boxShadow: `0 ${u(2)}px ${u(8)}px rgba(0, 0, 0, 0.12)`, ...barStyle }}
      >
        {items}
        {panelShown ? <StylePanel direction={direction} layout={layout} unit={unit} tool={tool} /> : null}
      </div>
    </>
  );
}

// ---- style panel ---------------------------------------------------------------------------------

function useSeenNotice(key: string): [boolean, () => void] {
  const [seen, setSeen] = useState(() => {
    try {
      return localStorage.getItem(key) === "true";
    } catch {
      return true;
    }
  });
  return [
    seen,
    () => {
      if (seen) return;
      setSeen(true);
      try {
        localStorage.setItem(key, "true");
      } catch {
        // nothing to keep it in
      }
    },
  ];
}

function StylePanel({ direction, layout, unit, tool }: { direction: Direction; layout: Layout; unit: number; tool: string | null }) {
  const { t } = useTranslation();
  const store = useStore();
  const u = (n: number) => n * unit;
  const state = useAtomValue(currentToolStateAtom);
  const smartShape = useAtomValue(toolbarSmartShapeEnabledAtom);
  const highlightSmartShape = useAtomValue(toolbarHighlightSmartShapeEnabledAtom);
  const tutorial = useAtomValue(tutorialRecordAtom);
  const [popover, setPopover] = useState<string | null>(null);
  const [smartSeen, markSmartSeen] = useSeenNotice("featureNotices.smartShapeSeen");
  const [curvedSeen, markCurvedSeen] = useSeenNotice("featureNotices.curvedArrowSeen");
  const [bubble, setBubble] = useState<number | null>(null);
  const bubbleTimer = useRef<ReturnType<typeof setTimeout>>();
  const horizontal = direction === "horizontal";
  useEffect(() => () => clearTimeout(bubbleTimer.current), []);
  useEffect(() => setPopover(null), [tool]);

  if (!tool) return null;
  const style = resolveStyle(state, tool);
  const set = (changes: Partial<ToolStyle>) => void writeCurrentToolState(store, updateStyle(store.get(currentToolStateAtom), tool, changes));
  const openPopover = (name: string | null) => {
    setPopover(name);
    hitRegionsChanged();
  };

  const choice = (key: string, label: string, selected: boolean, onClick: () => void, content: ReactNode) => (
    <button
      key={key}
      type="button"
      data-testid={`style-${key}`}
      data-selected={selected ? "true" : "false"}
      aria-label={label}
      aria-pressed={selected}
      title={label}
      onClick={onClick}
      className="toolbar-style-choice"
      style={{ width: u(18), height: u(18), padding: 0, borderRadius: "50%", border: `${u(2)}px solid ${selected ? ACCENT : "transparent"}`, background: "transparent", display: "flex", alignItems: "center", justifyContent: "center", cursor: "pointer", flex: "none", boxSizing: "content-box" }}
    >
      {content}
    </button>
  );
  const divider = (key: string) => (
    <div key={key} data-testid="style-divider" aria-hidden style={horizontal ? { width: u(2), height: u(16), background: "#DCDCDC", margin: `0 ${u(6)}px`, flex: "none" } : { height: u(2), width: u(16), background: "#DCDCDC", margin: `${u(6)}px 0`, flex: "none" }} />
  );
  const popoverSurface = (name: string, children: ReactNode, extra: CSSProperties = {}) => (
    <div data-testid={`popover-${name}`} {...{ [HIT_REGION_ATTR]: "popover" }} style={{ position: "absolute", zIndex: 3, background: "#fff", borderRadius: u(8), boxShadow: `0 ${u(2)}px ${u(8)}px rgba(0,0,0,0.16)`, padding: u(10), display: "grid", gap: u(6), ...extra }}>
      {children}
    </div>
  );

  const highlighter = tool === "highlight";
  const smartOn = tutorial ? tutorialSmartShape(store, highlighter) : highlighter ? highlightSmartShape !== false : smartShape !== false;
  const noticeDot = <span data-testid="notice-dot" aria-hidden style={{ position: "absolute", top: -2, right: -2, width: 6, height: 6, borderRadius: "50%", background: "#FF4D4F" }} />;

  const [min, max] = strokeWidthRange(tool);
  const width = strokeWidth(tool, style);
  const control = widthControl(width, min, max);
  const setWidth = (w: number) => {
    set({ drawWidth: Math.min(max, Math.max(min, w)) });
    setBubble(Math.min(max, Math.max(min, w)));
    clearTimeout(bubbleTimer.current);
    bubbleTimer.current = setTimeout(() => setBubble(null), 800);
  };

  const colours = colourGroups(layout);
  const inPopover = (colours.popover as string[]).includes(style.drawColor);
  const transparency = transparencyOf(typeof style.opacity === "number" ? style.opacity : 0.5);

  const parts: ReactNode[] = [];
  styleItems(tool).forEach((item, i) => {
    const key = `${item}-${i}`;
    switch (item) {
      case "divider":
        parts.push(divider(key));
        break;
      case "smartShape":
        parts.push(
          <span key={key} style={{ position: "relative", display: "inline-flex" }} onPointerEnter={markSmartSeen}>
            {/* A switch: its name says what it turns on, its tooltip and its look whether it is on (off: a grey, struck-through "A"). */}
            <button
              type="button"
              role="switch"
              data-testid="style-smart-shape"
              data-state={smartOn ? "on" : "off"}
              aria-checked={smartOn}
              title={t(smartOn ? "toolbar.smartShapeSwitch.on" : "toolbar.smartShapeSwitch.off")}
              aria-label={t("canvas.smartShape")}
              onClick={() => void toggleSmartShape(store, tool)}
              style={{
                width: u(24),
                height: u(24),
                borderRadius: u(6),
                border: `${u(2)}px solid ${smartOn ? ACCENT : "#999999"}`,
                background: smartOn ? "#FBE2CE" : `linear-gradient(to top right, transparent calc(50% - ${u(1)}px), #999999 calc(50% - ${u(1)}px), #999999 calc(50% + ${u(1)}px), transparent calc(50% + ${u(1)}px))`,
                color: smartOn ? "#3D3D3D" : "#999999",
                fontWeight: 700,
                fontSize: u(12),
                cursor: "pointer",
                padding: 0,
              }}
            >
              A
            </button>
            {!smartSeen ? noticeDot : null}
          </span>,
        );
        break;
      case "fonts":
        for (const font of FONTS) parts.push(choice(`font-${font}`, t(`toolbar.fonts.${font}`), style.font === font, () => set({ font }), <span style={maskIcon(`/icons/icon/font-${font}.svg`, u(14), "#3D3D3D")} />));
        break;
      case "curvedArrowToggle": {
        const curved = tool === "curvedArrow";
        parts.push(
          <span key={key} style={{ position: "relative", display: "inline-flex" }} onPointerEnter={markCurvedSeen}>
            {choice("curved-arrow", t("toolbar.tools.curvedArrow"), curved, () => {
              const current = store.get(currentToolStateAtom);
              const next = curved ? "arrow" : "curvedArrow";
              const carried = updateStyle({ ...current, tool: next }, next, resolveStyle(current, tool));
              void writeCurrentToolState(store, carried);
              requestAnimationFrame(() => window.dispatchEvent(new Event("toolbar-hit-regions-changed")));
            }, <span style={maskIcon("/icons/tools/curvedArrow.svg", u(14), "#3D3D3D")} />)}
            {!curvedSeen ? noticeDot : null}
          </span>,
        );
        break;
      }
      case "arrowheads":
        for (const end of ["start", "end"] as const) {
          const current = end === "start" ? style.arrowheadStartStyle : style.arrowheadEndStyle;
          const name = `arrowhead-${end}`;
          parts.push(
            <span key={name} style={{ position: "relative", display: "inline-flex" }} onPointerEnter={() => openPopover(name)} onPointerLeave={() => openPopover(null)}>
              {choice(name, t(`toolbar.arrowheads.${end}`), popover === name, () => openPopover(popover === name ? null : name), <span style={{ ...maskIcon(`/icons/icon/arrowhead-${current}.svg`, u(14), "#3D3D3D"), transform: end === "start" ? "rotate(180deg)" : "none" }} />)}
              {popover === name
                ? popoverSurface(
                    name,
                    ARROWHEADS.map((head) =>
                      choice(`${name}-${head}`, head, head === current, () => {
                        set(end === "start" ? { arrowheadStartStyle: head } : { arrowheadEndStyle: head });
                        openPopover(null);
                      }, <span style={{ ...maskIcon(`/icons/icon/arrowhead-${head}.svg`, u(14), "#3D3D3D"), transform: end === "start" ? "rotate(180deg)" : "none" }} />),
                    ),
                    horizontal ? { bottom: `calc(100% + ${u(4)}px)`, left: 0, gridTemplateColumns: `repeat(4, ${u(18)}px)` } : { right: "100%", top: 0, gridTemplateColumns: `${u(18)}px` },
                  )
                : null}
            </span>,
          );
        }
        break;
      case "geoShapes":
      case "geometryStyles": {
        const name = item === "geoShapes" ? "geo" : "geometry";
        const list = item === "geoShapes" ? geoShapes(direction).map((id) => ({ id, label: id, icon: `/icons/icon/geo-${id}.svg` })) : GEOMETRY_STYLE_LIST.map((g) => ({ id: g.id, label: t(g.key), icon: `/icons/icon/geometry-${g.id}.svg` }));
        const current = list.find((s) => s.id === style.geo) ?? list[0]!;
        parts.push(
          <span key={key} style={{ position: "relative", display: "inline-flex" }} onPointerEnter={() => openPopover(name)} onPointerLeave={() => openPopover(null)}>
            {choice(`${name}-current`, current.label, true, () => openPopover(popover === name ? null : name), <span style={maskIcon(current.icon, u(14), "#3D3D3D")} />)}
            {popover === name
              ? popoverSurface(
                  name,
                  list.map((s) =>
                    choice(`${name}-${s.id}`, s.label, s.id === style.geo, () => {
                      set({ geo: s.id });
                      openPopover(null);
                    }, <span style={maskIcon(s.icon, u(14), "#3D3D3D")} />),
                  ),
                  horizontal ? { bottom: `calc(100% + ${u(4)}px)`, left: 0, width: u(320), boxSizing: "border-box", gridTemplateColumns: `repeat(auto-fill, ${u(18)}px)` } : { right: "100%", top: 0, gridTemplateRows: `repeat(10, ${u(18)}px)`, gridAutoFlow: "column" },
                )
              : null}
          </span>,
        );
        break;
      }
      case "width":
        parts.push(
          <div key={key} data-testid="style-width" style={{ display: "flex", flexDirection: horizontal ? "row" : "column-reverse", alignItems: "center", gap: u(4), position: "relative" }}>
            <button type="button" data-testid="width-minus" aria-label={t("toolbar.shapeActions.thinner")} title={t("toolbar.shapeActions.thinner")} disabled={control.minusDisabled} onClick={() => setWidth(control.minus)} style={{ width: u(18), height: u(18), padding: 0, border: "none", background: "transparent", cursor: "pointer", opacity: control.minusDisabled ? 0.35 : 1 }}>
              −
            </button>
            <input
              type="range"
              data-testid="width-slider"
              aria-label={t("toolbar.strokeWidth")}
              min={control.sliderMin}
              max={control.sliderMax}
              step={1}
              value={control.sliderValue}
              onChange={(e) => setWidth(widthFromSlider(Number(e.target.value), min, max))}
              style={horizontal ? { width: Math.max(u(96), 120) } : { height: Math.max(u(88), 120), writingMode: "vertical-lr", direction: "rtl" }}
            />
            <button type="button" data-testid="width-plus" aria-label={t("toolbar.shapeActions.thicker")} title={t("toolbar.shapeActions.thicker")} disabled={control.plusDisabled} onClick={() => setWidth(control.plus)} style={{ width: u(18), height: u(18), padding: 0, border: "none", background: "transparent", cursor: "pointer", opacity: control.plusDisabled ? 0.35 : 1 }}>
              +
            </button>
            {bubble !== null ? (
              <span data-testid="width-bubble" style={{ position: "absolute", bottom: "100%", left: "50%", transform: "translateX(-50%)", background: "#3D3D3D", color: "#fff", borderRadius: u(4), padding: `0 ${u(4)}px`, fontSize: u(10) }}>
                {bubble.toFixed(2)}
              </span>
            ) : null}
          </div>,
        );
        break;
      case "noteSizes":
        for (const size of NOTE_SIZES) parts.push(choice(`size-${size.id}`, t(size.key), style.drawSize === size.id, () => set({ drawSize: size.id }), <span style={{ width: u(size.dot), height: u(size.dot), borderRadius: "50%", background: "#3D3D3D" }} />));
        break;
      case "dashStyles":
        for (const dash of DASH_STYLES) parts.push(choice(`dash-${dash}`, dash === "solid" ? "实心" : t(`toolbar.lines.${dash === "draw" ? "solid" : "dashed"}`), style.dashStyle === dash, () => set({ dashStyle: dash }), <span style={maskIcon(`/icons/icon/dash-${dash}.svg`, u(14), "#3D3D3D")} />));
        break;
      case "colours":
        for (const id of colours.dots) {
          const entry = PALETTE.find((p) => p.id === id)!;
          parts.push(choice(`colour-${id}`, t(`toolbar.colors.${entry.key}`), style.drawColor === id, () => set({ drawColor: id }), <span style={{ width: u(12), height: u(12), borderRadius: "50%", background: entry.colour, border: id === "white" ? "1px solid #ccc" : "none" }} />));
        }
        parts.push(
          <span key={key} style={{ position: "relative", display: "inline-flex" }}>
            {choice("colour-more", t("toolbar.colors.choose"), inPopover, () => openPopover(popover === "colours" ? null : "colours"), <span style={{ width: u(10), height: u(10), borderRadius: "50%", background: colourOf(style.drawColor) }} />)}
            {popover === "colours"
              ? popoverSurface(
                  "colours",
                  colours.popover.map((id) => {
                    const entry = PALETTE.find((p) => p.id === id)!;
                    return choice(`colour-${id}`, t(`toolbar.colors.${entry.key}`), style.drawColor === id, () => {
                      set({ drawColor: id });
                      openPopover(null);
                    }, <span style={{ width: u(12), height: u(12), borderRadius: "50%", background: entry.colour, border: id === "white" ? "1px solid #ccc" : "none" }} />);
                  }),
                  horizontal ? { bottom: `calc(100% + ${u(4)}px)`, right: 0, gridTemplateColumns: `repeat(5, ${u(18)}px)` } : { right: "100%", top: 0, gridTemplateColumns: `${u(18)}px` },
                )
              : null}
          </span>,
        );
        break;
      case "transparency":
        parts.push(<Transparency key={key} value={transparency} unit={unit} horizontal={horizontal} onChange={(v) => set({ opacity: opacityOf(v) })} />);
        break;
    }
  });

  const panel: CSSProperties = horizontal
    ? layout === "double-line"
      ? { top: `calc(100% + ${u(4)}px)`, right: u(-32), minHeight: u(32), padding: `0 ${u(12)}px`, gap: u(4), flexDirection: "row", borderRadius: u(100) }
      : { top: `calc(100% + ${u(4)}px)`, left: u(52), minHeight: u(32), padding: `0 ${u(12)}px`, gap: u(4), flexDirection: "row", borderRadius: u(100) }
    : { right: u(-36), top: u(12), width: u(32), padding: `${u(12)}px 0`, gap: u(4), flexDirection: "column", borderRadius: u(100) };

  if (tool === "eraser") {
    const size = typeof state.areaEraserSize === "number" ? state.areaEraserSize : 24;
    return (
      <div
        data-testid="partial-eraser-panel"
        {...{ [HIT_REGION_ATTR]: "panel" }}
        style={{ position: "absolute", display: "flex", alignItems: "center", background: "#fff", boxShadow: `0 ${u(2)}px ${u(8)}px rgba(0,0,0,0.12)`, borderRadius: u(16), gap: u(6), padding: u(6), ...(horizontal ? { top: `calc(100% + ${u(4)}px)`, right: u(38), minWidth: 120 } : { right: u(-36), top: u(12), minHeight: 96, flexDirection: "column" }) }}
      >
        <input type="range" aria-label={t("toolbar.eraserSize")} min={12} max={72} step={1} value={size} onChange={(e) => void writeCurrentToolState(store, { ...store.get(currentToolStateAtom), areaEraserSize: Number(e.target.value) })} style={horizontal ? {} : { writingMode: "vertical-lr", direction: "rtl" }} />
        <span style={{ fontSize: u(11) }}>{size}px</span>
      </div>
    );
  }

  return (
    <div data-testid="style-panel" data-tauri-drag-region {...{ [HIT_REGION_ATTR]: "panel" }} style={{ position: "absolute", display: "flex", alignItems: "center", background: "#fff", boxShadow: `0 ${u(2)}px ${u(8)}px rgba(0,0,0,0.12)`, ...panel }}>
      {parts}
    </div>
  );
}

function Transparency({ value, unit, horizontal, onChange }: { value: number; unit: number; horizontal: boolean; onChange: (v: number) => void }) {
  const { t } = useTranslation();
  const u = (n: number) => n * unit;
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const step = (d: number) => onChange(Math.min(99, Math.max(0, value + d)));
  useEffect(() => {
    hitRegionsChanged();
    // The main view widens the window for the open panel of the horizontal bar.
    window.dispatchEvent(new CustomEvent("toolbar-transparency-panel", { detail: open }));
  }, [open]);
  useEffect(() => () => void window.dispatchEvent(new CustomEvent("toolbar-transparency-panel", { detail: false })), []);
  return (
    <span style={{ position: "relative", display: "inline-flex" }}>
      <button ref={button} type="button" data-testid="transparency-button" aria-expanded={open} onClick={() => setOpen(!open)} style={{ border: "none", background: "transparent", fontSize: u(11), cursor: "pointer", padding: `0 ${u(4)}px` }}>
        {value}% ▾
      </button>
      {open ? (
        <div
          data-testid="transparency-panel"
          {...{ [HIT_REGION_ATTR]: "popover" }}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              setOpen(false);
              button.current?.focus();
            }
          }}
          style={{ position: "absolute", zIndex: 3, display: "flex", alignItems: "center", gap: u(4), background: "#fff", borderRadius: u(100), boxShadow: `0 ${u(2)}px ${u(8)}px rgba(0,0,0,0.16)`, padding: `${u(4)}px ${u(10)}px`, ...(horizontal ? { top: `calc(100% + ${u(6)}px)`, right: 0 } : { right: `calc(100% + ${u(6)}px)`, bottom: 0 }) }}
        >
          <span style={{ fontSize: u(11), whiteSpace: "nowrap" }}>{t("toolbar.highlightTransparency")}</span>
          <button type="button" aria-label="-5" onClick={() => step(-5)} style={{ border: "none", background: "transparent" }}>
            −
          </button>
          <input type="range" data-testid="transparency-slider" aria-label={t("toolbar.highlightTransparency")} min={0} max={99} step={1} value={value} onChange={(e) => onChange(Number(e.target.value))} />
          <button type="button" aria-label="+5" onClick={() => step(5)} style={{ border: "none", background: "transparent" }}>
            +
          </button>
        </div>
      ) : null}
    </span>
  );
}
