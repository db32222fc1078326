import {
  ArrowUndoRegular,
  ArrowUpRightRegular,
  BookRegular,
  CalendarRegular,
  CameraRegular,
  CubeRegular,
  CursorRegular,
  DeleteRegular,
  DismissRegular,
  EarthRegular,
  EraserRegular,
  EraserSegmentRegular,
  FlashlightRegular,
  FrameRegular,
  HighlightRegular,
  ImageRegular,
  LightbulbFilamentRegular,
  LightbulbRegular,
  LineHorizontal1Regular,
  LinkRegular,
  MusicNote2Regular,
  NoteRegular,
  PenRegular,
  PeopleTeamRegular,
  SelectObjectRegular,
  SettingsRegular,
  ShapesRegular,
  StarRegular,
  TagRegular,
  TextClearFormattingRegular,
  TextTRegular,
  TimerRegular,
  VideoRegular,
  WhiteboardRegular,
  ZoomInRegular,
  type FluentIcon,
} from "@fluentui/react-icons";
import { useEffect, useState, type CSSProperties } from "react";
import { invoke } from "../../shell/ipc";
import { functionById } from "./functions";
import { fallbackText, isBuiltinIconStyle, type Bookmark, type BuiltinIconStyle } from "./records";

// The images a bookmark can show and the texts drawn where there is none.

const BUILTIN_ICONS: Record<BuiltinIconStyle, { Icon: FluentIcon; color: string }> = {
  book: { Icon: BookRegular, color: "#8B5E3C" },
  tip: { Icon: LightbulbRegular, color: "#E0A100" },
  favorite: { Icon: StarRegular, color: "#E3AF86" },
  calendar: { Icon: CalendarRegular, color: "#D9534F" },
  planet: { Icon: EarthRegular, color: "#2E86DE" },
  tag: { Icon: TagRegular, color: "#27AE60" },
  system: { Icon: SettingsRegular, color: "#5D6D7E" },
  video: { Icon: VideoRegular, color: "#8E44AD" },
  link: { Icon: LinkRegular, color: "#16A085" },
  music: { Icon: MusicNote2Regular, color: "#C0392B" },
};

/** The icon of each tool of the bar, by tool or basic entry id. */
const TOOL_ICONS: Record<string, FluentIcon> = {
  mouse: CursorRegular,
  select: SelectObjectRegular,
  draw: PenRegular,
  geo: ShapesRegular,
  geometry: CubeRegular,
  arrow: ArrowUpRightRegular,
  text: TextTRegular,
  note: NoteRegular,
  line: LineHorizontal1Regular,
  laser: FlashlightRegular,
  image: ImageRegular,
  highlight: HighlightRegular,
  frame: FrameRegular,
  magnifier: ZoomInRegular,
  spotlight: LightbulbFilamentRegular,
  whiteboard: WhiteboardRegular,
  countdown: TimerRegular,
  quickDraw: PeopleTeamRegular,
  screenshotSave: CameraRegular,
  clearExceptText: TextClearFormattingRegular,
  clear: DeleteRegular,
  close: DismissRegular,
  eraserStroke: EraserRegular,
  eraserPartial: EraserSegmentRegular,
  undo: ArrowUndoRegular,
};

export function ToolIcon({ tool, size }: { tool: string; size: number }) {
  const Icon = TOOL_ICONS[tool];
  return Icon ? <Icon style={{ fontSize: size, color: "#4A4A4A" }} aria-hidden /> : null;
}

export function BuiltinIcon({ style, size }: { style: BuiltinIconStyle; size: number }) {
  const { Icon, color } = BUILTIN_ICONS[style];
  return <Icon style={{ fontSize: size, color }} aria-hidden data-icon={style} />;
}

// One favicon request per address and page: the grid and the orbit draw the same bookmark often.
const favicons = new Map<string, Promise<string | null>>();

export function faviconOf(url: string): Promise<string | null> {
  let pending = favicons.get(url);
  if (!pending) {
    pending = invoke("get_website_favicon_cached", { url }).then(
      (v) => (typeof v === "string" && v.startsWith("data:image/") ? v : null),
      () => null,
    );
    favicons.set(url, pending);
  }
  return pending;
}

/** Forgets the favicons asked for (tests). */
export const forgetFavicons = () => favicons.clear();

function useFavicon(url: string | undefined): string | null {
  const [icon, setIcon] = useState<string | null>(null);
  useEffect(() => {
    setIcon(null);
    if (!url) return;
    let alive = true;
    void faviconOf(url).then((v) => alive && setIcon(v));
    return () => {
      alive = false;
    };
  }, [url]);
  return icon;
}

const fallbackStyle = (size: number): CSSProperties => ({ fontSize: size >= 32 ? 16 : 12, fontWeight: 700, color: "#4A4A4A", lineHeight: 1 });

/**
 * A bookmark's image by the first rule that applies: the function's icon, the built-in style,
 * the local file's icon, the site's favicon; else its fallback text. `freshIcon` is a local
 * file's icon read again now (shown, not saved).
 */
export function BookmarkIcon({ bookmark, size, freshIcon }: { bookmark: Bookmark; size: number; freshIcon?: string }) {
  const website = bookmark.type === "website" && !isBuiltinIconStyle(bookmark.iconStyle);
  const favicon = useFavicon(website ? bookmark.value : undefined);
  const [broken, setBroken] = useState<string | null>(null);
  const fn = bookmark.type === "function" ? functionById(bookmark.value) : undefined;
  const text = <span style={fallbackStyle(size)} data-testid="bookmark-fallback">{fallbackText(bookmark, fn?.defaultLabel)}</span>;

  if (bookmark.type === "function") {
    if (!fn) return text;
    if (fn.kind === "settings") return <SettingsRegular style={{ fontSize: size, color: "#E3AF86" }} aria-hidden data-icon="function" />;
    return <ToolIcon tool={fn.tool!} size={size} />;
  }
  if (isBuiltinIconStyle(bookmark.iconStyle)) return <BuiltinIcon style={bookmark.iconStyle} size={size} />;
  const image = bookmark.type === "local" ? (freshIcon ?? bookmark.icon) : favicon;
  if (image && image !== broken)
    return <img src={image} alt="" width={size} height={size} draggable={false} onError={() => setBroken(image)} data-icon="image" style={{ objectFit: "contain" }} />;
  return text;
}

/**
 * Local bookmarks' icons read again: each path whose answer differs from the stored icon maps to
 * the fresh one.
 */
export async function freshLocalIcons(bookmarks: readonly Bookmark[]): Promise<Record<string, string>> {
  const out: Record<string, string> = {};
  await Promise.all(
    bookmarks
      .filter((b) => b.type === "local")
      .map(async (b) => {
        try {
          const icon = await invoke("get_local_file_icon", { path: b.value });
          if (typeof icon === "string" && icon !== b.icon) out[b.id] = icon;
        } catch {
          // The stored icon (or the fallback text) stays.
        }
      }),
  );
  return out;
}
