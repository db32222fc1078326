/*
 * Decides when a traced brush press has earned its one synthetic mouse move, and builds the text
 * of the log lines and of that mouse event. A press claims the slot with begin; the visibility
 * change and the page's report each call finish, and whichever comes second gets true and empties
 * the slot. A mutex guards the slot, so these calls may come from different threads. The
 * formatting functions keep no state, and ids pass through loggable_trace_id before they reach a
 * line.
 */
#include "desktop/window/canvas/canvas_trace.h"


#include "base/log.h"
#include "json/json.h"
#include "shell/logging.h"

namespace tamberlo_desktop_lib::window::canvas {

std::uint64_t unix_time_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string loggable_trace_id(std::string_view id) {
    constexpr std::size_t kMax = 128;
    std::string out;
    const bool cut = id.size() > kMax;
    // id[128] is the first byte to be dropped and exists because the id is longer. If it continues
    // a character, the cut moves back to that character's first byte: one spanning bytes 127 to
    // 129 is dropped whole and 127 bytes remain.
    if (cut) {
        // Never cut inside a UTF-8 sequence.
        std::size_t end = kMax;
        while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) --end;
        id = id.substr(0, end);
    }
    // Escaping follows the cut, so no escape is split, but the result can be longer than 128
    // bytes.
    shell::logging::append_escaped(out, id);
    if (cut) out += "...";
    return out;
}

void trace_brush_cursor(std::string_view id, std::string_view label) {
    std::string line = "[brush-cursor] ";
    line.append(label).append(" id=").append(loggable_trace_id(id)).append(" timeMs=");
    line += std::to_string(unix_time_ms());
    base::log::info(kTarget, line);
}

bool CursorTraceSlot::begin(const std::string& id) {
    // The clock is a caller's function, so it is called before the lock is taken.
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    // At exactly 2000 ms the old trace gives way, the same limit at which finish drops it.
    if (pending_ && now - pending_->started < kLifetime) return false;
    pending_ = Pending{id, now};
    return true;
}

void CursorTraceSlot::clear(const std::optional<std::string>& id) {
    std::lock_guard lock(mutex_);
    if (pending_ && (!id || *id == pending_->id)) pending_.reset();
}

bool CursorTraceSlot::finish(const std::string& id, TraceStage stage) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    // A report for another id leaves the pending trace as it is.
    if (!pending_ || pending_->id != id) return false;
    if (now - pending_->started >= kLifetime) {
        pending_.reset();
        return false;
    }
    (stage == TraceStage::Visibility ? pending_->visibility_applied : pending_->cursor_ready) = true;
    // The stages are flags, not a count, so the same stage reported twice does not complete the
    // trace.
    if (!pending_->visibility_applied || !pending_->cursor_ready) return false;
    pending_.reset();
    return true;
}

std::optional<std::string> CursorTraceSlot::pending_id() const {
    std::lock_guard lock(mutex_);
    // Age is not checked: an expired trace is still returned until begin, clear or finish removes
    // it.
    if (!pending_) return std::nullopt;
    return pending_->id;
}

CursorTraceSlot& trace_slot() {
    static CursorTraceSlot slot;
    return slot;
}

CssPoint css_point(int client_x, int client_y, double zoom_factor, double scale_factor) {
    double divisor = zoom_factor * scale_factor;
    // A controller that reports no zoom, or a window without a scale, counts as 1.
    if (!(divisor > 0)) divisor = 1;
    return {client_x / divisor, client_y / divisor};
}

std::string mouse_move_params(CssPoint point) {
    return "{\"type\":\"mouseMoved\",\"x\":" + json::format_f64(point.x) + ",\"y\":" + json::format_f64(point.y) + "}";
}

namespace {

std::string flag(bool value) { return value ? "true" : "false"; }
std::string maybe(const std::optional<bool>& value) { return value ? flag(*value) : "none"; }

}  // namespace

std::string pointer_snapshot_line(std::string_view id, std::uint64_t now_ms,
                                  std::optional<std::uint64_t> visibility_applied_ms, const PointerSnapshot& s) {
    std::string line = "[brush-cursor] native-pointer-snapshot id=" + loggable_trace_id(id);
    line += " timeMs=" + std::to_string(now_ms);
    line += " visibilityAppliedMs=" + (visibility_applied_ms ? std::to_string(*visibility_applied_ms) : "none");
    line += " visible=" + flag(s.visible);
    line += " foreground=" + flag(s.foreground);
    line += " pointerOverCanvas=" + maybe(s.pointer_over_canvas);
    line += " cursorShowing=" + maybe(s.cursor_showing);
    line += " matchesSystemArrow=" + maybe(s.matches_system_arrow);
    return line;
}

std::string stationary_refresh_line(std::string_view id, std::uint64_t now_ms, bool completed) {
    return "[brush-cursor] native-stationary-cursor-refresh id=" + loggable_trace_id(id) +
           " timeMs=" + std::to_string(now_ms) + " completed=" + flag(completed);
}

}  // namespace tamberlo_desktop_lib::window::canvas
