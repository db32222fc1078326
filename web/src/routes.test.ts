// @vitest-environment jsdom
import { createMemoryHistory, createRouter } from "@tanstack/react-router";
import { describe, expect, it } from "vitest";
import { routeRedirects, routeWindows } from "./route-table";
import { routeTree } from "./routeTree.gen";

const labels = [
  "toolbar", "floating_ball_hover_guide", "floating_ball_context_menu", "settings", "update", "hotkey_conflict", "canvas",
  "quick_draw", "whiteboard", "countdown", "countdown_floating", "cursor", "powerpoint_controls", "powerpoint_controls_left",
  "powerpoint_controls_right", "powerpoint_controls_bottomLeft", "powerpoint_end_show_button",
];

async function landOn(path: string) {
  const router = createRouter({ routeTree, history: createMemoryHistory({ initialEntries: [path] }) });
  await router.load();
  return router.state;
}

// The first load of each route compiles its lazy chunk, which takes seconds on a loaded machine.
describe("route table", { timeout: 30_000 }, () => {
  it("has the 31 paths, each opened only by known window labels", () => {
    expect(Object.keys(routeWindows)).toHaveLength(31);
    for (const owners of Object.values(routeWindows)) for (const l of owners) expect(labels).toContain(l);
    expect(new Set(Object.values(routeWindows).flat())).toEqual(new Set(labels));
  });

  // A frame opened without a sub-page shows its first one, as the slash form does.
  const frames: Record<string, string> = {
    "/settings": "/settings/mouseskin",
    "/settings/features": "/settings/features/screenshot",
    "/settings/floatingball": "/settings/floatingball/general",
  };

  it.each(Object.keys(routeWindows).filter((p) => !(p in routeRedirects) && !(p in frames)))("%s is routed to its own page", async (path) => {
    const state = await landOn(path);
    expect(state.location.pathname).toBe(path);
    expect(state.matches.at(-1)!.fullPath.replace(/\/$/, "") || "/").toBe(path);
  });

  it.each([...Object.entries(routeRedirects), ...Object.entries(frames)])("%s forwards to %s", async (from, to) => {
    expect((await landOn(from)).location.pathname).toBe(to);
  });

  it("passes the toolbar's view to its page", async () => {
    expect((await landOn("/toolbar?view=hover-guide")).location.search).toEqual({ view: "hover-guide" });
  });
});
