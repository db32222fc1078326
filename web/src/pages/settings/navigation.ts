import { routeWindows } from "../../route-table";

/** Local-storage key under which another window leaves the route it wants this window to show. */
export const NAVIGATE_KEY = "__settings_navigate_to";

const SETTINGS_PREFIX = "/settings/";

/**
 * Only pages of the settings window are followed: local storage is shared by every window, so a
 * hand-over must not be able to send this window to another window's page.
 */
export function isSettingsHandOverRoute(route: string): boolean {
  return route.startsWith(SETTINGS_PREFIX) && route.length > SETTINGS_PREFIX.length && route in routeWindows;
}

type KeyStore = Pick<Storage, "getItem" | "removeItem">;

/**
 * Takes the stored hand-over route: the key is removed before anything follows it, so a route
 * that cannot be shown is never tried twice. Answers the route to follow, or null.
 */
export function takeHandOverRoute(storage: KeyStore): string | null {
  const route = storage.getItem(NAVIGATE_KEY);
  if (!route) return null;
  storage.removeItem(NAVIGATE_KEY);
  if (!isSettingsHandOverRoute(route)) {
    console.warn("Ignored a settings route outside the settings window:", route);
    return null;
  }
  return route;
}

function segments(path: string): string[] {
  return path.split("/").filter((s) => s.length > 0);
}

/** A link is active when the segments of its route lead the current location's segments. */
export function isActiveRoute(to: string, pathname: string): boolean {
  const own = segments(to);
  const here = segments(pathname);
  return own.length <= here.length && own.every((s, i) => s === here[i]);
}
