#pragma once
// The overlay program's running account of its own health: a watchdog thread that notices a
// stalled event loop or a mouse-hook callback that does not return, counters that the tick and the
// hook record as they work, and the periodic status and frame-sample log records. Nothing here
// changes what the overlay does. Log target "system_cursor::diagnostics".
//
// Used by the overlay tick (stage, tick_started, record_*, log_*) on the event-loop thread and by
// the mouse hook (hook_callback_started) on the hook thread; the shared record is lock-free.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace system_cursor::diagnostics {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// What the event loop is doing; one byte, logged by name.
enum class OverlayStage : std::uint8_t {
    Waiting = 0,  // end of every tick, and at start
    Tick = 1,
    LoadSkin = 2,
    Draw = 3,
    ReadPosition = 4,
    MoveWindow = 5,
    SystemCursor = 6,
    SampleWindow = 7,
};

const char* stage_name(OverlayStage stage);
OverlayStage stage_from_byte(std::uint8_t value);  // 8 and above read as Waiting

// Shared by the event loop (one strong reference), the hook thread and the watchdog (weak).
struct MonitorShared {
    explicit MonitorShared(Instant start_at = Clock::now()) : start(start_at) {}

    const Instant start;
    std::atomic<std::uint64_t> progress{0};         // +1 at the start of every tick
    std::atomic<std::uint64_t> hook_started_us{0};  // 0 while no callback runs, else start µs + 1
    std::atomic<std::uint64_t> hook_callbacks{0};   // since the last status check
    std::atomic<std::uint64_t> hook_moves{0};
    std::atomic<std::uint64_t> max_hook_us{0};
    std::atomic<std::uint8_t> stage{0};

    // Microseconds from start to `now`, plus 1, so that a stamp is never 0.
    std::uint64_t stamp(Instant now) const;
    OverlayStage current_stage() const { return stage_from_byte(stage.load(std::memory_order_relaxed)); }
};

// Counts since the last status check.
struct OverlayActivity {
    std::uint32_t cursor_moves = 0;
    std::uint32_t cursor_read_failures = 0;
    std::uint32_t window_moves = 0;
    std::uint32_t window_move_failures = 0;
    std::uint32_t topmost_failures = 0;
    std::uint32_t frames_submitted = 0;
    std::uint32_t draw_failures = 0;
    std::uint64_t max_draw_ms = 0;
    std::uint64_t max_tick_gap_ms = 0;
    std::optional<std::int32_t> last_win32_error;  // an HRESULT as a signed number; 0 without code

    friend bool operator==(const OverlayActivity&, const OverlayActivity&) = default;
};

// What the tick saw at the end of an overlay-mode tick.
struct OverlayStatus {
    bool skin_selected = false;
    bool bitmap_ready = false;
    bool manual_visible = false;
    bool always_visible = false;
    bool system_cursor_requested_visible = false;
    std::optional<bool> windows_cursor_showing;  // absent when the tick did not ask
    bool overlay_visible = false;
    std::pair<std::uint32_t, std::uint32_t> size_px{0, 0};

    friend bool operator==(const OverlayStatus&, const OverlayStatus&) = default;
};

std::string debug_form(const OverlayActivity& activity);
std::string debug_form(const OverlayStatus& status);

struct WindowRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The few window facts the records show; a Windows adapter reads them from an HWND
// (make_window_probe in diagnostics_win.h), tests use a fake.
class WindowProbe {
public:
    virtual ~WindowProbe() = default;
    virtual bool is_visible() const = 0;                  // IsWindowVisible
    virtual std::optional<WindowRect> rect() const = 0;   // GetWindowRect, absent on failure
    virtual std::uint32_t dpi() const = 0;                // GetDpiForWindow, 0 on failure
};

struct Point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// State of the event-loop thread.
struct OverlayDiagnostics {
    OverlayDiagnostics();
    explicit OverlayDiagnostics(Instant start, std::uint32_t process_id);

    std::shared_ptr<MonitorShared> shared;
    std::uint32_t pid = 0;
    std::optional<OverlayStatus> last_status;
    std::optional<Instant> last_tick;
    std::optional<Instant> last_check;
    std::optional<Instant> last_log;
    OverlayActivity activity;
    std::optional<Point> last_pointer;
    std::optional<Point> expected_window_position;
    std::optional<std::uint8_t> opacity_percent;
};

// Starts the detached watchdog thread "cursor-diagnostics". `on_thread_start` runs first on the new
// thread (the program names it there). A thread that cannot start is logged as a warning.
void start_monitor(OverlayDiagnostics& diagnostics,
                   std::function<void(std::string_view name)> on_thread_start = {});

// The watchdog's judgement, one sample a second; portable so that its rules are tested with a
// fake clock. The thread of start_monitor calls it.
class Watchdog {
public:
    Watchdog(Instant began, std::uint32_t process_id) : last_change_(began), pid_(process_id) {}
    void sample(const MonitorShared& shared, Instant now);

private:
    Instant last_change_;
    std::uint64_t last_progress_ = 0;
    bool loop_stalled_ = false;
    bool hook_stalled_ = false;
    std::uint32_t pid_;
};

// Marks a running mouse-hook callback; its end (also by unwinding) records the callback.
class HookCallbackGuard {
public:
    HookCallbackGuard(MonitorShared& shared, bool is_move, Instant now = Clock::now());
    ~HookCallbackGuard();
    HookCallbackGuard(const HookCallbackGuard&) = delete;
    HookCallbackGuard& operator=(const HookCallbackGuard&) = delete;

    // Ends the callback at `now` (tests); the destructor then does nothing.
    void finish(Instant now);

private:
    MonitorShared* shared_;
    std::uint64_t stamp_;
    bool is_move_;
};

inline HookCallbackGuard hook_callback_started(MonitorShared& shared, bool is_move) {
    return HookCallbackGuard(shared, is_move);
}

// First in every tick: the longest gap between two tick starts, stage Tick, progress + 1.
void tick_started(OverlayDiagnostics& diagnostics, Instant now);
void set_stage(OverlayDiagnostics& diagnostics, OverlayStage stage);

// After every draw of the layered surface; `failure_code` is absent for a draw that succeeded
// (0 for a failure without a code).
void record_draw(OverlayDiagnostics& diagnostics, std::optional<std::int32_t> failure_code,
                 Clock::duration took, double opacity);

// What the tick counts directly.
void record_pointer_read(OverlayDiagnostics& diagnostics, std::optional<Point> reading,
                         std::int32_t failure_code = 0);
void record_window_move(OverlayDiagnostics& diagnostics, Point target,
                        std::optional<std::int32_t> failure_code);
void record_topmost_failure(OverlayDiagnostics& diagnostics, std::int32_t code);

// "[cursor] Layered frame sample". `mouse_event` is the button state's name; `sample` the debug
// form of the surface's frame sample.
void log_frame_sample(OverlayDiagnostics& diagnostics, const WindowProbe& window,
                      std::string_view skin_normal_path, std::string_view mouse_event,
                      bool click_effect, bool returned_from_native, std::string_view sample);

// The status check at the end of every overlay-mode tick; writes "[cursor] Overlay diagnostics"
// when it falls due and something is worth saying. True when a record was written.
bool log_overlay_status(OverlayDiagnostics& diagnostics, const WindowProbe& window,
                        const OverlayStatus& status, Instant now = Clock::now());

// opacity × 100 rounded half away from zero, clamped to 0..255.
std::uint8_t opacity_to_percent(double opacity);

}  // namespace system_cursor::diagnostics
