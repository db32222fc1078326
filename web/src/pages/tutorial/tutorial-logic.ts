import { CANVAS_TRIAL_TOOLS } from "../../canvas/mounting";
import type { TrialRequest } from "../../shell/command-types";
import type { Recognized } from "../../whiteboard-kit/recognition/recognize";

// The tutorial dialog's rules that need no page: its texts, key caps, error line and outlines.

export type Step = { name: string; heading: string; subtitle: string; caption: string; illustration: string };

export const STEPS: readonly Step[] = [
  { name: "鼠标换肤", heading: "给鼠标换个新造型", subtitle: "点击喜欢的皮肤，即可更换。", caption: "更换鼠标外观，让每次移动更有趣。", illustration: "01-cursor-skins" },
  { name: "屏幕画笔", heading: "屏幕上的重点，随手画出来", subtitle: "画笔、图形、高亮和箭头，随手标注重点。", caption: "随手标注屏幕，让重点更清楚。", illustration: "02-screen-pen" },
  { name: "智能图形识别", heading: "随手画个图，自动变标准", subtitle: "启动普通画笔，在下方画个圆、三角形或矩形。", caption: "手绘几何图形，自动识别为标准图形。", illustration: "03-shape-recognition" },
  { name: "屏幕白板", heading: "打开白板，把想法画出来", subtitle: "选择喜欢的背景，开启独立白板。", caption: "独立白板，让讲解和创作更自在。", illustration: "04-whiteboard" },
  { name: "放大镜与聚光灯", heading: "聚焦细节，让重点更突出", subtitle: "局部放大看得清，聚光讲解更专注。", caption: "放大细节，聚焦重点。", illustration: "05-magnifier-spotlight" },
  { name: "屏幕放大", heading: "放大屏幕，讲解更清楚", subtitle: "使用快捷键启动屏幕放大。", caption: "放大画面，细节和标注一起看清。", illustration: "06-screen-zoom" },
  { name: "快捷书签", heading: "常用网站和程序，随手打开", subtitle: "自定义快捷书签，把常用入口放在身边。", caption: "单击悬浮球，快捷打开常用网页或程序。", illustration: "07-quick-bookmarks" },
];
export const LAST_STEP = STEPS.length - 1;

/** The embedded illustration of a step (built into the page assets by the artwork step). */
export const illustrationUrl = (step: Step) => `/tutorial/${step.illustration}.webp`;

/** The six skins of the first step: the first six of the built-in catalog, with their labels. */
export const TUTORIAL_SKIN_LABELS = ["大鼠标", "手", "钢笔", "教鞭", "铅笔", "粉笔"] as const;

export const TOOLS = [
  { tool: "draw", label: "普通画笔" },
  { tool: "geometry", label: "几何图形" },
  { tool: "highlight", label: "荧光笔" },
  { tool: "arrow", label: "箭头" },
] as const;

export const PICKER_SHAPES = [
  { geo: "ellipse", label: "圆", tool: "geo" },
  { geo: "triangle", label: "三角形", tool: "geo" },
  { geo: "rectangle", label: "矩形", tool: "geo" },
  { geo: "sphere", label: "球体", tool: "geometry" },
  { geo: "cylinder", label: "圆柱体", tool: "geometry" },
  { geo: "cuboid", label: "长方体", tool: "geometry" },
] as const;

export const BACKGROUNDS = [
  { id: "solid_white", label: "纯白" },
  { id: "solid_dark_green", label: "墨绿" },
  { id: "pattern_tianzige_4x8", label: "田字格 4×8" },
  { id: "pattern_cartesian_single", label: "单坐标系" },
] as const;
export type BackgroundId = (typeof BACKGROUNDS)[number]["id"];

/** The user's whiteboard background when the tutorial offers it, else plain white. */
export function initialBackground(stored: unknown): BackgroundId {
  return BACKGROUNDS.some((b) => b.id === stored) ? (stored as BackgroundId) : "solid_white";
}

/** Try-outs after which the floating toolbar opens, so that it shows its tools. */
export const EXPANDS_TOOLBAR: ReadonlySet<string> = new Set(["draw", "geo", "geometry", "highlight", "arrow"]);

/** True when the try-out runs in the pen canvas window (its tools and the screen zoom). */
export function isCanvasTrial(trial: Pick<TrialRequest, "tool"> | null | undefined): boolean {
  return !!trial && CANVAS_TRIAL_TOOLS.has(trial.tool);
}

