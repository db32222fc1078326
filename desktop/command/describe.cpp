#include "desktop/command/describe.h"

#include <algorithm>
#include <vector>

#include "desktop/command/table.h"

namespace tamberlo_desktop_lib::command {

namespace {

std::vector<const Row*> by_name() {
    std::vector<const Row*> out;
    for (const Row& row : rows()) out.push_back(&row);
    std::sort(out.begin(), out.end(), [](const Row* a, const Row* b) { return a->name < b->name; });
    return out;
}

std::string injected(const ParamInfo& p) {
    switch (p.kind) {
        case ParamInfo::Kind::App: return "app";
        case ParamInfo::Kind::Window: return "window";
        case ParamInfo::Kind::PlainWindow: return "plain_window";
        case ParamInfo::Kind::State: return "state:" + p.key;
        default: return "";
    }
}

// The record shapes the replies and arguments use, as the pages see them.
constexpr char kRecordTypes[] = R"(export type LensShape = 'circle' | 'square' | 'rectangle';
export type CanvasVisibilitySource = 'desktop-brush-hotkey' | 'desktop-escape';
export type InkLoadSource = 'cache' | 'file' | 'legacy' | 'empty';

export interface Hotkey {
  name: string;
  value: string | null;
  conflict: boolean;
}

export interface ToolbarHitRegion {
  left: number;
  top: number;
  right: number;
  bottom: number;
  ellipse?: boolean;
}

export interface InkLoadTiming {
  source: InkLoadSource;
  settleMs: number;
  pendingSaveMs: number;
  readMs: number;
  penIdleMs: number;
  mergeMs: number;
  restoreMs: number;
  readyMs: number;
  updatedRecords: number;
}

export interface CanvasReadyTiming {
  bindMs: number;
  listenerMs: number;
}

export interface ControlsContent {
  width: number;
  height: number;
  top: number;
  inset: number;
}

export interface ControlsLayout {
  anchor: string;
  width: number;
  height: number;
  enabled: boolean;
  excludeFromCapture?: boolean;
  offset?: number;
  content?: ControlsContent | null;
}

export interface ContextMenuItem {
  id: string;
  label: string;
  icon?: string | null;
  kind?: string;
  enabled?: boolean;
  checked?: boolean;
}

export interface ContextMenuPosition {
  x: number;
  y: number;
  align?: string;
}

export interface ContextMenuPayload {
  items: ContextMenuItem[];
  position?: ContextMenuPosition | null;
}

export type CursorHotspot = { x: number; y: number } | [number, number];

export interface SkinData {
  encrypted: boolean;
  normal: string;
  left: string;
  right: string;
  offset_x: number;
  offset_y: number;
  size: number;
  native_pack?: Record<string, string> | null;
  native_hotspots?: Record<string, CursorHotspot>;
}

export interface TrialRequest {
  sessionId: number;
  requestId: number;
  tool: string;
  geo: string | null;
  background: string | null;
  style: unknown;
}

export interface GuideState {
  sessionId: number;
  trial: TrialRequest | null;
}

export interface ScreenZoomView {
  scale: number | null;
  sourceX: number | null;
  sourceY: number | null;
  canvasX: number | null;
  canvasY: number | null;
  monitorX: number | null;
  monitorY: number | null;
  pixelRatio: number | null;
}

export interface ScreenZoomCanvasState {
  sessionId: number;
  revision: number;
  view: ScreenZoomView | null;
  clearInk: boolean;
}

export interface PowerPointState {
  application: 'powerPoint' | 'wps';
  revision: number;
  connected: boolean;
  annotateOnEntry: boolean;
  sessionId: string;
  documentKey: string;
  persistent: boolean;
  presentationName: string;
  slideId: number;
  pageEpoch: number;
  slideIndex: number;
  slideCount: number;
  slideWidth: number;
  slideHeight: number;
  canvasViewport: { x: number; y: number; width: number; height: number } | null;
  endScreen: boolean;
  visible: boolean;
  error: string | null;
}

export interface AnnotationReadReply {
  data: string | null;
  legacyAllowed: boolean;
}

export interface NativePack {
  id: string;
  name: string;
  thumbnail: string;
  skin: SkinData;
  builtin: boolean;
}

export interface NativeCursorDraft {
  draftId: string | null;
  hasInf: boolean;
  candidates: { id: string; name: string; preview: string; hotspots: Record<string, { x: number; y: number }> }[];
  matches: Record<string, { id: string; source: string }>;
  skipped: { name: string; reason: string }[];
  infName: string | null;
}
)";

}  // namespace

std::string fixture_text() {
    std::string out;
    for (const Row* row : by_name()) {
        out.append(row->name).append(row->mode == Mode::Sync ? " sync" : " async");
        std::string inject;
        std::string args;
        for (const ParamInfo& p : row->params) {
            if (p.kind == ParamInfo::Kind::Required || p.kind == ParamInfo::Kind::Optional) {
                if (!args.empty()) args += ",";
                args += p.key + (p.kind == ParamInfo::Kind::Optional ? "?:" : ":") + p.type;
            } else if (p.kind != ParamInfo::Kind::Hidden) {
                if (!inject.empty()) inject += ",";
                inject += injected(p);
            }
        }
        out.append(" inject=").append(inject.empty() ? "-" : inject);
        out.append(" args=").append(args.empty() ? "-" : args);
        out.append(" -> ").append(row->reply).append("\n");
    }
    return out;
}

std::string typescript_text() {
    std::string out =
        "// Generated from the native command table (desktop/command); do not edit.\n"
        "// Regenerate with: build/<dir>/desktop/tamberlo_command_tsgen > web/src/shell/commands.gen.ts\n\n";
    out += kRecordTypes;
    out += "\nexport interface GeneratedCommandMap {\n";
    for (const Row* row : by_name()) {
        std::string args;
        for (const ParamInfo& p : row->params) {
            if (p.kind == ParamInfo::Kind::Required) {
                args += " " + p.key + ": " + p.ts + ";";
            } else if (p.kind == ParamInfo::Kind::Optional) {
                args += " " + p.key + "?: " + p.ts + " | null;";
            }
        }
        out += "  " + std::string(row->name) + ": { args: {" + (args.empty() ? "" : args + " ") + "}; result: " +
               row->reply_ts + " };\n";
    }
    out += "}\n\nexport type GeneratedCommandName = keyof GeneratedCommandMap;\n\n";
    std::size_t sync = 0;
    for (const Row& row : rows()) sync += row.mode == Mode::Sync ? 1 : 0;
    out += "export const SYNC_COMMAND_COUNT = " + std::to_string(sync) + ";\n";
    out += "export const ASYNC_COMMAND_COUNT = " + std::to_string(rows().size() - sync) + ";\n";
    return out;
}

}  // namespace tamberlo_desktop_lib::command
