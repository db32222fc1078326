/*
 * Counts and times what the overlay does and turns the results into log records. A tick calls
 * tick_started first, then set_stage and the record functions as it works, and log_overlay_status
 * last, which takes the counts and starts them again from zero once a check is due. The hook guard
 * publishes each callback through the atomics in MonitorShared, and the watchdog thread reads
 * those same atomics to notice a stall. All atomic access is relaxed, so each value stands alone
 * and none may be used to guard other data.
 */
#include "system_cursor/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "base/log.h"

namespace system_cursor::diagnostics {
namespace {

constexpr std::string_view kTarget = "system_cursor::diagnostics";
// Both limits are a quarter of a second, in different units. This one serves the watchdog and also
// the choice of check interval in log_overlay_status.
constexpr std::uint64_t kHookStallUs = 250'000;
constexpr std::uint64_t kTickGapProblemMs = 250;

std::uint32_t current_pid() {
#ifdef _WIN32
    return static_cast<std::uint32_t>(_getpid());
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

// Drops the fraction, so 1999 µs gives 1, and turns a negative duration into 0 instead of a huge
// unsigned number.
std::uint64_t whole_ms(Clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string b(bool v) { return v ? "true" : "false"; }

// A bool needs its own branch because std::to_string would print it as 1 or 0. A one-byte number
// still prints as digits, since it is promoted to int.
template <class T>
std::string opt(const std::optional<T>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<T, bool>)
        return "Some(" + b(*v) + ")";
    else
        return "Some(" + std::to_string(*v) + ")";
}

// Escapes quotes and backslashes, so a quote inside the text cannot be taken for its end.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void raise_to(std::uint64_t& field, std::uint64_t value) { field = std::max(field, value); }

}  // namespace

// The switch has no default, which lets a compiler warn when a new stage is not handled; the last
// return covers values outside the enum.
const char* stage_name(OverlayStage stage) {
    switch (stage) {
        case OverlayStage::Waiting: return "Waiting";
        case OverlayStage::Tick: return "Tick";
        case OverlayStage::LoadSkin: return "LoadSkin";
        case OverlayStage::Draw: return "Draw";
        case OverlayStage::ReadPosition: return "ReadPosition";
        case OverlayStage::MoveWindow: return "MoveWindow";
        case OverlayStage::SystemCursor: return "SystemCursor";
        case OverlayStage::SampleWindow: return "SampleWindow";
    }
    return "Waiting";
}

// SampleWindow serves as the highest valid value, so a stage added after it must take its place in
// this test or it will read as Waiting.
OverlayStage stage_from_byte(std::uint8_t value) {
    return value <= static_cast<std::uint8_t>(OverlayStage::SampleWindow) ? static_cast<OverlayStage>(value)
                                                                          : OverlayStage::Waiting;
}

// Negative differences are clamped before 1 is added: an instant before the start gives 1, and one
// 1500 ns after it gives 2.
std::uint64_t MonitorShared::stamp(Instant now) const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    return (us < 0 ? 0 : static_cast<std::uint64_t>(us)) + 1;
}

// The field list is written by hand, so a new member of the struct appears in the log only when it
// is added here too.
std::string debug_form(const OverlayActivity& a) {
    return "OverlayActivity { cursor_moves: " + std::to_string(a.cursor_moves) +
           ", cursor_read_failures: " + std::to_string(a.cursor_read_failures) +
           ", window_moves: " + std::to_string(a.window_moves) +
           ", window_move_failures: " + std::to_string(a.window_move_failures) +
           ", topmost_failures: " + std::to_string(a.topmost_failures) +
           ", frames_submitted: " + std::to_string(a.frames_submitted) +
           ", draw_failures: " + std::to_string(a.draw_failures) + ", max_draw_ms: " + std::to_string(a.max_draw_ms) +
           ", max_tick_gap_ms: " + std::to_string(a.max_tick_gap_ms) + ", last_win32_error: " + opt(a.last_win32_error) +
           " }";
}

std::string debug_form(const OverlayStatus& s) {
    return "OverlayStatus { skin_selected: " + b(s.skin_selected) + ", bitmap_ready: " + b(s.bitmap_ready) +
           ", manual_visible: " + b(s.manual_visible) + ", always_visible: " + b(s.always_visible) +
           ", system_cursor_requested_visible: " + b(s.system_cursor_requested_visible) +
           ", windows_cursor_showing: " + opt(s.windows_cursor_showing) + ", overlay_visible: " + b(s.overlay_visible) +
           ", size_px: (" + std::to_string(s.size_px.first) + ", " + std::to_string(s.size_px.second) + ") }";
}

OverlayDiagnostics::OverlayDiagnostics() : OverlayDiagnostics(Clock::now(), current_pid()) {}

OverlayDiagnostics::OverlayDiagnostics(Instant start, std::uint32_t process_id)
    : shared(std::make_shared<MonitorShared>(start)), pid(process_id) {}

// The thread is detached and may outlive the diagnostics object, so it gets a copy of the process
// id and only a weak reference to the shared record.
void start_monitor(OverlayDiagnostics& diagnostics, std::function<void(std::string_view)> on_thread_start) {
    std::weak_ptr<MonitorShared> weak = diagnostics.shared;
    const std::uint32_t pid = diagnostics.pid;
    try {
        std::thread([weak, pid, on_thread_start = std::move(on_thread_start)] {
            if (on_thread_start) on_thread_start("cursor-diagnostics");
            // The watchdog belongs to this thread alone, so its own fields need no locking.
            Watchdog watchdog(Clock::now(), pid);
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                // The strong reference lasts for one round and is released before the next sleep.
                // When the owner is gone the lock fails and the thread ends, about a second later
                // at most.
                auto shared = weak.lock();
                if (!shared) return;
                watchdog.sample(*shared, Clock::now());
            }
        }).detach();
    } catch (const std::system_error& e) {
        // std::thread throws when no thread can be created; the program then carries on without
        // the monitor.
        base::log::warn(kTarget, std::string("[cursor] Could not start diagnostics monitor: ") + e.what());
    }
}

