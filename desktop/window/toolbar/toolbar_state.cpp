/*
 * Implements the time-limited touch and move marks on the State's own clock, and two ways to hold
 * back a show during a capture: SharedCaptureHide through the program-wide capture functions,
 * CaptureHideCount through its own counter and flag.
 */
#include "desktop/window/toolbar/toolbar_state.h"

#include "desktop/window/toolbar/toolbar_capture.h"

#include <algorithm>

namespace tamberlo_desktop_lib::window::toolbar {

// The width is forced into range: 20 becomes 80 and 1000 becomes 908.
void State::set_metrics(std::int32_t width, bool frame, bool opacity_panel) {
    double_line_width.store(std::clamp(width, 80, 908));
    frame_visible.store(frame);
    opacity_panel_visible.store(opacity_panel);
}

void State::arm_move_guard(std::chrono::milliseconds duration) { move_guard_until_.set(now() + duration); }

bool State::is_move_guard_active() {
    const auto until = move_guard_until_.get();
    if (until && now() < *until) return true;
    if (until) move_guard_until_.set(std::nullopt);
    return false;
}

void State::note_touch_interaction() { touch_suppress_until.set(now() + std::chrono::milliseconds(1200)); }

bool SharedCaptureHide::hold_show() {
    if (!capture_hiding()) return false;
    mark_hidden_by_capture();
    return true;
}

bool SharedCaptureHide::active() const {
    return capture_hiding();
}

void SharedCaptureHide::hidden() {
    cancel_show_after_capture();
}

bool CaptureHideCount::hold_show() {
    if (count_.load() == 0) return false;
    pending_show_.store(true);
    // A capture that ended between the two reads would have missed the mark: look again.
    if (count_.load() == 0) return !pending_show_.exchange(false);
    return true;
}

bool CaptureHideCount::lower() {
    std::uint64_t current = count_.load();
    // Never below zero, whatever a capture path does twice.
    while (current > 0 && !count_.compare_exchange_weak(current, current - 1)) {
    }
    // With two captures, the first call goes from 2 to 1 and answers false; the second reaches 0
    // and takes the mark. The exchange lets either this method or hold_show claim it, not both.
    if (current != 1) return false;
    return pending_show_.exchange(false);
}

}  // namespace tamberlo_desktop_lib::window::toolbar
