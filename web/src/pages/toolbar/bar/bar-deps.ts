import type { createStore } from "jotai";
import { logTrace, pageTimeMs, TRACE_KEY } from "../../../canvas/brush-trace";
import { openChannel } from "../../../shell/broadcast";
import { invoke } from "../../../shell/ipc";
import { toolbarHighlightSmartShapeEnabledAtom, toolbarSmartShapeEnabledAtom, toolbarVisibleAtom } from "../../../state/atoms";
import { currentToolStateAtom, guideStateAtom, readAutoExpand, setTutorialSmartShape, tutorialRecordAtom, tutorialSmartShape, writeCurrentToolState, writeVisible } from "../../../state/toolbar";
import type { BarChannel, BarDeps, BarMessage } from "./actions";

type JotaiStore = ReturnType<typeof createStore>;

// The bar's rules bound to the page: the jotai store, the shell's commands, the broadcast channels.

const channels = new Map<BarChannel, { post: (m: BarMessage) => void }>();
function post(channel: BarChannel, message: BarMessage) {
  let open = channels.get(channel);
  if (!open) {
    open = openChannel<BarMessage>(channel);
    channels.set(channel, open);
  }
  open.post(message);
}

/** The smart-shape toggle of a tool: the tutorial's flag during a session, else the stored one. */
export async function toggleSmartShape(store: JotaiStore, tool: string): Promise<void> {
  const highlighter = tool === "highlight";
  try {
    if (store.get(tutorialRecordAtom)) await setTutorialSmartShape(store, highlighter, !tutorialSmartShape(store, highlighter));
    else {
      const atom = highlighter ? toolbarHighlightSmartShapeEnabledAtom : toolbarSmartShapeEnabledAtom;
      await store.set(atom, !store.get(atom));
    }
  } catch (e) {
    console.error("切换智能图形识别失败", e);
  }
}

export function barDeps(store: JotaiStore): BarDeps {
  return {
    invoke: (cmd, args) => (invoke as (c: string, a?: Record<string, unknown>) => Promise<unknown>)(cmd, args),
    post,
    getState: () => store.get(currentToolStateAtom),
    setState: (next) => writeCurrentToolState(store, next),
    tutorial: () => {
      const record = store.get(tutorialRecordAtom);
      if (!record) return null;
      return { sessionId: record.sessionId, trialTool: store.get(guideStateAtom)?.trial?.tool ?? null };
    },
    readAutoExpand,
    toggleVisible: () => {
      const visible = !store.get(toolbarVisibleAtom);
      void store.set(toolbarVisibleAtom, visible);
      writeVisible(visible).catch((e) => console.error("Could not change the toolbar's visibility", e));
    },
    toggleSmartShape: (tool) => void toggleSmartShape(store, tool),
    storeTrace: (id) => {
      try {
        localStorage.setItem(TRACE_KEY, JSON.stringify({ id, timeMs: pageTimeMs() }));
      } catch {
        // no storage: the canvas simply reports no trace
      }
    },
    trace: (label, id, fields) => {
      if (id) logTrace(label, id, fields);
    },
    dispatch: (event) => window.dispatchEvent(new Event(event)),
    log: (...args) => console.log(...args),
    error: (...args) => console.error(...args),
    later: (ms, fn) => void setTimeout(fn, ms),
  };
}
