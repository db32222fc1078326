import type { createStore } from "jotai";
import { toolbarAutoExpandAtom, toolbarDirectionAtom, toolbarLayoutAtom, toolbarProtectedAtom, toolbarVisibleAtom } from "../../state/atoms";
import {
  readAutoExpand,
  readBallSize,
  readLayout,
  setBallSize,
  writeAutoExpand,
  writeDirection,
  writeLayout,
  writeProtected,
  writeVisible,
  type ToolbarDirection,
  type ToolbarLayout,
} from "../../state/toolbar/toolbar-store";

// What each control of the floating ball's general tab does, in its fixed order of command, store
// and shown value. A failed write leaves the shown value as it was.

type JotaiStore = ReturnType<typeof createStore>;

const failed = (what: string) => (e: unknown) => {
  console.error(`Could not change the floating ball's ${what}`, e);
  return false;
};

/** The values the tab reads from toolbar.json when it opens; the others come from local storage. */
export async function loadGeneral(store: JotaiStore): Promise<number | undefined> {
  const [layout, ballSize, autoExpand] = await Promise.allSettled([readLayout(), readBallSize(), readAutoExpand()]);
  if (layout.status === "fulfilled") store.set(toolbarLayoutAtom, layout.value);
  if (autoExpand.status === "fulfilled") store.set(toolbarAutoExpandAtom, autoExpand.value);
  return ballSize.status === "fulfilled" ? ballSize.value : undefined;
}

export const changeHidden = (store: JotaiStore, hidden: boolean) =>
  writeVisible(!hidden).then(() => {
    store.set(toolbarVisibleAtom, !hidden);
    return true;
  }, failed("visibility"));

/**
 * The shown value goes first, as the native side rebuilds the window from it; when the write or
 * its command fails, the switch and the stored value are put back.
 */
export async function changeProtected(store: JotaiStore, enabled: boolean): Promise<boolean> {
  const previous = store.get(toolbarProtectedAtom);
  store.set(toolbarProtectedAtom, enabled);
  try {
    await writeProtected(enabled);
    return true;
  } catch (e) {
    store.set(toolbarProtectedAtom, previous);
    return failed("protection")(e);
  }
}

export const changeDirection = (store: JotaiStore, direction: ToolbarDirection) =>
  writeDirection(direction).then(() => {
    store.set(toolbarDirectionAtom, direction);
    return true;
  }, failed("direction"));

export const changeLayout = (store: JotaiStore, layout: ToolbarLayout) =>
  writeLayout(layout).then(() => {
    store.set(toolbarLayoutAtom, layout);
    return true;
  }, failed("layout"));

export const changeAutoExpand = (store: JotaiStore, value: boolean) =>
  writeAutoExpand(value).then(() => {
    store.set(toolbarAutoExpandAtom, value);
    return true;
  }, failed("auto expand"));

/** Every slider movement is sent; a failed send shows the size toolbar.json holds. */
export async function changeBallSize(size: number, show: (size: number) => void): Promise<void> {
  show(size);
  try {
    await setBallSize(size);
  } catch (e) {
    console.error("Could not set the floating ball size", e);
    try {
      show(await readBallSize());
    } catch (readError) {
      console.error("Could not read the floating ball size", readError);
    }
  }
}

/** Layout and size words: Chinese in a Chinese interface, English in every other. */
export function layoutAndSizeTexts(language: string) {
  return language === "zh"
    ? { layout: "工具栏形式", singleLine: "单行", doubleLine: "两行", ballSize: "悬浮球大小", small: "小", large: "大" }
    : { layout: "Toolbar Layout", singleLine: "Single Line", doubleLine: "Two Lines", ballSize: "Floating Ball Size", small: "Small", large: "Large" };
}
