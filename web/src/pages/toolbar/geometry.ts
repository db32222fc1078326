import type { ContextMenuItem, ContextMenuPosition, ToolbarHitRegion } from "../../shell/command-types";

// The toolbar page's arithmetic: what size its content needs, how far the stage shrinks while the
// window is smaller, the solid regions it reports, when a press becomes a drag, and where the
// context menu opens.

export type Direction = "horizontal" | "vertical";
export type Layout = "single-line" | "double-line";
export type OrbitPhase = "idle" | "opening" | "closing";
export type Size = { width: number; height: number };

export const BALL_BASE_DIAMETER = 80;
export const ORBIT_SIDE = 360;

export type ContentInput = {
  phase: OrbitPhase;
  orbitOpen: boolean;
  barShown: boolean;
  direction: Direction;
  layout: Layout;
  /** Ball size / 100. */
  scale: number;
  horizontalDoubleLineWidth: number;
  opacityPanelVisible: boolean;
  frameInBrushOrder: boolean;
  windowSize: Size;
};

/** The logical size the content needs, already scaled in bar mode. */
export function contentSize(c: ContentInput): Size {
  if (c.phase !== "idle") return c.windowSize;
  if (c.orbitOpen) return { width: ORBIT_SIDE, height: ORBIT_SIDE };
  if (c.barShown) {
    let size: Size;
    if (c.direction === "horizontal") {
      const width = c.layout === "single-line" ? 908 : c.horizontalDoubleLineWidth;
      const panel = c.opacityPanelVisible ? (c.layout === "single-line" ? 8 : 40) : 0;
      size = { width, height: 200 + panel };
    } else {
      size = { width: 140, height: c.layout === "single-line" ? 836 : 560 + (c.frameInBrushOrder ? 32 : 0) };
    }
    return { width: size.width * c.scale, height: size.height * c.scale };
  }
  const d = BALL_BASE_DIAMETER * c.scale;
  return { width: d, height: d };
}

/**
 * 1 while the window is still growing towards a size the screen can hold; otherwise what makes
 * the content fit, never above 1.
 */
export function stageScale(content: Size, window: Size, screen: Size): number {
  const wMax = Math.max(window.width, screen.width);
  const hMax = Math.max(window.height, screen.height);
  const growing = (window.width < content.width && wMax >= content.width) || (window.height < content.height && hMax >= content.height);
  if (growing) return 1;
  return Math.min(1, window.width / Math.max(content.width, 1), window.height / Math.max(content.height, 1));
}

export type Rect = { left: number; top: number; right: number; bottom: number };

/** Measured rectangles as fractions of the window, in the order given; the ball is an ellipse. */
export function hitRegions(elements: { rect: Rect; ellipse: boolean }[], window: Size): ToolbarHitRegion[] | undefined {
  if (window.width <= 0 || window.height <= 0) return undefined;
  const out: ToolbarHitRegion[] = [];
  for (const { rect, ellipse } of elements) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) continue;
    out.push({
      left: rect.left / window.width,
      top: rect.top / window.height,
      right: rect.right / window.width,
      bottom: rect.bottom / window.height,
      ellipse,
    });
  }
  return out;
}

/** Distance (client pixels) at which a press becomes a drag: touch and pen 3, the mouse 6. */
export function dragThreshold(manual: boolean): number {
  return manual ? 3 : 6;
}

export function dragReached(dx: number, dy: number, manual: boolean): boolean {
  return Math.hypot(dx, dy) >= dragThreshold(manual);
}

/** A touch drag's id: grows with time, random in its last three digits, below 2^53. */
export function newDragId(now = Date.now(), random = Math.random()): number {
  return now * 1000 + Math.floor(random * 1000);
}

// Context menu ---------------------------------------------------------------------------------

export type ScreenRect = { x: number; y: number; width: number; height: number };

export type MenuPlacementInput = {
  items: ContextMenuItem[];
  direction: Direction;
  /** The ball's client rectangle (logical pixels). */
  ball: Rect;
  outer: { x: number; y: number };
  scaleFactor: number;
  /** The monitor at the ball's centre, else the window's monitor, else the window itself. */
  monitor: ScreenRect;
};

