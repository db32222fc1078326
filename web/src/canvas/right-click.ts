export type RightClickAction = "clear" | "exit" | "keepText" | "keepImage";
export type RightClickSettings = { enabled: boolean; single: RightClickAction; double: RightClickAction };

const ACTIONS: readonly string[] = ["clear", "exit", "keepText", "keepImage"];
const isAction = (v: unknown): v is RightClickAction => typeof v === "string" && ACTIONS.includes(v);
export const DEFAULT_RIGHT_CLICK: RightClickSettings = { enabled: false, single: "clear", double: "exit" };

/**
 * The stored right-click setting: a record, or an older plain "clear" / "exit", which means
 * enabled with that single action. Anything unreadable is the default (off).
 */
export function readRightClickSettings(stored: unknown): RightClickSettings {
  if (stored === "clear" || stored === "exit") return { enabled: true, single: stored, double: "exit" };
  if (!stored || typeof stored !== "object") return DEFAULT_RIGHT_CLICK;
  const s = stored as Record<string, unknown>;
  return {
    enabled: s.enabled === true,
    single: isAction(s.single) ? s.single : DEFAULT_RIGHT_CLICK.single,
    double: isAction(s.double) ? s.double : DEFAULT_RIGHT_CLICK.double,
  };
}

export const DOUBLE_CLICK_DISTANCE = 6;

type Timers = { set(fn: () => void, ms: number): unknown; clear(handle: unknown): void };
const browserTimers: Timers = { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as number) };

/**
 * Right presses into single and double clicks: a second press within the double-click time and
 * within 6 px of the first is a double click; otherwise each press is a single click once the
 * double-click time has passed without a partner.
 */
export class RightClicks {
  private pending: { x: number; y: number; handle: unknown } | null = null;
  private readonly live = new Set<unknown>();

  constructor(
    private readonly doubleClickMs: () => number,
    private readonly onClick: (kind: "single" | "double") => void,
    private readonly timers: Timers = browserTimers,
  ) {}

  press(x: number, y: number): void {
    const first = this.pending;
    if (first && Math.hypot(x - first.x, y - first.y) <= DOUBLE_CLICK_DISTANCE) {
      this.timers.clear(first.handle);
      this.live.delete(first.handle);
      this.pending = null;
      this.onClick("double");
      return;
    }
    // A far second press leaves the first to run as a single click in its own time.
    const entry = { x, y, handle: undefined as unknown };
    entry.handle = this.timers.set(() => {
      this.live.delete(entry.handle);
      if (this.pending === entry) this.pending = null;
      this.onClick("single");
    }, this.doubleClickMs());
    this.live.add(entry.handle);
    this.pending = entry;
  }

  dispose(): void {
    for (const h of this.live) this.timers.clear(h);
    this.live.clear();
    this.pending = null;
  }
}
