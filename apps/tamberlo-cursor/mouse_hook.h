#pragma once
// What the mouse hook does with each event: the button state for the click effect and the
// three-tap toggle. Runs inside the system's mouse hook chain, so it only takes a few short locks:
// no I/O, no logging, no allocation.

#include <chrono>
#include <cstdint>
#include <memory>

#include "cells.h"
#include "system_cursor/diagnostics.h"

namespace tamberlo_cursor {

enum class MouseButton : std::uint8_t { Left, Middle, Right };

struct MouseEvent {
    enum class Kind : std::uint8_t { Move, Press, Release, Wheel };
    Kind kind = Kind::Move;
    MouseButton button = MouseButton::Left;  // for Press and Release
    std::int32_t x = 0, y = 0;               // for Move
};

inline constexpr auto kThreeTapInterval = std::chrono::milliseconds(250);
inline constexpr std::uint8_t kThreeTapSeries = 3;

// The cells the callback holds.
struct HookCells {
    std::shared_ptr<system_cursor::diagnostics::MonitorShared> diagnostics;
    SharedCell<MouseState> mouse_state;
    SharedCell<std::uint8_t> three_tap_count;
    std::shared_ptr<ModeCell> native_cursor_mode;  // read with peek(), never locked
    SharedCell<bool> three_tap;
    SharedCell<Instant> last_tap;
    SharedCell<bool> visible;
    std::shared_ptr<HookedPointer> hooked_pointer;  // may be null: moves are then not kept
};

// The callback; `now` is the instant of the event.
void on_mouse_event(const HookCells& cells, const MouseEvent& event, Instant now = Clock::now());

// Flips `visible` and returns its new value; leaves dirty alone.
bool toggle_visible(Cell<bool>& visible);

}  // namespace tamberlo_cursor
