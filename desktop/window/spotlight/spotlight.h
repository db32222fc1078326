#pragma once
// The spotlight: a click-through veil over the monitor under the pointer with a clear hole that
// follows the pointer. This header holds its portable half: the managed State, the slot rules of
// the toggle and the close, the animation and the tick's decisions, and the Alt+wheel resize.
// The window itself is spotlight_win.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "desktop/app/config.h"
#include "shell/native_window.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::spotlight {

using config::LensShape;
using Clock = std::chrono::steady_clock;
using Handle = std::uintptr_t;  // the window handle as a number

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::spotlight";
inline constexpr char kPoisoned[] = "poisoned lock: another task failed inside";
inline constexpr char kLabel[] = "spotlight";
inline constexpr char kTitle[] = "Tamberlo鼠标助手";
inline constexpr std::uint64_t kOpenMs = 340, kCloseMs = 280, kTimerMs = 16;
inline constexpr float kNotch = 120, kNotchPixels = 24, kMinSize = 100, kMaxSize = 800;
// What the window slot holds between the claim of an opening and the window's creation.
inline constexpr Handle kOpening = ~Handle{0};

template <class T>
class Cell {
public:
    explicit Cell(T value) : value_(value) {}
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    std::mutex& mutex() const { return mutex_; }
    T& unlocked() { return value_; }

private:
    mutable std::mutex mutex_;
    T value_;
};

struct State {
    Cell<float> size{0.0f};
    Cell<float> opacity{0.0f};  // percent
    Cell<LensShape> shape{LensShape::Circle};
    std::shared_ptr<std::atomic<bool>> close_requested = std::make_shared<std::atomic<bool>>(false);
    std::mutex window_mutex;
    std::optional<Handle> window;
    std::atomic<bool> return_focus_to_settings{false};
    // Frames handed to the window, for the timing program and the tests.
    std::atomic<std::uint64_t> frames_drawn{0};
    // Tells the open window to look again, from any thread: its timer stops at rest. Set by the
    // window code before the first window opens.
    std::atomic<void (*)(Handle)> waker{nullptr};
};

// Asks the open window (not an opening's claim) to tick again: a close request or a setting
// changed while its timer was stopped.
void wake(State& state);

// ---- the slot

enum class Toggle { opening, closing };
// Claims the empty slot for a new window (and clears an old close request), or asks the open or
// opening spotlight to close. One step under the slot's lock, so two togglers never both open.
Toggle claim_or_request_close(State& state);
// The opening made its window: the claim becomes the handle. False when the slot no longer holds
// the claim (the window is then not ours to keep).
bool store_opened(State& state, Handle handle);
// A failed opening gives its claim back; another window's handle stays.
void release_claim(State& state);
// Clears the slot when it holds this handle; true when it did.
bool clear_if_holds(State& state, Handle handle);
// True when a spotlight was open or opening and has been asked to close (focus goes back to the
// settings window once it has gone); false when none was.
base::Result<bool> close_spotlight_if_open(State& state);

// ---- animation

// Whole milliseconds of a duration, as the tick counts them.
std::uint64_t whole_ms(Clock::duration d);
// Fast start, slow end: 1 - (1 - p)^3 over 340 ms, then 1.
float open_factor(std::uint64_t elapsed_ms);
// Slow start, fast end: (1 - p)^3 over 280 ms, then 0.
float close_factor(std::uint64_t elapsed_ms);

struct Params {
    float size = 0;
    float alpha = 0;  // opacity / 100
    LensShape shape = LensShape::Circle;
    friend bool operator==(const Params&, const Params&) = default;
};
// Size, opacity / 100 and shape, each under its own lock, one after another.
Params read_params(const State& state);

struct Point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Frame {
    float cx = 0, cy = 0, radius = 0, alpha = 0;
    LensShape shape = LensShape::Circle;
    friend bool operator==(const Frame&, const Frame&) = default;
};

// What platform work a tick asks for.
struct TickResult {
    std::optional<Frame> draw;
    bool finish_close = false;  // hide, clear the slot, destroy, end a try-out, give focus back
    // The next tick has work: it grows, shrinks or just drew. False at rest, where the timer
    // stops until input or a request wakes it.
    bool busy = false;
};