export const FALLBACK_ERROR = "操作未完成，请重试。";
export const ESCAPE_ERROR = "退出操作未完成，请重试。";
export const BEGIN_ERROR = "体验初始化失败，请关闭引导后重试。";
export const SESSION_NOT_READY = "Tutorial session is not ready";
export const SESSION_ENDED = "Tutorial session ended";

const CJK = /[\u3400-\u9fff]/;

/** What the error line shows for a failure: the native text when it speaks Chinese, else a general line. */
export function shownError(error: unknown): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return CJK.test(text) ? text : FALLBACK_ERROR;
}

export const SHORTCUT_LOADING = "读取中…";
export const SHORTCUT_UNSET = "尚未设置快捷键";
export const SHORTCUT_FAILED = "快捷键读取失败";

/** The shortcut text of a `hotkey_get` answer's value. */
export function shortcutText(value: string | null | undefined): string {
  return value ? value : SHORTCUT_UNSET;
}

/** The key caps of a shortcut text: none for the status texts; a trailing "+" is a key itself. */
export function keyCaps(text: string): string[] {
  if (text === SHORTCUT_LOADING || text === SHORTCUT_UNSET || text === SHORTCUT_FAILED) return [];
  const trimmed = text.trim();
  const plusKey = trimmed.endsWith("+");
  const body = plusKey ? trimmed.slice(0, -1) : trimmed;
  const keys = body
    .split("+")
    .map((k) => k.trim())
    .filter((k) => k.length > 0)
    .map(capLabel);
  return plusKey ? [...keys, "+"] : keys;
}

// Stored names are lower case ("ctrl+1"); a cap shows the name as a keyboard prints it.
function capLabel(key: string): string {
  return key.length === 1 ? key.toUpperCase() : key[0]!.toUpperCase() + key.slice(1);
}

export function shortcutHeading(text: string): string {
  return text.replace(/\s+/g, "").toLowerCase() === "ctrl+1" ? "默认快捷键" : "当前快捷键";
}

export type Point = { x: number; y: number };

/** The outline the trial drawing area draws for a recognised shape, as an open polyline. */
export function shapeOutline(shape: Recognized): Point[] {
  if (shape.kind === "line") return [shape.start, shape.end];
  if (shape.kind === "polygon") return shape.vertices.length ? [...shape.vertices, shape.vertices[0]!] : [];
  const { w, h, rotation: r, origin: o } = shape;
  let local: Point[];
  switch (shape.geo) {
    case "ellipse":
      local = Array.from({ length: 65 }, (_, k) => ({ x: w / 2 + (Math.cos((k * Math.PI) / 32) * w) / 2, y: h / 2 + (Math.sin((k * Math.PI) / 32) * h) / 2 }));
      break;
    case "triangle":
      local = [{ x: w / 2, y: 0 }, { x: w, y: h }, { x: 0, y: h }, { x: w / 2, y: 0 }];
      break;
    case "diamond":
      local = [{ x: w / 2, y: 0 }, { x: w, y: h / 2 }, { x: w / 2, y: h }, { x: 0, y: h / 2 }, { x: w / 2, y: 0 }];
      break;
    case "trapezoid":
      local = [{ x: w / 4, y: 0 }, { x: 0.75 * w, y: 0 }, { x: w, y: h }, { x: 0, y: h }, { x: w / 4, y: 0 }];
      break;
    default:
      local = [{ x: 0, y: 0 }, { x: w, y: 0 }, { x: w, y: h }, { x: 0, y: h }, { x: 0, y: 0 }];
  }
  const cos = Math.cos(r);
  const sin = Math.sin(r);
  return local.map(({ x, y }) => ({ x: o.x + x * cos - y * sin, y: o.y + x * sin + y * cos }));
}

/**
 * One user action at a time: a second action while one runs is ignored (answers false). The
 * guard reports busy changes and failures; it never throws.
 */
export function createActionGuard(hooks: { onBusy: (busy: boolean) => void; onStart: () => void; onError: (error: unknown) => void }) {
  let running = false;
  return async function run(action: () => Promise<void>): Promise<boolean> {
    if (running) return false;
    running = true;
    hooks.onBusy(true);
    hooks.onStart();
    try {
      await action();
    } catch (e) {
      hooks.onError(e);
    } finally {
      running = false;
      hooks.onBusy(false);
    }
    return true;
  };
}
