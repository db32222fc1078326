#pragma once
// The records that page calls carry in and out of the command layer. Records that travel over the
// cursor pipe (SkinData, CursorHotspot) come from cursor_protocol, Hotkey from hotkey_types.h beside
// this file, LensShape from config.json's accessors and the tutorial's try-out records from
// trial_records.h (a try-out's style is any JSON value); the rest are declared here so that every
// subsystem and the command table agree on one shape.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cursor_protocol/skin_data.h"
#include "desktop/app/config.h"
#include "desktop/command/hotkey_types.h"

namespace tamberlo_desktop_lib::command {

using cursor_protocol::CursorHotspot;
using cursor_protocol::SkinData;
using config::LensShape;

// The window whose page made the call, by the label the shell knows for its webview.
struct Caller {
    std::string label;
    bool operator==(const Caller&) const = default;
};

// ---- argument records

struct ToolbarHitRegion {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool ellipse = false;
    bool operator==(const ToolbarHitRegion&) const = default;
};

enum class CanvasVisibilitySource { DesktopBrushHotkey, DesktopEscape };

enum class InkLoadSource { Cache, File, Legacy, Empty };

struct InkLoadTiming {
    InkLoadSource source = InkLoadSource::Empty;
    std::uint64_t settle_ms = 0;
    std::uint64_t pending_save_ms = 0;
    std::uint64_t read_ms = 0;
    std::uint64_t pen_idle_ms = 0;
    std::uint64_t merge_ms = 0;
    std::uint64_t restore_ms = 0;
    std::uint64_t ready_ms = 0;
    std::uint64_t updated_records = 0;
    bool operator==(const InkLoadTiming&) const = default;
};

struct CanvasReadyTiming {
    std::uint64_t bind_ms = 0;
    std::uint64_t listener_ms = 0;
    bool operator==(const CanvasReadyTiming&) const = default;
};

struct ControlsContent {
    double width = 0;
    double height = 0;
    double top = 0;
    double inset = 0;
    bool operator==(const ControlsContent&) const = default;
};

struct ControlsLayout {
    std::string anchor;
    double width = 0;
    double height = 0;
    bool enabled = false;
    bool exclude_from_capture = false;
    double offset = 0;
    std::optional<ControlsContent> content;
    bool operator==(const ControlsLayout&) const = default;
};

struct ContextMenuItem {
    std::string id;
    std::string label;
    std::optional<std::string> icon;
    std::string kind = "item";
    bool enabled = true;
    bool checked = false;
    bool operator==(const ContextMenuItem&) const = default;
};

struct ContextMenuPosition {
    double x = 0;
    double y = 0;
    std::string align = "bottom-left";
    bool operator==(const ContextMenuPosition&) const = default;
};

struct ContextMenuPayload {
    std::vector<ContextMenuItem> items;
    std::optional<ContextMenuPosition> position;
    bool operator==(const ContextMenuPayload&) const = default;
};

// ---- result records

struct ScreenZoomView {
    double scale = 0;
    double source_x = 0;
    double source_y = 0;
    double canvas_x = 0;
    double canvas_y = 0;
    double monitor_x = 0;
    double monitor_y = 0;
    double pixel_ratio = 0;
    bool operator==(const ScreenZoomView&) const = default;
};

struct ScreenZoomCanvasState {
    std::uint64_t session_id = 0;
    std::uint64_t revision = 0;
    std::optional<ScreenZoomView> view;
    bool clear_ink = false;
    bool operator==(const ScreenZoomCanvasState&) const = default;
};

struct CanvasViewport {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CanvasViewport&) const = default;
};

struct PowerPointState {
    std::string application = "powerPoint";  // "powerPoint" or "wps"
    std::uint64_t revision = 0;
    bool connected = false;
    bool annotate_on_entry = false;
    std::string session_id;
    std::string document_key;
    bool persistent = false;
    std::string presentation_name;
    std::int32_t slide_id = 0;
    std::uint64_t page_epoch = 0;
    std::int32_t slide_index = 0;
    std::int32_t slide_count = 0;
    double slide_width = 0;
    double slide_height = 0;
    std::optional<CanvasViewport> canvas_viewport;
    bool end_screen = false;
    bool visible = false;
    std::optional<std::string> error;
    bool operator==(const PowerPointState&) const = default;
};

struct AnnotationReadReply {
    std::optional<std::string> data;
    bool legacy_allowed = false;
    bool operator==(const AnnotationReadReply&) const = default;
};

struct NativePack {
    std::string id;
    std::string name;
    std::string thumbnail;
    SkinData skin;
    bool builtin = false;
    bool operator==(const NativePack&) const = default;
};

struct DraftCandidate {
    std::string id;
    std::string name;
    std::string preview;  // a data URL
    std::map<std::string, CursorHotspot> hotspots;
    bool operator==(const DraftCandidate&) const = default;
};

struct DraftMatch {
    std::string id;
    std::string source;  // "inf" or "name"
    bool operator==(const DraftMatch&) const = default;
};

struct SkippedFile {
    std::string name;
    std::string reason;
    bool operator==(const SkippedFile&) const = default;
};

struct NativeCursorDraft {
    // None for a saved pack opened for editing: it has no draft folder.
    std::optional<std::string> draft_id;
    bool has_inf = false;
    std::vector<DraftCandidate> candidates;
    std::map<std::string, DraftMatch> matches;
    std::vector<SkippedFile> skipped;
    std::optional<std::string> inf_name;  // the INF file the "inf" matches came from
    bool operator==(const NativeCursorDraft&) const = default;
};

}  // namespace tamberlo_desktop_lib::command