// The per-window decisions of one spotlight window: animation phase, pointer, close. Main thread.
class WindowLogic {
public:
    WindowLogic(Clock::time_point opened_at, std::shared_ptr<std::atomic<bool>> close_requested)
        : opened_at_(opened_at), close_requested_(std::move(close_requested)) {}

    // One timer tick: a frame only when it differs from the last one drawn (the pointer moved, the
    // animation runs, a setting changed). pointer: client coordinates, none when unreadable.
    TickResult tick(Clock::time_point now, std::optional<Point> pointer, bool escape_down,
                    const std::function<Params()>& params);
    // The frame of the current phase at the pointer (the repaint after a wheel step).
    Frame frame_at(Clock::time_point now, Point pointer, const Params& params);
    // Starts the close at once (a device that cannot draw any more).
    void begin_close(Clock::time_point now);
    // The window's pixels are unknown (a frame failed): the next tick draws again.
    void redraw() { last_frame_.reset(); }

    bool closing() const { return closing_since_.has_value(); }
    bool finished() const { return finished_; }
    Point last_pointer() const { return last_pointer_; }

private:
    float factor(Clock::time_point now) const;

    Clock::time_point opened_at_;
    std::optional<Clock::time_point> closing_since_;
    std::shared_ptr<std::atomic<bool>> close_requested_;
    Point last_pointer_{};
    std::optional<Frame> last_frame_;
    bool finished_ = false;
};

// ---- the platform around a window's end

class Effects {
public:
    virtual ~Effects() = default;
    virtual void hide(Handle window) = 0;
    virtual void destroy(Handle window) = 0;  // always later, on the main thread
    virtual void schedule_restore_guide_focus() = 0;
    // Ends the try-out of that id if it still runs (spotlight::end_trial).
    virtual void end_trial(std::uint64_t trial) = 0;
};

// The close animation ended: hide, clear the slot if it is ours, ask for the destroy, end the
// try-out the window was opened for (`trial`, 0 for none) if it still runs, and give the focus
// back when it was asked for.
void finish_close(State& state, Handle window, std::uint64_t trial, Effects& effects);
// The window is gone (WM_NCDESTROY): when the slot still held it, do the close's bookkeeping.
void on_spotlight_destroyed(State& state, Handle window, Effects& effects);

// ---- Alt+wheel

// The size after a wheel delta: one notch (120) is 24 pixels, kept between 100 and 800.
float wheel_size(float size, std::int16_t delta);
// With wheel shortcuts on and Alt held: resizes the live size and writes size and opacity into
// the stored record. The new size, or none when nothing changed.
std::optional<float> handle_wheel(State& state, shell::StoreCollection& stores, std::int16_t delta,
                                  bool alt_down);

// ---- the window's attributes

shell::NativeWindowAttributes window_attributes(const shell::MonitorGeometry& monitor);

// ---- the tutorial's try-out record, until the tutorial lands: no try-out runs

struct TrialHooks {
    // Ends any running try-out (collapse the toolbar when the flag says so).
    std::function<void(shell::App&, bool collapse_toolbar)> set_trial;
    // The id of the running try-out of `tool`, 0 for none: a tool window keeps the one it was
    // opened for, and its end ends that try-out only, never one started after it.
    std::function<std::uint64_t(std::string_view tool)> trial_of;
    // Ends the try-out of that id if it still runs; true when it did.
    std::function<bool(shell::App&, std::uint64_t trial, bool collapse_toolbar)> end_trial;
};
void set_trial_hooks(TrialHooks hooks);
// Whether a try-out of `tool` runs: trial_of(tool) != 0.
bool trial_tool_is(std::string_view tool);
void set_trial(shell::App& app, bool collapse_toolbar);
std::uint64_t trial_of(std::string_view tool);
bool end_trial(shell::App& app, std::uint64_t trial, bool collapse_toolbar);

}  // namespace tamberlo_desktop_lib::window::spotlight
