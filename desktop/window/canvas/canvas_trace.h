#pragma once
// The brush-cursor trace: one id per press of the desktop-brush hotkey, followed through its steps
// in "[brush-cursor]" log lines, and the pending slot that decides when the canvas page gets one
// synthetic mouse move so that its crosshair shows under a pointer that does not move.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tamberlo_desktop_lib::window::canvas {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::canvas";

// Milliseconds since the Unix epoch; 0 before it.
std::uint64_t unix_time_ms();

// A trace id as it may appear in a log line: ids come from pages, so control characters are
// escaped and an id longer than 128 bytes is cut (with "...").
std::string loggable_trace_id(std::string_view id);

// "[brush-cursor] <label> id=<id> timeMs=<now>" at Info.
void trace_brush_cursor(std::string_view id, std::string_view label);

enum class TraceStage { Visibility, CursorReady };

// One pending trace at a time. A trace is good for 2 s from its beginning; both stages must
// arrive within that time, in either order.
class CursorTraceSlot {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kLifetime{2000};

    explicit CursorTraceSlot(Clock clock = [] { return std::chrono::steady_clock::now(); })
        : clock_(std::move(clock)) {}

    // False when a trace younger than 2 s is pending: it stays and the new id is ignored.
    bool begin(const std::string& id);
    // Empties the slot when it holds the id (or anything, for none).
    void clear(const std::optional<std::string>& id);
    // Marks a stage of the pending trace with this id. True exactly once per trace: when this
    // call brought in the second stage in time (the slot is emptied then). An expired trace is
    // dropped.
    bool finish(const std::string& id, TraceStage stage);
    std::optional<std::string> pending_id() const;

private:
    struct Pending {
        std::string id;
        std::chrono::steady_clock::time_point started;
        bool visibility_applied = false;
        bool cursor_ready = false;
    };
    Clock clock_;
    mutable std::mutex mutex_;
    std::optional<Pending> pending_;
};

// The process-wide slot.
CursorTraceSlot& trace_slot();

// A client point of the canvas in the page's CSS pixels.
struct CssPoint {
    double x = 0;
    double y = 0;
};
CssPoint css_point(int client_x, int client_y, double zoom_factor, double scale_factor);
// The parameters of "Input.dispatchMouseEvent": {"type":"mouseMoved","x":X,"y":Y}, in that order.
std::string mouse_move_params(CssPoint point);

// What the pointer snapshot reads of the system; none where the read failed.
struct PointerSnapshot {
    bool visible = false;
    bool foreground = false;
    std::optional<bool> pointer_over_canvas;
    std::optional<bool> cursor_showing;
    std::optional<bool> matches_system_arrow;
};
std::string pointer_snapshot_line(std::string_view id, std::uint64_t now_ms,
                                  std::optional<std::uint64_t> visibility_applied_ms, const PointerSnapshot& s);
std::string stationary_refresh_line(std::string_view id, std::uint64_t now_ms, bool completed);

}  // namespace tamberlo_desktop_lib::window::canvas
