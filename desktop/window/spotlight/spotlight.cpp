/*
 * Decides when the one spotlight window opens, draws, closes and hands back focus, leaving the
 * platform work to Effects and the waker. A toggle claims the slot in State, store_opened swaps
 * the claim for the window's handle, and clear_if_holds empties it at the end; all of these hold
 * window_mutex. Closing is asked for through an atomic flag that WindowLogic::tick consumes, after
 * which the shrink animation runs until tick reports finish_close. The wheel code changes the live
 * cells that read_params hands to the next frame. The try-out functions forward to replaceable
 * global hooks.
 */
#include "desktop/window/spotlight/spotlight.h"

#include <algorithm>

#include "base/log.h"
#include "desktop/window/common/tool_window.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::spotlight {

// ---- the slot

namespace {
// Under window_mutex.
void wake_locked(State& state) {
    auto* waker = state.waker.load();
    // A claim is not a window, so there is nothing to wake yet. The waker runs with window_mutex
    // held and must not take it again, directly or through a slot function.
    if (waker && state.window && *state.window != kOpening) waker(*state.window);
}
}  // namespace

void wake(State& state) {
    std::lock_guard lock(state.window_mutex);
    wake_locked(state);
}

Toggle claim_or_request_close(State& state) {
    std::lock_guard lock(state.window_mutex);
    // A claim counts as occupied too: a second toggle during an opening leaves its request in the
    // flag, and the new window can act on it at its first tick.
    if (state.window) {
        state.close_requested->store(true);
        wake_locked(state);
        return Toggle::closing;
    }
    state.window = kOpening;
    // A request left over from an earlier window would otherwise close the new one on its first
    // tick.
    state.close_requested->store(false);
    return Toggle::opening;
}

bool store_opened(State& state, Handle handle) {
    std::lock_guard lock(state.window_mutex);
    // An empty slot fails this test as well as another window's handle. A close requested during
    // the opening does not: the claim is still there, so the handle is stored and the request
    // stays pending.
    if (state.window != kOpening) return false;
    state.window = handle;
    return true;
}

void release_claim(State& state) {
    std::lock_guard lock(state.window_mutex);
    if (state.window == kOpening) state.window.reset();
}

bool clear_if_holds(State& state, Handle handle) {
    std::lock_guard lock(state.window_mutex);
    // Comparing handles keeps the late end of an old window from emptying a slot that a newer one
    // has taken.
    if (state.window != handle) return false;
    state.window.reset();
    return true;
}

base::Result<bool> close_spotlight_if_open(State& state) {
    std::lock_guard lock(state.window_mutex);
    if (!state.window) return false;
    // Both flags are set before the wake, so the tick it causes already sees them.
    state.return_focus_to_settings.store(true);
    state.close_requested->store(true);
    wake_locked(state);
    return true;
}

// ---- animation

