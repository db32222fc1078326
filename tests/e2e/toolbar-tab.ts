import { expect, type Page } from "@playwright/test";
import { callerOf, windowOf, type Reply } from "./desktop-program";

// The toolbar window's page in a Chromium tab, as the development host serves it. WebView2 would
// give the page the native window's inner size; the tab gets it here: after every shape change of
// the native window the tab's viewport is set to that size (in CSS pixels), so the page measures
// and lays out what it would inside the real window.

export type ToolbarTab = {
  page: Page;
  token: string;
  /** A page call made with the toolbar window's token, from outside the page. */
  invoke: (cmd: string, payload?: unknown) => Promise<Reply>;
  /** The native window's inner size in CSS pixels, read now. */
  nativeSize: () => Promise<{ width: number; height: number }>;
  /** Resolves once the tab's viewport equals the native window's inner size. */
  settled: () => Promise<void>;
  /**
   * Resolves once the page is at rest: every call it made answered, its view not hidden for a
   * change of shape, and no transition running. A click or a double click then meets the state
   * the page shows.
   */
  atRest: () => Promise<void>;
  stop: () => void;
};

export async function openToolbarTab(page: Page, label = "toolbar"): Promise<ToolbarTab> {
  const window = await windowOf(label);
  expect(window, `the ${label} window`).toBeTruthy();
  const token = new URL(window!.url).searchParams.get("devhost_token")!;
  const invoke = callerOf(window!);

  const nativeSize = async () => {
    const [size, scale] = await Promise.all([invoke("plugin:window|inner_size"), invoke("plugin:window|scale_factor")]);
    expect(size.ok, size.error).toBe(true);
    const s = scale.ok && typeof scale.value === "number" && scale.value > 0 ? scale.value : 1;
    const { width, height } = size.value as { width: number; height: number };
    return { width: Math.max(1, Math.round(width / s)), height: Math.max(1, Math.round(height / s)) };
  };

  const follow = async () => {
    const want = await nativeSize();
    const have = page.viewportSize();
    if (!have || have.width !== want.width || have.height !== want.height) await page.setViewportSize(want);
  };

  // The page's calls in flight, counted from before it loads.
  let calls = 0;
  const isCall = (r: { url: () => string }) => r.url().endsWith("/__ipc/invoke");
  page.on("request", (r) => isCall(r) && ++calls);
  page.on("requestfinished", (r) => isCall(r) && --calls);
  page.on("requestfailed", (r) => isCall(r) && --calls);

  await follow();
  await page.goto(window!.url);

  let stopped = false;
  let busy = false;
  const timer = setInterval(() => {
    if (stopped || busy) return;
    busy = true;
    follow()
      .catch(() => {})
      .finally(() => (busy = false));
  }, 50);

  return {
    page,
    token,
    invoke,
    nativeSize,
    settled: async () => {
      await expect
        .poll(async () => {
          const want = await nativeSize();
          const have = page.viewportSize();
          return have?.width === want.width && have?.height === want.height;
        })
        .toBe(true);
    },
    atRest: async () => {
      await expect
        .poll(
          async () =>
            calls === 0 &&
            (await page.evaluate(() => {
              const view = document.querySelector("[data-testid=toolbar-view]");
              return (
                view !== null &&
                getComputedStyle(view).opacity !== "0" &&
                document.getAnimations().every((a) => a.playState !== "running")
              );
            })),
          { message: "the toolbar page at rest" },
        )
        .toBe(true);
    },
    stop: () => {
      stopped = true;
      clearInterval(timer);
    },
  };
}

/** The tool the "toolbar" record holds, as every page of the origin reads it. */
export const recordedTool = (page: Page) =>
  page.evaluate(() => (JSON.parse(localStorage.getItem("toolbar") ?? "{}") as { tool?: string | null }).tool ?? null);

/** A touch gesture on the tab through the DevTools protocol: real touch and pointer events in the page. */
export async function touchDrag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, steps = 12): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: from.x, y: from.y, id: 1 }] });
  for (let i = 1; i <= steps; i++) {
    const x = from.x + ((to.x - from.x) * i) / steps;
    const y = from.y + ((to.y - from.y) * i) / steps;
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y, id: 1 }] });
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(200);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}
