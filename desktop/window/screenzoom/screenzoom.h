#pragma once
// The full-screen zoom, its portable half: the session record shared by every zoom step, the start
// and the activity test, the settings read from screenzoom.json, the opening handshake with the
// canvas page, the close with the canvas restore and its acknowledgement wait, and the per-window
// decisions of the preview (animation, wheel, Escape and right click, pointer, acknowledgements)
// with the maths of the frozen frame and of the realtime transform. The preview window itself is
// screenzoom_win.cpp; everything it reaches outside this file goes through Env.
//
// Lock order: pending_open may be held while session or canvas_link is taken, never the other way
// round; canvas_link before restore_waiters; session and canvas_link never together; every other
// mutex alone. No lock is held across an emission, a window call, a snapshot or a wait.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/command/records.h"
#include "shell/channel.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::screenzoom {

using Clock = std::chrono::steady_clock;
using Handle = std::uintptr_t;  // the preview window's handle as a number

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::screenzoom";
inline constexpr char kLabel[] = "screenzoom";
inline constexpr char kStoreFile[] = "screenzoom.json";
inline constexpr char kCanvasLabel[] = "canvas";
inline constexpr char kOpenRequestedEvent[] = "screenzoom-open-requested";
inline constexpr char kCanvasChangedEvent[] = "screenzoom-canvas-changed";

inline constexpr char kMonitorUnavailable[] = "SCREENZOOM_MONITOR_UNAVAILABLE";
inline constexpr char kWindowUnavailable[] = "SCREENZOOM_WINDOW_UNAVAILABLE";
inline constexpr char kMagInitFailed[] = "SCREENZOOM_MAG_INIT_FAILED";
inline constexpr char kTimerFailed[] = "SCREENZOOM_TIMER_FAILED";
inline constexpr char kRestoreTimeout[] = "SCREENZOOM_RESTORE_TIMEOUT";

inline constexpr std::uint32_t kSubclassId = 0x6D6F6F7A;  // "zoom"
inline constexpr std::uint32_t kCanvasAckMessage = 0x8000 + 0x431;
inline constexpr std::uint32_t kCanvasWheelMessage = 0x8000 + 0x432;
inline constexpr double kMinZoom = 1.0, kMaxZoom = 5.0, kDefaultScale = 2.0;
inline constexpr std::chrono::milliseconds kOpenWait{20000};
inline constexpr std::chrono::milliseconds kRestoreWaitClear{20000};
inline constexpr std::chrono::milliseconds kRestoreWait{2000};
inline constexpr std::chrono::milliseconds kPrewarmThrottle{50};

enum class ScreenZoomMode { Normal, Realtime };
// "Normal" or "Realtime", as the log lines show it.
std::string_view mode_name(ScreenZoomMode mode);

struct Settings {
    ScreenZoomMode mode = ScreenZoomMode::Normal;
    double scale = kDefaultScale;  // always within 1..5
    bool smooth = true;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// A stored zoom level as the zoom uses it: kept within 1..5; a value that is not finite gives 2.
double clamp_scale(double scale);
// screenzoom.json as the preview reads it: a missing store, key or value of another type gives the
// default of that key.
Settings read_settings(shell::StoreCollection* stores);

// ---- the session record

// The request the handshake waits on: the page's answer arrives through `reply`.
struct PendingOpen {
    std::uint64_t request_id = 0;
    shell::Sender<bool> reply;
};

struct RestoreWaiter {
    std::uint64_t session_id = 0;
    std::uint64_t waiter_id = 0;
    shell::Sender<bool> signal;
};

// What the zoom reaches outside this file. The program's is Win32 and the shell
// (screenzoom_win.cpp); the tests use a fake. Any thread unless marked.
class Env {
public:
    virtual ~Env() = default;
    // Hands the preview setup of the session on: in normal mode the monitor is grabbed on the
    // blocking pool first, then the setup runs on the main thread. An error: nothing was scheduled.
    virtual base::Status schedule_setup(std::uint64_t session_id) = 0;
    virtual base::Status emit_to_canvas(const std::string& event,
                                        const std::string& payload_json) = 0;
    virtual void hide_window(Handle window) = 0;
    // Always carried out later, on the main thread.
    virtual base::Status destroy_window(Handle window) = 0;
    // Posts a message to the preview window; false when it could not be posted.
    virtual bool post_to_preview(Handle window, std::uint32_t message, std::uint64_t wparam,
                                 std::int64_t lparam) = 0;
    virtual void request_canvas_clear(bool exit_brush) = 0;
    virtual bool is_canvas_visible() = 0;
    virtual bool trial_uses_canvas_tool() = 0;
    virtual command::PowerPointState status_snapshot() = 0;
    // The canvas is bound to exactly the snapshot's show, slide and page epoch.
    virtual bool is_current_page(const command::PowerPointState& snapshot) = 0;
    virtual void spawn_blocking(std::function<void()> fn) = 0;
    // One receive with a time-out: the clock of every wait of the zoom.
    virtual std::expected<bool, shell::RecvTimeoutError> receive(
        shell::Receiver<bool>& from, std::chrono::milliseconds timeout) {
        return from.recv_timeout(timeout);
    }
    // True when a magnifier was open and its end was asked for.
    virtual base::Result<bool> close_magnifier_if_open() = 0;
};

// The managed state of the zoom, for the whole run.
struct State {
    explicit State(std::shared_ptr<Env> environment) : env(std::move(environment)) {}

