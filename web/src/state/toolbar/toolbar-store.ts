import { invoke } from "../../shell/ipc";
import { Store } from "../../shell/store";

// The page side of toolbar.json. Every accessor opens the store without automatic saving; readers
// reload it from disk first. The order of store write, command and save differs per key on
// purpose: what the native side reads right after the command must already be in the file for
// layout and protected, and direction and visible stay unsaved when their command fails.

export const TOOLBAR_STORE = "toolbar.json";

export type ToolbarLayout = "single-line" | "double-line";
export type ToolbarDirection = "horizontal" | "vertical";

const open = () => Store.load(TOOLBAR_STORE, { autoSave: false });

async function reloaded(): Promise<Store> {
  const store = await open();
  await store.reload();
  return store;
}

export const layoutOf = (value: unknown): ToolbarLayout => (value === "single-line" ? "single-line" : "double-line");
export const directionOf = (value: unknown): ToolbarDirection => (value === "vertical" ? "vertical" : "horizontal");

/** "ball_size" as the page uses it: a whole percent in 55..100; the old text "large" means 100. */
export function normaliseBallSize(value: unknown): number {
  if (typeof value === "number" && Number.isSafeInteger(value) && value >= 0) return Math.min(100, Math.max(55, value));
  if (value === "large") return 100;
  return 80;
}

export async function readLayout(): Promise<ToolbarLayout> {
  return layoutOf(await (await reloaded()).get("layout"));
}

export async function readDirection(): Promise<ToolbarDirection> {
  return directionOf(await (await reloaded()).get("direction"));
}

export async function readBallSize(): Promise<number> {
  return normaliseBallSize(await (await reloaded()).get("ball_size"));
}

/** Layout and ball size in one reload: what the toolbar page's poll reads. */
export async function readLayoutAndBallSize(): Promise<{ layout: ToolbarLayout; ballSize: number }> {
  const store = await reloaded();
  return { layout: layoutOf(await store.get("layout")), ballSize: normaliseBallSize(await store.get("ball_size")) };
}

export async function readAutoExpand(): Promise<boolean> {
  const value = await (await reloaded()).get("auto_expand");
  return typeof value === "boolean" ? value : true;
}

export async function writeLayout(layout: ToolbarLayout): Promise<void> {
  const store = await reloaded();
  const previousLayout = layoutOf(await store.get("layout"));
  await store.set("layout", layout);
  await store.save();
  await invoke("set_toolbar_layout", { layout, previousLayout });
}

export async function writeDirection(direction: ToolbarDirection): Promise<void> {
  const store = await open();
  await store.set("direction", direction);
  await invoke("set_toolbar_direction", { direction });
  await store.save();
}

/** The native side stores "ball_size" itself. */
export async function setBallSize(size: number): Promise<void> {
  await invoke("set_toolbar_ball_size", { size });
}

export async function writeAutoExpand(value: boolean): Promise<void> {
  const store = await open();
  await store.set("auto_expand", value);
  await store.save();
}

export async function writeVisible(visible: boolean): Promise<void> {
  const store = await open();
  await store.set("visible", visible);
  await invoke("set_toolbar_visible", { visible });
  await store.save();
}

export async function writeProtected(enabled: boolean): Promise<void> {
  const store = await open();
  await store.set("protected", enabled);
  await store.save();
  await invoke("set_toolbar_protected", { enabled });
}

export function getExpanded(): Promise<boolean> {
  return invoke("get_toolbar_expanded");
}
