#include "mouse_hook.h"

namespace tamberlo_cursor {
namespace {

// With mouse_state held.
void three_tap_step(const HookCells& cells, Instant now) {
    auto count = cells.three_tap_count->lock();
    // Overlay mode only. Never the lock: the tick may hold it.
    if (cells.native_cursor_mode->peek() != std::optional<bool>(false)) return;
    if (!cells.three_tap->get()) return;
    auto last_tap = cells.last_tap->lock();
    if (*count == 0) *last_tap = now;
    if (now - *last_tap >= kThreeTapInterval) {
        // Too slow: the series ends and this press does not start a new one.
        *count = 0;
        return;
    }
    *last_tap = now;
    if (++*count >= kThreeTapSeries) {
        *count = 0;
        toggle_visible(*cells.visible);
    }
}

}  // namespace

bool toggle_visible(Cell<bool>& visible) {
    auto value = visible.lock();
    *value = !*value;
    return *value;
}

void on_mouse_event(const HookCells& cells, const MouseEvent& event, Instant now) {
    std::optional<system_cursor::diagnostics::HookCallbackGuard> watch;
    if (cells.diagnostics) watch.emplace(*cells.diagnostics, event.kind == MouseEvent::Kind::Move);
    if (event.kind == MouseEvent::Kind::Move) {
        // Before the system has applied it: the tick may read the pointer where it was (tick_model.h,
        // PointerChoice).
        if (cells.hooked_pointer) cells.hooked_pointer->moved(event.x, event.y);
        return;
    }
    if (event.kind == MouseEvent::Kind::Wheel) return;
    auto state = cells.mouse_state->lock();
    switch (event.kind) {
        case MouseEvent::Kind::Press:
            if (event.button == MouseButton::Left) {
                *state = MouseState::LeftPress;
                three_tap_step(cells, now);
            } else if (event.button == MouseButton::Right) {
                *state = MouseState::RightPress;
            }
            break;
        case MouseEvent::Kind::Release: *state = MouseState::Release; break;
        case MouseEvent::Kind::Move:
        case MouseEvent::Kind::Wheel: break;
    }
}

}  // namespace tamberlo_cursor