    std::mutex session_mutex;
    std::optional<std::pair<Handle, std::uint64_t>> session;
    std::mutex restore_waiters_mutex;
    std::vector<RestoreWaiter> restore_waiters;
    // Also the start lock.
    std::mutex pending_open_mutex;
    std::optional<PendingOpen> pending_open;
    std::mutex preview_window_mutex;
    std::optional<Handle> preview_window;
    std::mutex canvas_link_mutex;
    std::optional<command::ScreenZoomCanvasState> canvas_link;
    std::atomic<std::uint64_t> pending_session{0};
    std::atomic<bool> frozen_setup{false};
    std::atomic<bool> closing{false};

    // One State per run, so these count over the whole run; each starts at 1.
    std::atomic<std::uint64_t> next_session_id{1};
    std::atomic<std::uint64_t> next_restore_waiter_id{1};
    std::atomic<std::uint64_t> next_open_request_id{1};

    const std::shared_ptr<Env> env;
};

// A new session id when the zoom is idle; none (silently) while a session, a pending session or a
// canvas link exists.
std::optional<std::uint64_t> begin_session(State& state);
void schedule_preview(State& state, std::uint64_t session_id);
void start_from_tutorial(State& state);
bool is_active(State& state);

// The preview setup's bookkeeping, main thread.
// Step 17: the preview window and its session are live.
void preview_installed(State& state, Handle window, std::uint64_t session_id);
// The release: clears preview_window, then session.
void preview_released(State& state);
// The end of every setup: no frozen setup, no pending session.
void setup_finished(State& state);

// ---- the opening handshake

// The checks, the decision and the request; the wait for the page's answer and what follows run
// on the blocking pool, so the caller (a worker) never waits.
void open_prepared_session(State& state, std::uint64_t session_id);
// The page's answer: counted only from the canvas window and for the pending request's id.
void open_prepared(State& state, const std::string& caller_label, std::uint64_t request_id,
                   bool empty);
// The "screenzoom-open-requested" payload.
std::string open_request_json(std::uint64_t request_id, const command::PowerPointState* page);

// ---- closing and the restore

void close_screen_zoom(State& state, bool clear_ink);
void emit_canvas_restore(State& state, bool clear_ink);
// Closes and, when a canvas link exists, waits for the page's restore acknowledgement: 20 s with
// clear ink, 2 s without. May wait: blocking pool only.
base::Status close_and_restore(State& state, bool clear_ink);
base::Status spawn_close(State& state);
// True when a zoom was closed and restored, else the magnifier's answer.
base::Result<bool> dismiss_zoom_on_escape(State& state);
// The canvas page applied a "screenzoom-canvas-changed" state: an inactive acknowledgement
// removes the link and wakes the restore waiters of its session; an active one reaches the preview.
void canvas_ready(State& state, std::uint64_t session_id, std::uint64_t revision, bool active);
// screenzoom_canvas_state: the link as it stands.
std::optional<command::ScreenZoomCanvasState> canvas_state(State& state);
// screenzoom_canvas_wheel: wheel steps over the canvas reach the preview of the link's session,
// at most 40 either way.
void canvas_wheel(State& state, std::uint64_t session_id, std::int32_t steps);
// The "screenzoom-canvas-changed" payload, keys in the page's order.
std::string canvas_state_json(const command::ScreenZoomCanvasState& state);

// ---- the preview's decisions and maths

struct PointF {
    double x = 0, y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct SourceRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const SourceRectF&, const SourceRectF&) = default;
};

// The part of the frozen picture drawn over the whole client area: the point under the pointer
// keeps its place while everything around it grows.
SourceRectF frozen_source(double zoom, PointF pointer, std::int32_t client_width,
                          std::int32_t client_height);

struct Transform {
    float scale = 1;
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Transform&, const Transform&) = default;
};

// The full-screen transform that centres the magnified view on the pointer (client pixels of the
// monitor) and stops it at the monitor's edges. The view is at least 1 pixel wide and high.
Transform realtime_transform(double zoom, std::int32_t monitor_left, std::int32_t monitor_top,
                             std::uint32_t monitor_width, std::uint32_t monitor_height,
                             PointF pointer);

