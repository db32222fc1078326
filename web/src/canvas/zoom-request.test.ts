import { describe, expect, it } from "vitest";
import { readZoomOpenRequest, zoomRequestFits } from "./zoom-request";

const show = { connected: true, endScreen: false, sessionId: "s1", slideId: 7, pageEpoch: 3 };
const page = { sessionId: "s1", slideId: 7, pageEpoch: 3 };

describe("a zoom open request fits the page", () => {
  it.each([
    { name: "no page, no show", page: null, show: null, want: true },
    { name: "no page, a show not connected", page: null, show: { ...show, connected: false }, want: true },
    { name: "no page, a show on its end screen", page: null, show: { ...show, endScreen: true }, want: true },
    { name: "no page while a show is on a slide", page: null, show, want: false },
    { name: "the show's own page", page, show, want: true },
    { name: "another slide", page: { ...page, slideId: 8 }, show, want: false },
    { name: "another epoch of the slide", page: { ...page, pageEpoch: 4 }, show, want: false },
    { name: "another session", page: { ...page, sessionId: "s2" }, show, want: false },
    { name: "a page without a show", page, show: null, want: false },
    { name: "a page while the show is on its end screen", page, show: { ...show, endScreen: true }, want: false },
  ])("$name: $want", ({ page, show, want }) => {
    expect(zoomRequestFits({ requestId: 1, page }, show)).toBe(want);
  });

  it("reads the event's payload, and an unreadable page fits no slide", () => {
    expect(readZoomOpenRequest({ requestId: 4, page: null })).toEqual({ requestId: 4, page: null });
    expect(readZoomOpenRequest({ page: null })).toBeNull();
    const odd = readZoomOpenRequest({ requestId: 5, page: { sessionId: 1 } })!;
    expect(odd.requestId).toBe(5);
    expect(zoomRequestFits(odd, show)).toBe(false);
    expect(zoomRequestFits(odd, null)).toBe(false);
  });
});
