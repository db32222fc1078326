import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { Editor } from "tldraw";
import type { PowerPointState } from "../../shell/command-types";
import { emit, invoke } from "../../shell/ipc";
import { logNative, LogLevel } from "../../shell/log";
import { PresentationInk } from "./binding";
import { AnnotationRepository } from "./repository";
import type { Viewport } from "./snapshots";
import { INK_NOTICE_EVENT, inkNoticeText, type InkNotice } from "./unsaved-notice";

const autoSaveInk = () => {
  try {
    return JSON.parse(localStorage.getItem("powerpoint.autoSaveInk") ?? "false") === true;
  } catch {
    return false;
  }
};

// A session kept in memory: nothing reaches the annotation store or the older local store.
const memoryRepository = () =>
  new AnnotationRepository({
    files: {
      list: async () => [],
      read: async () => ({ data: null, legacyAllowed: false }),
      write: async () => {},
      clear: async () => {},
    },
    legacy: { getItem: () => null },
  });

function useViewport(editor: Editor | null, state: PowerPointState | null | undefined): Viewport | undefined {
  const [viewport, setViewport] = useState<Viewport | undefined>(undefined);
  const vp = state?.canvasViewport;
  useLayoutEffect(() => {
    if (!editor) return;
    const container = editor.getContainer();
    const measure = () => {
      const r = container.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) setViewport((v) => (v && v.width === r.width && v.height === r.height ? v : { width: r.width, height: r.height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(container);
    return () => observer.disconnect();
  }, [editor, state?.slideWidth, state?.slideHeight, state?.slideId, vp?.x, vp?.y, vp?.width, vp?.height]);
  return viewport;
}

/**
 * Binds the canvas editor's ink to the current page of a connected slide show. Answers the read
 * ahead to call with a new state as soon as it is heard, before it is rendered.
 */
export function usePresentationInk(editor: Editor | null, state: PowerPointState | null | undefined, endZoomView?: () => void): (next: PowerPointState) => void {
  const ink = useRef<PresentationInk | null>(null);
  const zoom = useRef(endZoomView);
  zoom.current = endZoomView;
  const { t, i18n } = useTranslation();
  const translate = useRef({ t, i18n });
  translate.current = { t, i18n };
  const viewport = useViewport(editor, state);
  useLayoutEffect(() => {
    if (!editor) return;
    // Told outside the show's windows: every page hears the notice, the tray shows it in the
    // page's language.
    const inkNotice = (notice: InkNotice, notify: boolean) => {
      emit(INK_NOTICE_EVENT, notice).catch((e) => console.warn("powerpoint ink notice not sent", e));
      if (!notify) return;
      const { t, i18n } = translate.current;
      const text = inkNoticeText(t, notice, i18n.language);
      logNative(notice.kind === "unsaved" ? LogLevel.warn : LogLevel.info, `powerpoint.ink_notice ${notice.kind} ${JSON.stringify(notice.slides)}`);
      invoke("plugin:notification|notify", text).catch((e) => console.error("powerpoint ink notification failed", e));
    };
    const binder = new PresentationInk(editor, { autoSaveInk, memoryRepository, endZoomView: () => zoom.current?.(), inkNotice });
    ink.current = binder;
    return () => {
      binder.dispose();
      if (ink.current === binder) ink.current = null;
    };
  }, [editor]);
  // Before the paint: a cached page shows its ink in the very frame its slide does.
  useLayoutEffect(() => {
    ink.current?.follow(state ?? undefined, viewport);
  }, [editor, state, viewport]);
  useEffect(() => {
    const onUnload = () => ink.current?.leave();
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  }, []);
  return useCallback((next: PowerPointState) => ink.current?.readAhead(next), []);
}
