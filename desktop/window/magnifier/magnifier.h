#pragma once
// The magnifier: a frozen picture of the monitor under the pointer, shown whole with an enlarged
// part inside a lens that follows the pointer. This header holds its portable half: the managed
// State and the rules of its one window slot, the lens's zoom, wheel, double click and close
// animation, the source rectangle, and the end of a window. The window itself is
// magnifier_win.cpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "desktop/app/config.h"
#include "shell/native_window.h"

namespace shell {
class StoreCollection;
}

namespace tamberlo_desktop_lib::window::magnifier {

using config::LensShape;
using config::MagnifierConfig;
using Clock = std::chrono::steady_clock;
using Handle = std::uintptr_t;  // the window handle as a number

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::magnifier";
inline constexpr char kLabel[] = "magnifier";
inline constexpr char kTitle[] = "Tamberlo鼠标助手";
inline constexpr char kStateEvent[] = "magnifier-state-changed";
inline constexpr char kMissing[] = "the magnifier is not available yet";
inline constexpr double kNotch = 120, kZoomPerNotch = 0.1, kMinZoom = 1.0, kMaxZoom = 5.0;
inline constexpr double kSizePerNotch = 24, kMinSize = 100, kMaxSize = 800;
inline constexpr double kOpeningScale = 2.0;  // replaces a stored zoom of 1 or less
// What the window slot holds while an opening grabs the screen, before its window exists.
inline constexpr Handle kOpening = ~Handle{0};

struct State {
    std::mutex window_mutex;
    std::optional<Handle> window;
    // A second toggle while the grab runs: the opening gives up instead of showing.
    bool cancel_opening = false;  // under window_mutex
    // Frames handed to the window (the timing program and the tests).
    std::atomic<std::uint64_t> frames_drawn{0};
};

// ---- the slot

struct Toggle {
    bool open = false;              // the slot was empty and is now claimed for this opening
    std::optional<Handle> destroy;  // the open window, to destroy at once
};
// One step under the slot's lock, so two togglers never both open: claims the empty slot, or
// hands back the open window to destroy, or cancels an opening still grabbing.
Toggle claim_or_close(State& state);
// The opening made its window: the claim becomes the handle. False when the claim was cancelled
// or is gone (the window is then not ours to keep, and the slot is left as it is).
bool store_opened(State& state, Handle handle);
// Still claimed and not cancelled (asked between the grab and the window).
bool claim_alive(State& state);
// A failed or cancelled opening gives its claim back; another window's handle stays.
void release_claim(State& state);
// Clears the slot only when it holds this handle; true when it did.
bool clear_if_holds(State& state, Handle handle);

// ---- the record at opening

// A stored zoom of 1 or less (or none that is a number) opens at 2. True when it was replaced.
bool fix_scale(MagnifierConfig& config);
// The record as an opening uses it: a replaced zoom is written back, as the one changed field.
MagnifierConfig config_for_opening(shell::StoreCollection& stores);

// ---- the lens

struct Point {
    double x = 0, y = 0;
};
// Left, top, right, bottom in the frozen picture's pixels.
struct SourceRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
// The part of the picture shown in the whole window at zoom z, so that the point under the
// pointer stays in place and everything around it is enlarged z times.
SourceRect source_rect(double zoom, Point pointer, std::uint32_t width, std::uint32_t height);

// The double-click rectangle and time; each dimension under 3 counts as 2.
struct DoubleClick {
    std::uint32_t time_ms = 500;
    std::int32_t width = 4, height = 4;
};

struct Tick {
    bool draw = false;    // a frame is due (call drawn() when it reached the window)
    bool finish = false;  // the close animation ended: hide and destroy the window
    // The next tick has work (a frame due, a zoom running in or out). False at rest, where the
    // timer stops until a move, the wheel, a click or a key wakes it.
    bool busy = false;
};

enum class Wheel { ignored, zoomed, resized };

// The per-window state of one open magnifier. Main thread.
class Lens {
public:
    // config: as read at opening, with the zoom fixed. pointer: client pixels.
    Lens(const MagnifierConfig& config, Point pointer);

    void mouse_move(Point pointer);
    // Starts the close animation.
    void close();
    void close_by_escape();
    // A left-button release at client (x, y); true when it completed a double click.
    bool left_up(Clock::time_point now, std::int32_t x, std::int32_t y, DoubleClick metrics);
    // One wheel message: with Alt the lens size, otherwise the zoom at once. The caller stores
    // the size after `resized`; `wheel_shortcuts` is the record's as read now.
    Wheel wheel(std::int16_t delta, bool alt_down, bool wheel_shortcuts);
    Tick tick(bool escape_down);
    void drawn() { dirty_ = false; }

    SourceRect source(std::uint32_t width, std::uint32_t height) const;
    const MagnifierConfig& config() const { return config_; }
    Point pointer() const { return pointer_; }
    double zoom() const { return zoom_; }
    double zoom_target() const { return zoom_target_; }
    bool dirty() const { return dirty_; }
    bool closing() const { return closing_; }
    bool closed_by_escape() const { return closed_by_escape_; }
    bool finished() const { return finished_; }

private:
    struct Click {
        Clock::time_point at;
        std::int32_t x = 0, y = 0;
    };
    MagnifierConfig config_;
    Point pointer_;
    std::optional<Click> last_click_;
    double zoom_ = 1.0, zoom_target_ = 1.0, zoom_step_ = 0.0;
    bool dirty_ = true, closing_ = false, closed_by_escape_ = false, finished_ = false;
};

// One wheel message with the record read afresh: an Alt resize writes only the new size into the
// stored record (under its lock), so what pages set meanwhile stays.
Wheel handle_wheel(Lens& lens, shell::StoreCollection& stores, std::int16_t delta, bool alt_down);

// ---- the end of a window, and the close from outside

class Effects {
public:
    virtual ~Effects() = default;
    // Ends the try-out of that id if it still runs (spotlight::end_trial); true when it did.
    virtual bool end_trial(std::uint64_t trial) = 0;
    // Ink lives in a slide show's or the whiteboard's own pages, which a clear would wipe.
    virtual bool ink_belongs_elsewhere() = 0;
    virtual void request_canvas_clear() = 0;
    virtual void emit_state(bool open) = 0;
    // Asks the shell to destroy the window (later, on the main thread).
    virtual base::Status destroy(Handle window) = 0;
};

// The canvas is cleared after a view tool only where its ink is the desktop canvas's.
void clear_desktop_ink(Effects& effects);

struct Ending {
    std::uint64_t trial = 0;  // the tutorial's magnifier try-out it was opened for, 0 for none
    bool closed_by_escape = false;
    bool show_mouse_skin = false;
};
// The window is gone (WM_NCDESTROY): frees the slot when it is still ours, ends the try-out it was
// opened for if that still runs (never one started after it) or clears the desktop ink after an
// Escape, and tells the pages.
void on_magnifier_destroyed(State& state, Handle window, const Ending& ending, Effects& effects);
// true when a magnifier was open (its destroy asked for, the desktop ink cleared) or still
// opening (cancelled); false when none was; the destroy request's error otherwise.
base::Result<bool> close_magnifier_if_open(State& state, Effects& effects);

// ---- the window's attributes

shell::NativeWindowAttributes window_attributes(const shell::MonitorGeometry& monitor);

}  // namespace tamberlo_desktop_lib::window::magnifier
