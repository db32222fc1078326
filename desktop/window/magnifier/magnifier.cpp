/*
 * Keeps at most one magnifier window and drives its zoom. The slot in State, guarded by
 * window_mutex, goes from empty to kOpening to a real handle, and a second toggle or a close
 * request cancels an opening midway. Input handlers change a Lens, whose tick moves the zoom one
 * step and says whether to draw, go on or finish. After the window is destroyed,
 * on_magnifier_destroyed empties the slot and settles trial, ink and state.
 */
#include "desktop/window/magnifier/magnifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "desktop/window/common/tool_window.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::magnifier {

// ---- the slot

Toggle claim_or_close(State& state) {
    // Three outcomes: an empty slot is claimed and the caller must open the window; a claim still
    // opening is only flagged as cancelled; a finished window's handle is returned for the caller
    // to close. The slot itself is not emptied here.
    std::lock_guard lock(state.window_mutex);
    if (!state.window) {
        state.window = kOpening;
        state.cancel_opening = false;
        return {true, std::nullopt};
    }
    if (*state.window == kOpening) {
        state.cancel_opening = true;
        return {};
    }
    return {false, *state.window};
}

// Fails if the claim is gone or was cancelled meanwhile; the handle is then not recorded, and a
// cancelled claim stays in the slot until release_claim.
bool store_opened(State& state, Handle handle) {
    std::lock_guard lock(state.window_mutex);
    if (state.window != kOpening || state.cancel_opening) return false;
    state.window = handle;
    return true;
}

bool claim_alive(State& state) {
    std::lock_guard lock(state.window_mutex);
    return state.window == kOpening && !state.cancel_opening;
}

// Drops only an unfinished claim: a handle already stored stays.
void release_claim(State& state) {
    std::lock_guard lock(state.window_mutex);
    if (state.window == kOpening) state.window.reset();
    state.cancel_opening = false;
}

bool clear_if_holds(State& state, Handle handle) {
    std::lock_guard lock(state.window_mutex);
    if (state.window != handle) return false;
    state.window.reset();
    return true;
}

// ---- the record

bool fix_scale(MagnifierConfig& config) {
    // NaN, infinity and anything up to 1 are replaced. A scale of 1 would make the lens's zoom
    // step zero.
    if (std::isfinite(config.scale) && config.scale > 1.0) return false;
    config.scale = kOpeningScale;
    return true;
}

MagnifierConfig config_for_opening(shell::StoreCollection& stores) {
    MagnifierConfig record = config::magnifier_config(stores);
    if (fix_scale(record))
        config::update_magnifier_config(stores,
                                        [](MagnifierConfig& c) { c.scale = kOpeningScale; });
    base::log::info(kTarget, "magnifier config " + config::to_text(record));
    return record;
}

// ---- the lens

SourceRect source_rect(double z, Point p, std::uint32_t width, std::uint32_t height) {
    // Keeps the pointer at the same relative spot in the magnified picture. With z = 2, pointer
    // (100, 50) and size 200 by 100, the source runs from (50, 25) to (150, 75), and the pointer
    // is halfway across both.
    const double left = (z - 1.0) * p.x / z, top = (z - 1.0) * p.y / z;
    return SourceRect{float(left), float(top), float(left + double(width) / z),
                      float(top + double(height) / z)};
}

Lens::Lens(const MagnifierConfig& config, Point pointer)
    : config_(config),
      pointer_(pointer),
      zoom_target_(config.scale),
      zoom_step_((config.scale - 1.0) / 10.0) {}

void Lens::mouse_move(Point pointer) {
    pointer_ = pointer;
    dirty_ = true;
}

void Lens::close() {
    closing_ = true;
}

void Lens::close_by_escape() {
    closing_ = true;
    closed_by_escape_ = true;
}

bool Lens::left_up(Clock::time_point now, std::int32_t x, std::int32_t y, DoubleClick m) {
    // The metrics span the area around the first click, so half counts on each side; tiny values
    // become 2, allowing one pixel. A click too late or too far off becomes the first of a new
    // pair. The 64-bit differences cannot overflow.
    const std::int32_t w = m.width < 3 ? 2 : m.width, h = m.height < 3 ? 2 : m.height;
    if (last_click_) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_click_->at);
        if (since.count() >= 0 && since.count() <= std::int64_t(m.time_ms) &&
            std::abs(std::int64_t(x) - last_click_->x) <= w / 2 &&
            std::abs(std::int64_t(y) - last_click_->y) <= h / 2) {
            last_click_.reset();
            closing_ = true;
            return true;
        }
    }
    last_click_ = Click{now, x, y};
    return false;
}