std::uint64_t whole_ms(Clock::duration d) {
    // A negative duration cast to unsigned would become a huge number and end the animation at
    // once. Fractions are cut off: 16.9 ms counts as 16.
    if (d.count() < 0) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

float open_factor(std::uint64_t elapsed_ms) {
    const float p = std::min(1.0f, static_cast<float>(elapsed_ms) / static_cast<float>(kOpenMs));
    if (p >= 1.0f) return 1.0f;
    const float rest = 1.0f - p;
    // Halfway, at 170 of 340 ms, rest is 0.5 and the result is 1 - 0.125 = 0.875.
    return 1.0f - rest * rest * rest;
}

float close_factor(std::uint64_t elapsed_ms) {
    const float p = std::min(1.0f, static_cast<float>(elapsed_ms) / static_cast<float>(kCloseMs));
    const float rest = 1.0f - p;
    // Halfway, at 140 of 280 ms, 0.125 is left.
    return std::clamp(rest * rest * rest, 0.0f, 1.0f);
}

Params read_params(const State& state) {
    Params p;
    p.size = state.size.get();
    p.alpha = state.opacity.get() / 100.0f;
    p.shape = state.shape.get();
    return p;
}

float WindowLogic::factor(Clock::time_point now) const {
    if (closing_since_) return close_factor(whole_ms(now - *closing_since_));
    return open_factor(whole_ms(now - opened_at_));
}

Frame WindowLogic::frame_at(Clock::time_point now, Point pointer, const Params& params) {
    last_pointer_ = pointer;
    const float f = factor(now);
    // The factor scales radius and alpha together: size 300 and opacity 40% at factor 0.875 give
    // radius 262.5 and alpha 0.35. The frame is remembered here, so a repaint outside tick also
    // counts as the last one drawn.
    last_frame_ = Frame{float(pointer.x), float(pointer.y), params.size * f, params.alpha * f,
                        params.shape};
    return *last_frame_;
}

TickResult WindowLogic::tick(Clock::time_point now, std::optional<Point> pointer, bool escape_down,
                             const std::function<Params()>& params) {
    TickResult out;
    // Ticks that arrive between the destroy request and the destroy do nothing.
    if (finished_) return out;
    // Measured before this tick's request is looked at, so a close that starts below is timed from
    // this tick and first shrinks the frame on a later one.
    const std::uint64_t elapsed = whole_ms(now - (closing_since_ ? *closing_since_ : opened_at_));
    const bool animating = elapsed < (closing_since_ ? kCloseMs : kOpenMs);
    if (pointer) {
        // Copied first because frame_at overwrites last_frame_. With no readable pointer nothing
        // is drawn, but the animation clock and the close go on.
        const std::optional<Frame> before = last_frame_;
        const Frame next = frame_at(now, *pointer, params());
        // Also the frame where the animation comes to rest, and one after a setting changed.
        if (next != before) out.draw = next;
    }
    // The last closing tick can carry both a frame of factor 0 and finish_close. finished_ then
    // silences later ticks, so the end is reported once.
    if (closing_since_ && elapsed >= kCloseMs) {
        finished_ = true;
        out.finish_close = true;
        return out;
    }
    // The request is read (and cleared) on every tick, so one request is seen exactly once.
    const bool requested = close_requested_->exchange(false);
    // A second request or a held Escape during the close does not restart its clock.
    if ((escape_down || requested) && !closing_since_) closing_since_ = now;
    // Evaluated after the close may have started, so a request that arrives at rest keeps the
    // timer running for the animation.
    out.busy = animating || closing_since_.has_value() || out.draw.has_value();
    return out;
}

void WindowLogic::begin_close(Clock::time_point now) {
    if (!closing_since_) closing_since_ = now;
}

// ---- the end of a window

void finish_close(State& state, Handle window, std::uint64_t trial, Effects& effects) {
    // The slot is cleared before the destroy, so on_spotlight_destroyed finds it no longer held by
    // this window and does not handle the focus a second time.
    effects.hide(window);
    (void)clear_if_holds(state, window);
    effects.destroy(window);
    // Once the slot is clear a new try-out may open a new spotlight: only this window's own ends.
    if (trial != 0) effects.end_trial(trial);
    if (state.return_focus_to_settings.exchange(false)) effects.schedule_restore_guide_focus();
}

void on_spotlight_destroyed(State& state, Handle window, Effects& effects) {
    // The focus flag is consumed only if the slot still held this window, that is, when it went
    // away without finish_close. Otherwise the flag may belong to a newer window and is left
    // alone.
    if (clear_if_holds(state, window) && state.return_focus_to_settings.exchange(false))
        effects.schedule_restore_guide_focus();
    base::log::info(kTarget, "drop app");
}

// ---- Alt+wheel

float wheel_size(float size, std::int16_t delta) {
    // From 300, a delta of -120 gives 276 and a delta of 60, half a notch, gives 312. From 790, a
    // full notch up stops at 800.
    return std::clamp(size + (static_cast<float>(delta) / kNotch) * kNotchPixels, kMinSize,
                      kMaxSize);
}

std::optional<float> handle_wheel(State& state, shell::StoreCollection& stores, std::int16_t delta,
                                  bool alt_down) {
    if (!config::spotlight_config(stores).wheel_shortcuts) return std::nullopt;
    if (!alt_down) return std::nullopt;
    float size = 0, opacity = 0;
    {
        // Size before opacity, the one order in which two cells are ever held together.
        std::lock_guard size_lock(state.size.mutex());
        // Read and written under one lock, so a size set from another thread cannot slip in
        // between and be lost. unlocked() is needed because get() would lock the same mutex again.
        size = state.size.unlocked() = wheel_size(state.size.unlocked(), delta);
        opacity = state.opacity.get();
    }
    // Both cell locks are released by now, so the store update does not hold up readers of the
    // live values.
    config::update_spotlight_config(stores, [&](config::SpotlightConfig& c) {
        c.size = size;
        c.opacity = opacity;
    });
    return size;
}

// ---- attributes

shell::NativeWindowAttributes window_attributes(const shell::MonitorGeometry& monitor) {
    return tool_window::attributes({kLabel, kTitle, true, true}, monitor);
}

// ---- the tutorial's try-out

namespace {
std::mutex g_trial_mutex;
TrialHooks g_trial;
}  // namespace

void set_trial_hooks(TrialHooks hooks) {
    std::lock_guard lock(g_trial_mutex);
    // Replaces all three hooks at once; an empty TrialHooks switches them off.
    g_trial = std::move(hooks);
}

bool trial_tool_is(std::string_view tool) { return trial_of(tool) != 0; }

void set_trial(shell::App& app, bool collapse_toolbar) {
    std::function<void(shell::App&, bool)> hook;
    {
        std::lock_guard lock(g_trial_mutex);
        // The hook is copied under the lock and called outside it, so it may itself call these
        // functions or replace the hooks without deadlock. trial_of and end_trial do the same.
        hook = g_trial.set_trial;
    }
    if (hook) hook(app, collapse_toolbar);
}

std::uint64_t trial_of(std::string_view tool) {
    std::function<std::uint64_t(std::string_view)> hook;
    {
        std::lock_guard lock(g_trial_mutex);
        hook = g_trial.trial_of;
    }
    return hook ? hook(tool) : 0;
}

bool end_trial(shell::App& app, std::uint64_t trial, bool collapse_toolbar) {
    // 0 stands for no try-out, so the hook is never asked to end it.
    if (trial == 0) return false;
    std::function<bool(shell::App&, std::uint64_t, bool)> hook;
    {
        std::lock_guard lock(g_trial_mutex);
        hook = g_trial.end_trial;
    }
    return hook && hook(app, trial, collapse_toolbar);
}

}  // namespace tamberlo_desktop_lib::window::spotlight