const clamp = (v: number, lo: number, hi: number) => (hi < lo ? lo : Math.min(hi, Math.max(lo, v)));

export function menuSize(items: ContextMenuItem[]): Size {
  const rows = items.filter((i) => i.kind !== "separator").length;
  return { width: 180, height: 30 * rows + 24 };
}

/** Where the menu's corner goes, in the toolbar window's logical pixels, and which corner it is. */
export function contextMenuPosition(p: MenuPlacementInput): Required<ContextMenuPosition> {
  const s = p.scaleFactor;
  const ball = {
    left: p.outer.x + p.ball.left * s,
    top: p.outer.y + p.ball.top * s,
    right: p.outer.x + p.ball.right * s,
    bottom: p.outer.y + p.ball.bottom * s,
  };
  const size = menuSize(p.items);
  const mw = size.width * s;
  const mh = size.height * s;
  const gap = 4 * s;
  const margin = 8 * s;
  const m = { left: p.monitor.x, top: p.monitor.y, right: p.monitor.x + p.monitor.width, bottom: p.monitor.y + p.monitor.height };
  const above = ball.top - m.top - margin;
  const below = m.bottom - margin - ball.bottom;
  const left = ball.left - m.left - margin;
  const right = m.right - margin - ball.right;
  const cx = (ball.left + ball.right) / 2;
  const cy = (ball.top + ball.bottom) / 2;
  let side: "top" | "bottom" | "left" | "right";
  if (p.direction === "horizontal") side = above >= mh || above >= below ? "top" : "bottom";
  else side = right >= mw || right >= left ? "right" : "left";
  let ax: number;
  let ay: number;
  if (side === "left") ax = clamp(ball.left - gap, m.left + margin + mw, m.right - margin);
  else if (side === "right") ax = clamp(ball.right + gap, m.left + margin, m.right - margin - mw);
  else ax = clamp(cx - mw / 2, m.left + margin, m.right - margin - mw);
  if (side === "top") ay = clamp(ball.top - gap, m.top + margin + mh, m.bottom - margin);
  else if (side === "bottom") ay = clamp(ball.bottom + gap, m.top + margin, m.bottom - margin - mh);
  else ay = clamp(cy - mh / 2, m.top + margin, m.bottom - margin - mh);
  const align = { top: "top-left", left: "left-top", right: "right-top", bottom: "bottom-left" }[side];
  return { x: Math.round((ax - p.outer.x) / s), y: Math.round((ay - p.outer.y) / s), align };
}

/** Where the menu goes when the screen cannot be read: beside the ball in the window's pixels. */
export function fallbackMenuPosition(ball: Rect, direction: Direction): Required<ContextMenuPosition> {
  return direction === "horizontal"
    ? { x: Math.round(ball.left), y: Math.round(ball.bottom + 4), align: "bottom-left" }
    : { x: Math.round(ball.right + 4), y: Math.round(ball.top), align: "right-top" };
}

/** The ball's place inside the bar window, in toolbar units. */
export function ballPlaceInBar(direction: Direction, layout: Layout): { top?: number; right?: number; bottom?: number; left?: number } {
  if (direction === "horizontal") return { top: layout === "single-line" ? 8 : 28, right: 8 };
  return { bottom: 8, left: layout === "single-line" ? 8 : 23 };
}

/** How long a click waits for a second one: longer while the orbit is open. */
export function clickDelay(orbitOpen: boolean, barShown: boolean): number {
  return orbitOpen && !barShown ? 430 : 220;
}

/**
 * Defers single clicks so that a double click never also counts as one: a click starts (or
 * restarts) the delay, a double click cancels it.
 */
export class ClickDeferral {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly onSingle: () => void) {}

  click(delayMs: number): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.onSingle();
    }, delayMs);
  }

  cancel(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  get pending(): boolean {
    return this.timer !== undefined;
  }
}
