import type { ControlsLayout } from "../shell/command-types";
import { invoke } from "../shell/ipc";
import { barSize, isVertical } from "./navigation";

export const END_SHOW_BOX = { width: 36, errorWidth: 144, height: 36 } as const;
export const LAYOUT_DELAY_MS = 80;

export type LayoutInputs = {
  endShow: boolean;
  anchor: string;
  /** The scale d of the bar (1 for the end-show button). */
  scale: number;
  showPageNumber: boolean;
  enabled: boolean;
  offset: number;
  excludeFromCapture: boolean;
  /** The end-show button shows an error text (a wider box). */
  errorShown: boolean;
};

/** The inset N of the drawn box from the window's anchored side. */
export function layoutInset(i: Pick<LayoutInputs, "endShow" | "anchor" | "scale">): number {
  if (i.endShow) return 8;
  return isVertical(i.anchor) ? 0 : 8 * i.scale;
}

export function baseBox(i: LayoutInputs): { width: number; height: number } {
  if (i.endShow) return { width: i.errorShown ? END_SHOW_BOX.errorWidth : END_SHOW_BOX.width, height: END_SHOW_BOX.height };
  return barSize(i.anchor, i.showPageNumber);
}

/** What the window reports about itself; `measured` is the drawn box, absent when nothing is drawn. */
export function controlsLayout(i: LayoutInputs, measured?: { width: number; height: number; top: number }): ControlsLayout {
  const d = i.endShow ? 1 : i.scale;
  const inset = layoutInset(i);
  const base = baseBox(i);
  const width = i.endShow && measured ? measured.width + 2 * inset : base.width * d + 2 * inset;
  const height = Math.max(base.height * d, measured?.height ?? 0) + 16 * d;
  const layout: ControlsLayout = {
    anchor: i.endShow ? "topRight" : i.anchor,
    excludeFromCapture: i.endShow ? true : i.excludeFromCapture,
    enabled: i.endShow ? true : i.enabled,
    offset: i.endShow ? 0 : i.offset,
    width,
    height,
  };
  if (measured) layout.content = { width: measured.width, height: measured.height, top: measured.top, inset };
  return layout;
}

/**
 * Each trigger restarts the timer; when it fires, one report goes behind the previous one, so
 * reports never overtake each other and a burst of triggers sends one.
 */
export class LayoutReporter {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private queue: Promise<void> = Promise.resolve();
  private stopped = false;

  constructor(
    private readonly build: () => ControlsLayout,
    private readonly delayMs = LAYOUT_DELAY_MS,
  ) {}

  trigger(): void {
    if (this.stopped) return;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.queue = this.queue.then(() => this.report());
    }, this.delayMs);
  }

  private async report(): Promise<void> {
    if (this.stopped) return;
    try {
      await invoke("powerpoint_controls_layout", { layout: this.build() });
    } catch (e) {
      console.warn("PPT navigation layout failed", e);
    }
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}
