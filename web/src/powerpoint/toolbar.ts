import type { createStore } from "jotai";
import { useAtomValue } from "jotai";
import { useEffect, useMemo, useRef } from "react";
import type { PowerPointState } from "../shell/command-types";
import { invoke, listen } from "../shell/ipc";
import {
  powerpointAutoAnnotateAtom,
  powerpointAutoScreenshotAtom,
  powerpointSupportAtom,
  powerpointSupportWpsAtom,
  toolbarAtom,
} from "../state/atoms";
import { escapeEndShow, escapeHandler, listenKeys, slideKeyHandler } from "./keys";
import { PresentationMirror } from "./state";

// What the toolbar's main view does around a running slide show: it follows the show's state,
// expands the bar when a show is entered, tells the monitor which shows to look for, and turns
// slides or ends the show from the keyboard while one is connected.

type JotaiStore = ReturnType<typeof createStore>;

export type ModeEnteredPayload = { sessionId: string; annotate?: boolean };
export type AutoDetection = { enabled: boolean; autoAnnotate: boolean; autoScreenshot: boolean; supportWps: boolean };

/** The toolbar actions that only put the toolbar back to the mouse. */
export const PRESENTATION_ACTIONS = ["powerpoint_exit", "powerpoint_pause"] as const;

function selectMouse(store: JotaiStore): string | null {
  const before = store.get(toolbarAtom).tool;
  // Into the stored record itself, also during a tutorial.
  store.set(toolbarAtom, { ...store.get(toolbarAtom), tool: "mouse" });
  return before;
}

export class PresentationFollower {
  private readonly mirror = new PresentationMirror();
  private readonly handled = new Set<string>();
  private mounted = true;
  private readonly stops: Array<() => void> = [];

  constructor(
    private readonly store: JotaiStore,
    private readonly expand: () => Promise<void>,
  ) {}

  get current(): PowerPointState | undefined {
    return this.mirror.current;
  }

  start(): void {
    this.stops.push(listen<PowerPointState>("powerpoint-state", ({ payload }) => this.take(payload)));
    this.stops.push(listen<ModeEnteredPayload>("powerpoint-mode-entered", ({ payload }) => void this.modeEntered(payload)));
    invoke("powerpoint_status").then(
      (s) => this.take(s),
      (e) => console.warn("PPT tool state unavailable", e),
    );
  }

  stop(): void {
    this.mounted = false;
    for (const stop of this.stops.splice(0)) stop();
  }

  /** The newest state by revision; leaving a show puts the stored tool back to the mouse. */
  take(next: PowerPointState | null | undefined): void {
    if (!this.mounted) return;
    const previous = this.mirror.current;
    if (!this.mirror.accept(next)) return;
    if (previous?.connected && next && !next.connected) {
      this.handled.add(previous.sessionId);
      const before = selectMouse(this.store);
      console.info(`powerpoint.toolbar exit revision=${next.revision} before=${before} after=mouse`);
    }
  }

  private async modeEntered(payload: ModeEnteredPayload): Promise<void> {
    try {
      const status = await invoke("powerpoint_status");
      this.take(status);
      if (!this.mounted || !status.connected || status.sessionId !== payload?.sessionId || this.handled.has(status.sessionId)) return;
      this.handled.add(status.sessionId);
      await this.expand();
    } catch (e) {
      console.error("PowerPoint entry tools could not be prepared", e);
    }
  }
}

let menuEnding = false;

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey" | "repeat">;

/**
 * Escape without modifiers in a view that hears no show events (the context menu): the show is
 * asked for first, and a connected one is ended as from the main view. True when it was ended.
 */
export async function escapeEndsShow(event: KeyLike): Promise<boolean> {
  if (event.key !== "Escape" || event.repeat || event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return false;
  if (menuEnding) return false;
  menuEnding = true;
  try {
    const show = await invoke("powerpoint_status").catch(() => null);
    if (!show?.connected) return false;
    await escapeEndShow(show.sessionId);
    return true;
  } finally {
    menuEnding = false;
  }
}

/**
 * Keeps the presentation monitor's options in step with the preferences: each change first
 * switches detection off and waits for that answer, then sends the new options, so the two can
 * never arrive the other way round and leave detection off. Going away switches it off.
 */
export class AutoDetectionSync {
  private sent = false;
  private chain: Promise<void> = Promise.resolve();

  send(options: AutoDetection): Promise<void> {
    const first = !this.sent;
    this.sent = true;
    this.chain = this.chain.then(async () => {
      if (!first) await this.call({ enabled: false });
      await this.call(options);
    });
    return this.chain;
  }

  off(): Promise<void> {
    this.chain = this.chain.then(() => this.call({ enabled: false }));
    return this.chain;
  }

  private call(options: Partial<AutoDetection> & { enabled: boolean }): Promise<void> {
    return invoke("powerpoint_set_auto_detection", options).then(
      () => {},
      (e) => console.warn("PPT auto detection unavailable", e),
    );
  }
}

type SwitchTool = (name: string, source?: string) => unknown;
type ToolWindow = { switchTool?: SwitchTool };

/**
 * The toolbar's presentation reactions, in the main view only: state watch, entry, options,
 * the exit and pause actions, and the keys while a show is connected. `expand` is the view's own
 * expansion (which hides the canvas only when no show is connected).
 */
export function usePresentationToolbar(store: JotaiStore, expand: () => Promise<void>): { current(): PowerPointState | undefined } {
  const expandRef = useRef(expand);
  expandRef.current = expand;
  const followerRef = useRef<PresentationFollower | null>(null);

  useEffect(() => {
    const follower = new PresentationFollower(store, () => expandRef.current());
    followerRef.current = follower;
    follower.start();
    const current = () => follower.current;
    const stopKeys = listenKeys(escapeHandler(current), slideKeyHandler(current));
    // The native side's switchTool reaches pages as a script; the presentation actions only
    // select the mouse, every other name goes on to the handler that was there.
    const win = window as unknown as ToolWindow;
    const previous = win.switchTool;
    const own: SwitchTool = (name, source) => {
      if ((PRESENTATION_ACTIONS as readonly string[]).includes(name)) return void selectMouse(store);
      return previous?.(name, source);
    };
    win.switchTool = own;
    return () => {
      stopKeys();
      follower.stop();
      followerRef.current = null;
      if (win.switchTool === own) win.switchTool = previous;
    };
  }, [store]);

  const support = useAtomValue(powerpointSupportAtom);
  const autoAnnotate = useAtomValue(powerpointAutoAnnotateAtom);
  const autoScreenshot = useAtomValue(powerpointAutoScreenshotAtom);
  const supportWps = useAtomValue(powerpointSupportWpsAtom);
  const autoDetection = useMemo(() => new AutoDetectionSync(), []);
  useEffect(() => {
    void autoDetection.send({ enabled: support !== false, autoAnnotate: autoAnnotate === true, autoScreenshot: autoScreenshot === true, supportWps: supportWps !== false });
  }, [autoDetection, support, autoAnnotate, autoScreenshot, supportWps]);
  useEffect(() => () => void autoDetection.off(), [autoDetection]);

  return useMemo(() => ({ current: () => followerRef.current?.current }), []);
}