Wheel Lens::wheel(std::int16_t delta, bool alt_down, bool wheel_shortcuts) {
    if (!wheel_shortcuts) return Wheel::ignored;
    const double n = double(delta) / kNotch;
    dirty_ = true;
    if (alt_down) {
        config_.size = std::clamp(config_.size + n * kSizePerNotch, kMinSize, kMaxSize);
        return Wheel::resized;
    }
    const double z = std::clamp(zoom_ + n * kZoomPerNotch, kMinZoom, kMaxZoom);
    // The target moves too, so tick does not animate back to the old zoom. The step is recomputed
    // so that closing takes about ten ticks from here: a zoom of 3 gives 0.2.
    zoom_ = zoom_target_ = z;
    zoom_step_ = (z - 1.0) / 10.0;
    return Wheel::zoomed;
}

Tick Lens::tick(bool escape_down) {
    Tick out;
    // Ticks between the destroy request and the destroy do nothing.
    if (finished_) return out;
    if (escape_down) close_by_escape();
    if (closing_) {
        // A step of nothing would never reach 1: such a zoom ends at once.
        if (zoom_ > kMinZoom && zoom_step_ > 0) {
            zoom_ = std::clamp(zoom_ - zoom_step_, kMinZoom, kMaxZoom);
            dirty_ = true;
        } else {
            // finished_ makes later ticks return at once, so finish is reported only once.
            closing_ = false;
            finished_ = true;
            out.finish = true;
            return out;
        }
    } else if (zoom_target_ > zoom_) {
        zoom_ = std::clamp(zoom_ + zoom_step_, kMinZoom, zoom_target_);
        dirty_ = true;
    } else {
        zoom_target_ = zoom_;
    }
    out.draw = dirty_;
    out.busy = dirty_ || closing_ || zoom_target_ > zoom_;
    return out;
}

SourceRect Lens::source(std::uint32_t width, std::uint32_t height) const {
    return source_rect(zoom_, pointer_, width, height);
}

Wheel handle_wheel(Lens& lens, shell::StoreCollection& stores, std::int16_t delta, bool alt_down) {
    const Wheel what =
        lens.wheel(delta, alt_down, config::magnifier_config(stores).wheel_shortcuts);
    // Only the size is saved; a zoom changed by the wheel lasts as long as this lens.
    if (what == Wheel::resized) {
        const double size = lens.config().size;
        config::update_magnifier_config(stores, [size](MagnifierConfig& c) { c.size = size; });
    }
    return what;
}

// ---- the end of a window

void clear_desktop_ink(Effects& effects) {
    if (effects.ink_belongs_elsewhere()) return;
    effects.request_canvas_clear();
}

void on_magnifier_destroyed(State& state, Handle window, const Ending& ending, Effects& effects) {
    // Another magnifier may hold the slot by now: only our own handle goes.
    (void)clear_if_holds(state, window);
    // Once the slot is clear a new try-out may open a new magnifier: only this window's own ends.
    const bool ended_trial = ending.trial != 0 && effects.end_trial(ending.trial);
    // Ink is cleared here only after Escape, and not when that closing ended a trial.
    if (!ended_trial && ending.closed_by_escape) clear_desktop_ink(effects);
    if (!ending.show_mouse_skin) effects.emit_state(false);
    base::log::info(kTarget, "drop app");
}

base::Result<bool> close_magnifier_if_open(State& state, Effects& effects) {
    std::optional<Handle> window;
    {
        // The handle is copied out so that destroy runs without the lock, which
        // on_magnifier_destroyed also takes. An unfinished opening is merely flagged and counts as
        // closed; its opener learns of it through claim_alive or store_opened.
        std::lock_guard lock(state.window_mutex);
        if (state.window == kOpening) {
            state.cancel_opening = true;
            return true;
        }
        window = state.window;
    }
    if (!window) return false;
    if (auto asked = effects.destroy(*window); !asked) return base::fail(asked.error());
    clear_desktop_ink(effects);
    return true;
}

// ---- attributes

shell::NativeWindowAttributes window_attributes(const shell::MonitorGeometry& monitor) {
    return tool_window::attributes({kLabel, kTitle, true, true}, monitor);
}

}  // namespace tamberlo_desktop_lib::window::magnifier
