import type { createStore } from "jotai";
import { functionById } from "../bookmarks/functions";
import type { Bookmark } from "../bookmarks/records";
import { invoke } from "../../shell/ipc";
import { currentToolStateAtom, writeCurrentToolState } from "../../state/toolbar/tutorial";
import { NAVIGATE_KEY } from "../settings/navigation";

// The orbit's paging, its places around the ball and what opening one of its bookmarks does.

type JotaiStore = ReturnType<typeof createStore>;

export const ORBIT_PAGE_SIZE = 8;
export const ORBIT_LAYER = 360;
export const ORBIT_RADIUS = 106;

export const orbitPageCount = (count: number) => Math.max(Math.ceil(count / ORBIT_PAGE_SIZE), 1);

/** The page index kept in range when the list shrinks. */
export const clampPage = (page: number, count: number) => Math.min(Math.max(page, 0), orbitPageCount(count) - 1);

export function orbitPage<T>(items: readonly T[], page: number): T[] {
  const p = clampPage(page, items.length);
  return items.slice(p * ORBIT_PAGE_SIZE, (p + 1) * ORBIT_PAGE_SIZE);
}

/** The page a wheel turn leads to (downwards: next), cyclic; null when there is nothing to page. */
export function wheelPage(page: number, count: number, deltaY: number): number | null {
  const pages = orbitPageCount(count);
  if (pages <= 1 || deltaY === 0) return null;
  const p = clampPage(page, count);
  return deltaY > 0 ? (p + 1) % pages : (p - 1 + pages) % pages;
}

/** Centre of item i of n, relative to the layer's centre: clockwise from the top. */
export function orbitPlace(i: number, n: number): { x: number; y: number } {
  const angle = ((-90 + (i * 360) / Math.max(n, 1)) * Math.PI) / 180;
  const round = (v: number) => Math.round(v * 1000) / 1000;
  return { x: round(Math.cos(angle) * ORBIT_RADIUS), y: round(Math.sin(angle) * ORBIT_RADIUS) };
}

export type OpenDeps = { store: JotaiStore; closeOrbit: () => Promise<void> };

/**
 * Opens a bookmark from the orbit. Websites and local items close the orbit only when they
 * opened; functions close it first and then act. Answers whether something was opened.
 */
export async function openOrbitBookmark(bookmark: Bookmark, { store, closeOrbit }: OpenDeps): Promise<boolean> {
  if (bookmark.type === "website" || bookmark.type === "local") {
    try {
      await invoke("open_toolbar_bookmark", { target: bookmark.value });
    } catch (e) {
      console.error("Could not open the bookmark", e);
      return false;
    }
    await closeOrbit();
    return true;
  }
  const fn = functionById(bookmark.value);
  if (!fn) return false;
  await closeOrbit();
  const setTool = (tool: string) => writeCurrentToolState(store, { ...store.get(currentToolStateAtom), tool });
  try {
    if (fn.kind === "settings") {
      localStorage.setItem(NAVIGATE_KEY, fn.route!);
      await invoke("open_settings_window", { path: fn.settingsPath! });
    } else if (fn.kind === "brush") {
      await setTool(fn.tool!);
      await invoke("set_canvas_visible", { visible: true });
      await invoke("set_toolbar_expanded", { expanded: true });
    } else {
      if (fn.tool === "whiteboard") await setTool("draw");
      await invoke(fn.command!, {});
    }
  } catch (e) {
    console.error("Could not open the bookmark's function", bookmark.value, e);
    return false;
  }
  return true;
}

/** Opens the settings window at the quick bookmarks (the hover guide's link, the empty orbit's button). */
export function openBookmarkSettings(): void {
  localStorage.setItem(NAVIGATE_KEY, "/settings/floatingball/bookmark");
  invoke("open_settings_window", { path: "floatingball/bookmark" }).catch((e) => console.error("Could not open quick bookmark settings", e));
}