// round(v * 1000) / 1000, halves away from zero.
double round3(double v);
// The zoom after a wheel delta: 0.1 per 120, kept within 1..5, rounded to 0.001.
double wheel_zoom(double zoom, std::int32_t delta);

// What one tick asks of the window.
struct TickOutput {
    bool show = false;   // show the window first (the opening begins)
    bool opened = false; // the opening reached its zoom on this tick: a click now freezes that
    bool close = false;  // hide the window and close the zoom with close_clear_ink
    bool close_clear_ink = false;
    std::optional<SourceRectF> draw;     // normal mode: draw the frozen frame
    std::optional<Transform> transform;  // realtime mode: apply on every tick
    std::optional<double> prewarm_zoom;  // normal mode: keep the canvas ready for this zoom
    // The next tick has work: a zoom in or out runs, a frame was just drawn, the canvas is not
    // yet ready for the view shown, or the realtime view follows the pointer. False at rest,
    // where the timer stops until a move, the wheel, a click or a key wakes it.
    bool busy = false;
};

// What a key or button asks for.
struct CloseNow {
    bool clear_ink = false;
};

// The decisions of one preview window, main thread only.
class PreviewLogic {
public:
    PreviewLogic(std::uint64_t session_id, const Settings& settings, PointF pointer,
                 std::int32_t client_width, std::int32_t client_height, std::int32_t monitor_left,
                 std::int32_t monitor_top, std::uint32_t monitor_width,
                 std::uint32_t monitor_height);

    // One 16 ms step. pointer: the pointer in client pixels (realtime mode reads it every tick;
    // none when it could not be read).
    TickOutput tick(bool closing, bool escape_down, std::optional<PointF> pointer,
                    Clock::time_point now);

    // Escape pressed: closes at once while waiting for the canvas or annotating, else starts the
    // zoom-out with clear ink.
    std::optional<CloseNow> on_escape();
    // Right button released (normal mode only; the realtime window is click-through).
    std::optional<CloseNow> on_right_click();
    void on_mouse_move(PointF pointer);
    // True when the wheel changed the zoom here (false in realtime mode, while waiting for the
    // canvas and while annotating, where the canvas view takes the wheel).
    bool on_wheel(std::int32_t delta);
    // The canvas acknowledged `revision` of `session`: accepted only for this session and the
    // link's current view and revision.
    bool accept_ack(std::uint64_t wparam, std::int64_t lparam,
                    const std::optional<command::ScreenZoomCanvasState>& link);

    std::uint64_t session_id() const { return session_id_; }
    bool realtime() const { return realtime_; }
    double zoom() const { return zoom_; }
    double animation_target() const { return animation_target_; }
    double zoom_step() const { return zoom_step_; }
    bool close_requested() const { return close_requested_; }
    bool close_clear_ink() const { return close_clear_ink_; }
    bool dirty() const { return dirty_; }
    PointF pointer() const { return pointer_; }
    std::optional<std::uint64_t> acknowledged_revision() const { return acknowledged_revision_; }
    bool annotating() const { return annotating_; }
    bool waiting_for_canvas() const { return waiting_for_canvas_; }
    // The frozen frame of the current zoom and pointer.
    SourceRectF source() const;
    void mark_drawn() { dirty_ = false; }
    // Set by the annotation link.
    void set_annotating(bool on) { annotating_ = on; }
    void set_waiting_for_canvas(bool on) { waiting_for_canvas_ = on; }
    // The wheel while drawing: the canvas got the view of this zoom; the picture follows.
    void set_annotation_zoom(double zoom) {
        zoom_ = zoom;
        dirty_ = true;
    }

private:
    std::uint64_t session_id_;
    bool realtime_;
    bool smooth_;
    PointF pointer_;
    std::int32_t client_width_, client_height_;
    std::int32_t monitor_left_, monitor_top_;
    std::uint32_t monitor_width_, monitor_height_;
    double zoom_ = 1.0;
    double animation_target_;
    double zoom_step_;
    bool dirty_ = true;
    bool close_requested_ = false;
    bool close_clear_ink_ = false;
    bool annotating_ = false;
    bool waiting_for_canvas_ = false;
    std::optional<std::uint64_t> acknowledged_revision_;
    std::optional<Clock::time_point> last_prewarm_;
    // The view the canvas was last asked to get ready for: zoom and pointer.
    std::optional<std::pair<double, PointF>> prewarmed_;
};

// ---- the app's zoom

// Registers State with the environment (start-up, before the event loop).
State& register_state(shell::App& app, std::shared_ptr<Env> env);
// The registered State; a missing one is a programming error.
State& state_of(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::screenzoom