// Logs changes of state rather than states: one warning when a stall is noticed and one message
// when it is over. The event loop and the hook are judged independently.
void Watchdog::sample(const MonitorShared& shared, Instant now) {
    const std::string pid = " pid=" + std::to_string(pid_);
    const std::uint64_t progress = shared.progress.load(std::memory_order_relaxed);
    // Only a difference matters, not a larger value, so a wrapped counter would still count as
    // progress.
    if (progress != last_progress_) {
        if (loop_stalled_) base::log::info(kTarget, "[cursor] Event loop resumed" + pid);
        // This is the time of the sample that saw the change, not of the tick itself, so gap_ms is
        // accurate only to about one sampling interval.
        last_change_ = now;
        last_progress_ = progress;
        loop_stalled_ = false;
    } else if (!loop_stalled_ && now - last_change_ >= std::chrono::seconds(2)) {
        // If progress last changed at the sample at 10 s, the sample at 11 s stays silent and the
        // one at 12 s warns with gap_ms=2000.
        base::log::warn(kTarget, "[cursor] Event loop has stopped making progress" + pid +
                                     " stage=" + stage_name(shared.current_stage()) +
                                     " gap_ms=" + std::to_string(whole_ms(now - last_change_)));
        loop_stalled_ = true;
    }

    const std::uint64_t started = shared.hook_started_us.load(std::memory_order_relaxed);
    if (started != 0) {
        const std::uint64_t at = shared.stamp(now);
        // A callback may begin after `now` was taken, which puts its stamp ahead; the subtraction
        // would then wrap, so it counts as 0.
        const std::uint64_t running = at > started ? at - started : 0;
        // A start stamp of 1000001 seen at 1250001 gives exactly 250000, which already warns, with
        // duration_ms=250.
        if (running >= kHookStallUs) {
            if (!hook_stalled_) {
                base::log::warn(kTarget, "[cursor] Mouse hook callback has not returned" + pid +
                                             " duration_ms=" + std::to_string(running / 1000));
                hook_stalled_ = true;
            }
        } else if (hook_stalled_) {
            // The running time of a single callback only grows, so a short one after a stall means
            // that the stalled callback ended and a newer one is running.
            base::log::info(kTarget, "[cursor] Mouse hook callback resumed" + pid);
            hook_stalled_ = false;
        }
    } else if (hook_stalled_) {
        base::log::info(kTarget, "[cursor] Mouse hook callback resumed" + pid);
        hook_stalled_ = false;
    }
}

