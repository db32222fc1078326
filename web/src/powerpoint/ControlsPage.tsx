import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { PowerPointState } from "../shell/command-types";
import { invoke, listen } from "../shell/ipc";
import "./controls.css";
import { powerpointErrorText, storageErrorText } from "./errors";
import { escapeHandler, listenKeys } from "./keys";
import { controlsLayout, END_SHOW_BOX, LayoutReporter, layoutInset, type LayoutInputs } from "./layout";
import {
  ANCHOR_LABELS,
  ANCHORS,
  ArrowIcon,
  effectiveAppearance,
  END_SHOW_LABEL,
  isVertical,
  useNavigationPreferences,
  type Anchor,
} from "./navigation";
import { usePowerPointState } from "./state";

export type ControlsIdentity = { endShow: true } | { endShow: false; anchor: Anchor };

/** Which controls window a label names; an unknown label draws the bottom-right bar. */
export function identityOf(label: string | undefined): ControlsIdentity {
  if (label === END_SHOW_LABEL) return { endShow: true };
  const anchor = ANCHORS.find((a) => ANCHOR_LABELS[a] === label);
  return { endShow: false, anchor: anchor ?? "bottomRight" };
}

function useWindowLabel(): string | undefined | null {
  const [label, setLabel] = useState<string | undefined | null>(null);
  useEffect(() => {
    let alive = true;
    invoke("plugin:window|current_label").then(
      (l) => alive && setLabel(typeof l === "string" ? l : undefined),
      () => alive && setLabel(undefined),
    );
    return () => {
      alive = false;
    };
  }, []);
  return label;
}

/** Previous is off on slide 1 (not on the end screen); next is off on the end screen and the last slide. */
export function navigationDisabled(state: PowerPointState, busy: boolean): { previous: boolean; next: boolean } {
  const blocked = busy || state.error !== null;
  return {
    previous: blocked || (!state.endScreen && state.slideIndex <= 1),
    next: blocked || state.endScreen || state.slideIndex >= state.slideCount,
  };
}

export function ControlsPage() {
  const label = useWindowLabel();
  if (label === null) return null;
  return <Controls identity={identityOf(label)} />;
}

