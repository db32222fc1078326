import { atom, type createStore } from "jotai";
import type { GuideState } from "../../shell/command-types";
import { invoke } from "../../shell/ipc";
import { toolbarAtom, type ToolState } from "../atoms";
import { resolveStyle, updateStyle } from "./tools";

// Tutorial mode: while the tutorial runs a session, the tool the bar shows and changes is the
// session's own record, and every change goes to the tutorial instead of the stored "toolbar"
// record, so a try-out never changes what the user had chosen.

type JotaiStore = ReturnType<typeof createStore>;

export type TutorialRecord = { sessionId: number; state: ToolState };

/** The newest tutorial state the page has read; null without a session. */
export const guideStateAtom = atom<GuideState | null>(null);
export const tutorialRecordAtom = atom<TutorialRecord | null>(null);
const smartShapeFlagAtom = atom(false);
const highlightSmartShapeFlagAtom = atom(false);

/** The tutorial record of a new tutorial state, from the previous record or the stored one. */
export function tutorialRecordFor(next: GuideState | null, previous: TutorialRecord | null, stored: ToolState): TutorialRecord | null {
  if (!next) return null;
  const base = previous && previous.sessionId === next.sessionId ? previous.state : stored;
  const trial = next.trial;
  if (!trial) return { sessionId: next.sessionId, state: { ...base, tool: null } };
  const tool = trial.tool === "screenzoom" ? "draw" : trial.tool;
  const style = trial.style && typeof trial.style === "object" ? (trial.style as Record<string, unknown>) : {};
  const changes = { drawColor: "blue", drawSize: "m", ...style, ...(trial.geo ? { geo: trial.geo } : {}) };
  return { sessionId: next.sessionId, state: updateStyle({ ...base, tool }, tool, changes) };
}

/** Takes a tutorial state the page has read: flags reset on a new session, the record follows. */
export function applyGuideState(store: JotaiStore, next: GuideState | null): void {
  const previous = store.get(guideStateAtom);
  if (!next || next.sessionId !== previous?.sessionId) {
    store.set(smartShapeFlagAtom, false);
    store.set(highlightSmartShapeFlagAtom, false);
  }
  store.set(guideStateAtom, next);
  store.set(tutorialRecordAtom, tutorialRecordFor(next, store.get(tutorialRecordAtom), store.get(toolbarAtom)));
}

/**
 * Reads the tutorial state on demand. Requests are numbered: an answer that arrives after a newer
 * request was made is dropped, so a slow old answer never overwrites a newer state.
 */
export function followGuideState(store: JotaiStore): { refresh: () => Promise<void>; stop: () => void } {
  let latest = 0;
  let stopped = false;
  const refresh = async () => {
    const request = ++latest;
    let state: GuideState | null;
    try {
      state = (await invoke("onboarding_guide_state")) ?? null;
    } catch (e) {
      console.error("读取引导工具栏状态失败", e);
      state = null;
    }
    if (!stopped && request === latest) applyGuideState(store, state);
  };
  return {
    refresh,
    stop: () => {
      stopped = true;
      applyGuideState(store, null);
    },
  };
}

/** What the tutorial is told about a record. */
export function tutorialToolPayload(record: TutorialRecord, smartShape: boolean, highlightSmartShape: boolean) {
  const { state } = record;
  const tool = state.tool ?? "close";
  const style: Record<string, unknown> = { ...resolveStyle(state), smartShapeEnabled: tool === "highlight" ? highlightSmartShape : smartShape };
  if (tool === "eraser") {
    style.eraserMode = state.eraserMode ?? "stroke";
    style.areaEraserSize = state.areaEraserSize ?? 24;
  }
  const payload: { sessionId: number; tool: string; style: unknown; geo?: string } = { sessionId: record.sessionId, tool, style };
  if (tool === "geo" || tool === "geometry") payload.geo = String(style.geo);
  return payload;
}

// One chain for every send, so the tutorial sees the changes in the order they were made.
let sends: Promise<void> = Promise.resolve();

function sendTutorialRecord(store: JotaiStore, record: TutorialRecord, previous: TutorialRecord | null): Promise<void> {
  const payload = tutorialToolPayload(record, store.get(smartShapeFlagAtom), store.get(highlightSmartShapeFlagAtom));
  sends = sends.then(async () => {
    try {
      await invoke("onboarding_toolbar_tool", payload);
    } catch (e) {
      console.error("更新引导工具失败", e);
      // Only when nothing has changed it since: a newer choice stays.
      if (store.get(tutorialRecordAtom) === record) store.set(tutorialRecordAtom, previous);
    }
  });
  return sends;
}

/** Writes the current-tool record: the tutorial's while a session runs, else the stored one. */
export function writeCurrentToolState(store: JotaiStore, next: ToolState): Promise<void> {
  const tutorial = store.get(tutorialRecordAtom);
  if (!tutorial) {
    store.set(toolbarAtom, next);
    return Promise.resolve();
  }
  const record = { sessionId: tutorial.sessionId, state: next };
  store.set(tutorialRecordAtom, record);
  return sendTutorialRecord(store, record, tutorial);
}

/** The tool record the bar reads (writes: writeCurrentToolState). */
export const currentToolStateAtom = atom((get) => get(tutorialRecordAtom)?.state ?? get(toolbarAtom));

/** The tutorial's smart-shape flags; a change re-sends the current tutorial record. */
export function setTutorialSmartShape(store: JotaiStore, highlighter: boolean, enabled: boolean): Promise<void> {
  store.set(highlighter ? highlightSmartShapeFlagAtom : smartShapeFlagAtom, enabled);
  const record = store.get(tutorialRecordAtom);
  return record ? sendTutorialRecord(store, record, record) : Promise.resolve();
}

export function tutorialSmartShape(store: JotaiStore, highlighter: boolean): boolean {
  return store.get(highlighter ? highlightSmartShapeFlagAtom : smartShapeFlagAtom);
}
