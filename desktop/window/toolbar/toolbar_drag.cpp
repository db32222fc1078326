/*
 * Keeps a record of which touch drag is open and turns the page's drag commands into window moves.
 * A command is put to the record, which decides under its own lock whether the id still counts,
 * before the controller sets the shared flags, turns click-through off or moves the window. Ids
 * have to rise from one drag to the next, because a stop bars its own id and each lower one for
 * good. When a drag ends, the flags are cleared first, then the window is clamped and the ball
 * anchor refreshed.
 */
#include "desktop/window/toolbar/toolbar_drag.h"

#include <algorithm>

#include "desktop/window/toolbar/toolbar.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

constexpr char kNoHandle[] = "the toolbar window has no native handle";

}  // namespace

// Id 0 can never open, because the highest stopped id begins at 0; that keeps 0 free to mean no
// open drag. A start replaces a drag that is still open, even one with a higher id.
bool TouchDrag::start(std::uint64_t drag_id) {
    std::lock_guard lock(mutex_);
    // A start that arrives after its own stop (or a later drag's) is ignored.
    if (drag_id <= s_.highest_stopped_drag_id) return false;
    s_.active_drag_id = drag_id;
    s_.last_sequence = 0;
    return true;
}

bool TouchDrag::accept_position(std::uint64_t drag_id, std::uint64_t sequence) {
    std::lock_guard lock(mutex_);
    if (drag_id <= s_.highest_stopped_drag_id || drag_id != s_.active_drag_id) return false;
    // Positions are not ordered by their sequence: an older one still moves the window.
    s_.last_sequence = std::max(s_.last_sequence, sequence);
    return true;
}

bool TouchDrag::stop(std::uint64_t drag_id) {
    std::lock_guard lock(mutex_);
    // Raised even when this id is not open, so a stop that overtakes its start still blocks it:
    // after stop(7), start(5) is refused.
    s_.highest_stopped_drag_id = std::max(s_.highest_stopped_drag_id, drag_id);
    if (s_.active_drag_id != drag_id) return false;
    s_.active_drag_id = 0;
    s_.last_sequence = 0;
    return true;
}

void TouchDrag::close_open() {
    std::lock_guard lock(mutex_);
    s_.active_drag_id = 0;
    s_.last_sequence = 0;
}

TouchDrag::Snapshot TouchDrag::snapshot() const {
    std::lock_guard lock(mutex_);
    return s_;
}

// ---- the commands

void Controller::set_toolbar_dragging(bool dragging) {
    state().dragging.set(dragging);
    if (dragging) return;
    state().touch_drag_active.store(false);
    state().touch_drag.close_open();
    auto window = env_.find_window();
    if (!window) return;
    // Clamp before anchoring, so that the anchor is taken from the place where the window ends up.
    keep_toolbar_on_screen(*window);
    update_ball_anchor(*window);
    run_click_through(*window);
}

base::Status Controller::start_toolbar_touch_drag(std::uint32_t, std::uint64_t drag_id) {
    auto window = env_.find_window();
    if (!window) return {};
    // Checked before the record is touched, so a failed start leaves an open drag as it was.
    if (!window->has_native_handle()) return base::fail(kNoHandle);
    // A refused start is no error for the page: it gets success, and no flag changes.
    if (!state().touch_drag.start(drag_id)) return {};
    state().touch_drag_active.store(true);
    state().dragging.set(true);
    state().note_touch_interaction();
    clear_click_through();
    return {};
}

base::Result<bool> Controller::set_toolbar_drag_position(std::int32_t x, std::int32_t y, std::uint64_t drag_id,
                                                         std::uint64_t sequence, double) {
    // Asked before the window is looked up, so the sequence is recorded even when there is no
    // window.
    if (!state().touch_drag.accept_position(drag_id, sequence)) return false;
    auto window = env_.find_window();
    if (!window) return false;
    if (!window->has_native_handle()) return base::fail(kNoHandle);
    state().touch_drag_active.store(true);
    state().dragging.set(true);
    state().note_touch_interaction();
    clear_click_through();
    // No move guard: the window's Moved handler takes these moves as the user's.
    const auto moved = window->move_window({x, y});
    // A failure without an error code counts as a completed move; a nonzero code leads to the
    // second way of placing the window.
    if (moved.ok || moved.last_error == 0) return true;
    if (auto placed = window->set_physical_position({x, y}); !placed) return base::fail(placed.error());
    return true;
}

void Controller::stop_toolbar_touch_drag(std::uint64_t drag_id) {
    // A stop for another id leaves the open drag's flags and the window's place alone, and only
    // click-through is worked out again.
    const bool cleared = state().touch_drag.stop(drag_id);
    if (cleared) {
        state().touch_drag_active.store(false);
        state().dragging.set(false);
    }
    auto window = env_.find_window();
    if (!window) return;
    if (cleared) {
        keep_toolbar_on_screen(*window);
        update_ball_anchor(*window);
    }
    clear_click_through();
    run_click_through(*window);
}

void Controller::notify_toolbar_touch_interaction() {
    state().note_touch_interaction();
    if (env_.find_window()) clear_click_through();
}

}  // namespace tamberlo_desktop_lib::window::toolbar