function Controls({ identity }: { identity: ControlsIdentity }) {
  const { t } = useTranslation();
  const state = usePowerPointState();
  const [prefs] = useNavigationPreferences();
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [operationError, setOperationError] = useState<string | null>(null);
  const [storageError, setStorageError] = useState<string | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;
  const mainRef = useRef<HTMLElement>(null);

  const endShow = identity.endShow;
  const anchor: Anchor = identity.endShow ? "bottomRight" : identity.anchor;
  const appearance = endShow ? prefs.global : effectiveAppearance(prefs, anchor);
  const vertical = !endShow && isVertical(anchor);
  const enabled = endShow ? true : prefs.positions[anchor].enabled;
  const connected = state?.connected === true;
  const drawn = connected && enabled;

  const statusText = operationError ?? (endShow ? null : (storageError ?? (state?.error ? powerpointErrorText(t, state.error) : null)));

  // An operation: one at a time; its rejection becomes the window's error text.
  const runOperation = useCallback(
    async (work: () => Promise<unknown>) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      setOperationError(null);
      try {
        await work();
      } catch (e) {
        console.error("PowerPoint operation failed", e);
        setOperationError(powerpointErrorText(t, e));
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [t],
  );

  const endTheShow = useCallback(
    (sessionId: string) => runOperation(() => invoke("powerpoint_end_show", { sessionId })),
    [runOperation],
  );

  const navigate = (direction: number) => {
    const s = stateRef.current;
    if (!s?.connected || busyRef.current) return;
    invoke("powerpoint_navigate", { direction, sessionId: s.sessionId, slideId: s.slideId }).catch((e) =>
      console.error("PowerPoint navigation failed", e),
    );
  };

  const onEndShowClick = () => {
    const s = stateRef.current;
    if (s?.connected && s.sessionId) void endTheShow(s.sessionId);
  };

  // Error events from other pages.
  useEffect(() => {
    const stops = [
      listen<unknown>("powerpoint-operation-error", ({ payload }) => setOperationError(powerpointErrorText(t, payload))),
    ];
    if (!endShow)
      stops.push(
        listen<unknown>("powerpoint-storage-error", ({ payload }) => setStorageError(storageErrorText(t, payload))),
      );
    return () => stops.forEach((s) => s());
  }, [endShow, t]);

  // Escape, while connected: a zoom closes first, else the show ends through the operation.
  useEffect(() => {
    if (!connected) return;
    return listenKeys(escapeHandler(() => stateRef.current, endTheShow));
  }, [connected, endTheShow]);

  // The layout report.
  const inputs: LayoutInputs = {
    endShow,
    anchor,
    scale: endShow ? 1 : appearance.scale,
    showPageNumber: appearance.showPageNumber,
    enabled,
    offset: endShow ? 0 : prefs.positions[anchor].offset,
    excludeFromCapture: prefs.excludeFromCapture,
    errorShown: statusText !== null,
  };
  const inputsRef = useRef(inputs);
  inputsRef.current = inputs;
  const reporter = useRef<LayoutReporter | null>(null);
  useEffect(() => {
    if (!connected) return;
    const r = new LayoutReporter(() => {
      const box = mainRef.current?.getBoundingClientRect();
      return controlsLayout(inputsRef.current, box ? { width: box.width, height: box.height, top: box.top } : undefined);
    });
    reporter.current = r;
    r.trigger();
    const onResize = () => r.trigger();
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      r.stop();
      if (reporter.current === r) reporter.current = null;
    };
  }, [connected]);
  const inputKey = JSON.stringify(inputs);
  useEffect(() => reporter.current?.trigger(), [inputKey]);
  useLayoutEffect(() => {
    const el = mainRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => reporter.current?.trigger());
    observer.observe(el);
    return () => observer.disconnect();
  }, [drawn]);

  useEffect(() => {
    document.documentElement.classList.add("ppt-controls-page");
    document.body.classList.add("ppt-controls-page");
  }, []);

  if (!state || !drawn) return null;

  if (endShow) {
    const width = statusText !== null ? END_SHOW_BOX.errorWidth : END_SHOW_BOX.width;
    return (
      <main ref={mainRef} className="ppt-end-show" style={{ width }}>
        <button
          type="button"
          title={t("powerpoint.endShow")}
          aria-label={t("powerpoint.endShow")}
          style={{ opacity: prefs.global.opacity }}
          disabled={busy}
          onClick={onEndShowClick}
        >
          <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2.5} strokeLinecap="round" aria-hidden="true">
            <path d="M6 6l12 12M18 6L6 18" />
          </svg>
        </button>
        {statusText !== null && (
          <p className="ppt-status error" role="status">
            {statusText}
          </p>
        )}
      </main>
    );
  }

  const disabled = navigationDisabled(state, busy);
  const classes = ["ppt-panel", "ppt-navigation", "ppt-navigation-surface"];
  if (anchor === "right" || anchor === "bottomRight") classes.push("ppt-edge-right");
  if (vertical) classes.push("ppt-vertical");
  if (!appearance.showPageNumber) classes.push("ppt-without-page");
  if (appearance.blackBackground) classes.push("ppt-dark");
  const pageText = t("powerpoint.page", { current: state.slideIndex, total: state.slideCount });
  return (
    <main
      ref={mainRef}
      className={classes.join(" ")}
      style={{ zoom: appearance.scale, opacity: appearance.opacity }}
      data-inset={layoutInset(inputs)}
    >
      <div className="ppt-controls">
        <button type="button" className="ppt-arrow" aria-label={t("powerpoint.previous")} title={t("powerpoint.previous")} disabled={disabled.previous} onClick={() => navigate(-1)}>
          <ArrowIcon direction={vertical ? "up" : "left"} />
        </button>
        {appearance.showPageNumber && (
          <div className="ppt-counter" aria-label={pageText} aria-live="polite" role="status" data-testid="ppt-counter">
            <strong>{state.slideIndex}</strong>
            <span className="ppt-total">/ {state.slideCount}</span>
          </div>
        )}
        <button type="button" className="ppt-arrow" aria-label={t("powerpoint.next")} title={t("powerpoint.next")} disabled={disabled.next} onClick={() => navigate(1)}>
          <ArrowIcon direction={vertical ? "down" : "right"} />
        </button>
      </div>
      {statusText !== null && (
        <p className="ppt-status" role="status">
          {statusText}
        </p>
      )}
    </main>
  );
}