// Keeps a pointer to the shared record, which must outlive the guard. There is a single start
// field, so a second guard alive at the same time would overwrite the first one's stamp.
HookCallbackGuard::HookCallbackGuard(MonitorShared& shared, bool is_move, Instant now)
    : shared_(&shared), stamp_(shared.stamp(now)), is_move_(is_move) {
    shared.hook_started_us.store(stamp_, std::memory_order_relaxed);
}

HookCallbackGuard::~HookCallbackGuard() {
    if (shared_) finish(Clock::now());
}

void HookCallbackGuard::finish(Instant now) {
    if (!shared_) return;
    const std::uint64_t at = shared_->stamp(now);
    // Both stamps carry the extra 1, so it cancels out in the difference.
    const std::uint64_t duration = at > stamp_ ? at - stamp_ : 0;
    std::uint64_t seen = shared_->max_hook_us.load(std::memory_order_relaxed);
    // Raises the maximum without a lock. A failed exchange reloads `seen`, and the loop ends once
    // the value is stored or a larger one is found. A plain store could undo a reset by
    // log_overlay_status or a larger value from elsewhere.
    while (duration > seen && !shared_->max_hook_us.compare_exchange_weak(seen, duration, std::memory_order_relaxed)) {
    }
    if (is_move_) shared_->hook_moves.fetch_add(1, std::memory_order_relaxed);
    shared_->hook_callbacks.fetch_add(1, std::memory_order_relaxed);
    // Zero tells the watchdog that no callback is running.
    shared_->hook_started_us.store(0, std::memory_order_relaxed);
    // Marks the guard as finished, so the destructor does not record the same callback twice.
    shared_ = nullptr;
}

void tick_started(OverlayDiagnostics& d, Instant now) {
    // The first tick has no predecessor and therefore records no gap.
    const auto previous = std::exchange(d.last_tick, now);
    if (previous) raise_to(d.activity.max_tick_gap_ms, whole_ms(now - *previous));
    d.shared->stage.store(static_cast<std::uint8_t>(OverlayStage::Tick), std::memory_order_relaxed);
    d.shared->progress.fetch_add(1, std::memory_order_relaxed);
}

void set_stage(OverlayDiagnostics& d, OverlayStage stage) {
    d.shared->stage.store(static_cast<std::uint8_t>(stage), std::memory_order_relaxed);
}

std::uint8_t opacity_to_percent(double opacity) {
    // 0.125 becomes 12.5 and then 13. The two range tests must come before the cast, because
    // converting NaN or an out-of-range double to an integer is undefined.
    const double percent = std::round(opacity * 100.0);  // halves away from zero
    if (!(percent > 0.0)) return 0;                      // NaN and negatives
    if (percent >= 255.0) return 255;
    return static_cast<std::uint8_t>(percent);
}

// Opacity and duration are recorded for failed draws as well.
void record_draw(OverlayDiagnostics& d, std::optional<std::int32_t> failure_code, Clock::duration took,
                 double opacity) {
    d.opacity_percent = opacity_to_percent(opacity);
    raise_to(d.activity.max_draw_ms, whole_ms(took));
    if (failure_code) {
        ++d.activity.draw_failures;
        // Later successes do not clear this code; it stays until the next due status check and
        // shortens the wait for that check.
        d.activity.last_win32_error = *failure_code;
    } else {
        ++d.activity.frames_submitted;
    }
}

