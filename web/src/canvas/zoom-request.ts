import type { SlideShowPage } from "../whiteboard-kit/clear/clear";

export type ZoomOpenRequest = { requestId: number; page: SlideShowPage | null };

/** What the page knows of the slide show it annotates. */
export type ShowState = { connected: boolean; endScreen: boolean; sessionId: string; slideId: number; pageEpoch: number } | null;

/** A show this page draws on: connected and not on its end screen. */
export const onSlide = (show: ShowState): show is NonNullable<ShowState> => !!show && show.connected && !show.endScreen;

/**
 * Whether a zoom's open request is about what this page shows: the same slide page of a running
 * show, or the desktop when it names no page and no show is on a slide.
 */
export function zoomRequestFits(request: ZoomOpenRequest, show: ShowState): boolean {
  if (!request.page) return !onSlide(show);
  if (!onSlide(show)) return false;
  const { sessionId, slideId, pageEpoch } = request.page;
  return show.sessionId === sessionId && show.slideId === slideId && show.pageEpoch === pageEpoch;
}

/** The request in an event's payload, or null when it has no request id (the payload is outside input). */
export function readZoomOpenRequest(payload: unknown): ZoomOpenRequest | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.requestId !== "number") return null;
  const page = p.page as Record<string, unknown> | null | undefined;
  if (page && typeof page === "object") {
    // A page it cannot read is still a page: such a request fits no slide.
    if (typeof page.sessionId !== "string" || typeof page.slideId !== "number" || typeof page.pageEpoch !== "number")
      return { requestId: p.requestId, page: { sessionId: "", slideId: Number.NaN, pageEpoch: Number.NaN } };
    return { requestId: p.requestId, page: { sessionId: page.sessionId, slideId: page.slideId, pageEpoch: page.pageEpoch } };
  }
  return { requestId: p.requestId, page: null };
}