// A failed read leaves the last position alone, so movement across it is still noticed: (5, 5), a
// failure, then (6, 5) counts one failure and one move. The first reading ever only sets the
// position.
void record_pointer_read(OverlayDiagnostics& d, std::optional<Point> reading, std::int32_t failure_code) {
    if (!reading) {
        ++d.activity.cursor_read_failures;
        d.activity.last_win32_error = failure_code;
        return;
    }
    if (d.last_pointer && *d.last_pointer != *reading) ++d.activity.cursor_moves;
    d.last_pointer = *reading;
}

void record_window_move(OverlayDiagnostics& d, Point target, std::optional<std::int32_t> failure_code) {
    // Stored even when the move failed, so the status check can show how far the window is from
    // where it should be.
    d.expected_window_position = target;
    if (failure_code) {
        ++d.activity.window_move_failures;
        d.activity.last_win32_error = *failure_code;
    } else {
        ++d.activity.window_moves;
    }
}

void record_topmost_failure(OverlayDiagnostics& d, std::int32_t code) {
    ++d.activity.topmost_failures;
    d.activity.last_win32_error = code;
}

void log_frame_sample(OverlayDiagnostics& d, const WindowProbe& window, std::string_view skin_normal_path,
                      std::string_view mouse_event, bool click_effect, bool returned_from_native,
                      std::string_view sample) {
    // Set before the window is queried, so that a stall inside those calls is reported under this
    // stage. The previous stage is not restored.
    set_stage(d, OverlayStage::SampleWindow);
    std::string skin = "None";
    if (!skin_normal_path.empty()) {
        // The last component of either separator style; the path comes from the main program.
        const auto cut = skin_normal_path.find_last_of("/\\");
        const auto name = cut == std::string_view::npos ? skin_normal_path : skin_normal_path.substr(cut + 1);
        // A path that ends in a separator has an empty last component and is logged as None.
        if (!name.empty()) skin = "Some(" + quoted(name) + ")";
    }
    std::string rect = "None", size = "None";
    if (const auto r = window.rect()) {
        rect = "Some((" + std::to_string(r->left) + ", " + std::to_string(r->top) + ", " + std::to_string(r->right) +
               ", " + std::to_string(r->bottom) + "))";
        // Widened first, because the difference of two 32-bit coordinates may not fit in 32 bits.
        size = "Some((" + std::to_string(static_cast<std::int64_t>(r->right) - r->left) + ", " +
               std::to_string(static_cast<std::int64_t>(r->bottom) - r->top) + "))";
    }
    base::log::info(kTarget, "[cursor] Layered frame sample pid=" + std::to_string(d.pid) + " skin=" + skin +
                                 " mouse_event=" + std::string(mouse_event) + " click_effect=" + b(click_effect) +
                                 " returned_from_native=" + b(returned_from_native) +
                                 " opacity_percent=" + opt(d.opacity_percent) + " sample=" + std::string(sample) +
                                 " window_rect_px=" + rect + " window_size_px=" + size +
                                 " window_dpi=" + std::to_string(window.dpi()) +
                                 " hwnd_visible=" + b(window.is_visible()));
}

// Passes two gates: enough time since the last check, then something worth writing. Counts are
// taken and reset at the first gate, so those of a check that writes nothing are dropped. A false
// result therefore does not tell whether the counts were reset.
bool log_overlay_status(OverlayDiagnostics& d, const WindowProbe& window, const OverlayStatus& status, Instant now) {
    MonitorShared& shared = *d.shared;
    // Judged on the counts gathered since the last due check, so it has to be read before they are
    // reset below.
    const bool problems = d.activity.last_win32_error.has_value() || d.activity.max_tick_gap_ms >= kTickGapProblemMs ||
                          shared.max_hook_us.load(std::memory_order_relaxed) >= kHookStallUs;
    const auto interval = problems ? std::chrono::seconds(5) : std::chrono::seconds(30);
    // Rounds down to whole seconds, so 4.9 s is still too early for the 5-second interval.
    // Returning here leaves the counts to build up; the very first call always goes on.
    if (d.last_check && std::chrono::duration_cast<std::chrono::seconds>(now - *d.last_check) < interval) return false;

    // Reading and clearing in one step keeps a callback that ends at this moment from being lost
    // between the two.
    const std::uint64_t hook_callbacks = shared.hook_callbacks.exchange(0, std::memory_order_relaxed);
    const std::uint64_t hook_moves = shared.hook_moves.exchange(0, std::memory_order_relaxed);
    const std::uint64_t max_hook_us = shared.max_hook_us.exchange(0, std::memory_order_relaxed);
    set_stage(d, OverlayStage::SampleWindow);

    const bool hwnd_visible = window.is_visible();
    std::optional<std::uint32_t> offset;
    // Compared only while the window is visible and a target has been recorded; otherwise the
    // offset is logged as None.
    if (hwnd_visible && d.expected_window_position) {
        if (const auto r = window.rect()) {
            const auto dx = std::llabs(static_cast<long long>(r->left) - d.expected_window_position->x);
            const auto dy = std::llabs(static_cast<long long>(r->top) - d.expected_window_position->y);
            // The larger of the two axis distances: expected (100, 50) and found (103, 48) gives
            // 3. The difference of two 32-bit values is at most UINT32_MAX, so the result fits.
            offset = static_cast<std::uint32_t>(std::min<long long>(std::max(dx, dy), UINT32_MAX));
        }
    }
    const bool offset_problem = offset && *offset != 0;

    std::optional<std::uint64_t> interval_ms;
    // Must be taken before last_check is overwritten, or it would always be 0.
    if (d.last_check) interval_ms = whole_ms(now - *d.last_check);
    d.last_check = now;

    // Also clears the last error code and the longest tick gap, so after a clean interval the next
    // check waits 30 seconds again.
    const OverlayActivity activity = std::exchange(d.activity, OverlayActivity{});
    const bool changed = !d.last_status || !(*d.last_status == status);

    // True when there is something to report: hook callbacks, pointer moves, drawn frames, or a
    // window whose visibility or position differs from what is expected.
    const auto quiet_rule = [&] {
        return hook_callbacks != 0 || activity.cursor_moves != 0 || activity.frames_submitted != 0 ||
               status.overlay_visible != hwnd_visible || offset_problem;
    };
    // A visible overlay with nothing to report is still logged at the first check 120 seconds or
    // more after the last record; a hidden one can stay silent indefinitely.
    bool write;
    if (!d.last_status)
        write = true;
    else if (status.overlay_visible)
        write = !d.last_log || problems || changed || now - *d.last_log >= std::chrono::seconds(120) || quiet_rule();
    else
        write = problems || changed || quiet_rule();
    if (!write) return false;

    base::log::info(kTarget, "[cursor] Overlay diagnostics pid=" + std::to_string(d.pid) +
                                 " interval_ms=" + opt(interval_ms) + " status=" + debug_form(status) +
                                 " activity=" + debug_form(activity) + " hwnd_visible=" + b(hwnd_visible) +
                                 " window_offset_px=" + opt(offset) + " opacity_percent=" + opt(d.opacity_percent) +
                                 " hook_callbacks=" + std::to_string(hook_callbacks) +
                                 " hook_moves=" + std::to_string(hook_moves) +
                                 " max_hook_us=" + std::to_string(max_hook_us));
    // These two move only with a written record. Since any change of status forces a write,
    // last_status still equals the status of the latest due check.
    d.last_status = status;
    d.last_log = now;
    return true;
}

}  // namespace system_cursor::diagnostics
