/*
 * Carries the monitor's requests to the app's windows, event loop, hotkeys and controls. Canvas,
 * slide capture and tool switching go through a replaceable set of seams kept in the app's state;
 * until set_monitor_seams supplies a part, a default that only warns or fails takes its place. The
 * seams are fetched anew for each request, so a replacement counts from the next one. Hiding a
 * window and restoring the canvas are posted to the loop, while the other requests are made
 * directly on the calling thread.
 */
#include "desktop/powerpoint/monitor_platform.h"

#include <mutex>

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/hotkey/registration.h"
#include "desktop/powerpoint/controls.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Each operation says once that it is missing: the poll calls them every turn.
class MissingCanvasOverShow final : public CanvasOverShow {
public:
    void hide_window(shell::App&) override { say(hide_, "powerpoint::hide_window"); }
    void enter_canvas_fullscreen(shell::App&, WindowId, const ContentRect&, bool) override {
        say(enter_, "powerpoint::enter_canvas_fullscreen");
    }
    void restore_canvas_window(shell::App&) override {
        say(restore_, "powerpoint::restore_canvas_window");
    }

private:
    // Each operation passes its own flag, so three hide_window calls and one restore_canvas_window
    // call log two warnings in all.
    static void say(std::once_flag& once, const char* what) {
        std::call_once(once, [what] {
            base::log::warn(kTarget, std::string(what) + ": " + kCanvasOverShowMissing);
        });
    }
    std::once_flag hide_, enter_, restore_;
};

// Logs nothing: the caller learns from the failed status, on every call, that there is no capture.
class MissingTurnCapture final : public TurnCapture {
public:
    base::Status turn_capture(shell::App&, BoundShow&, const std::string&, std::int32_t,
                              std::uint64_t, const std::string&) override {
        return base::fail(kSlideCaptureMissing);
    }
};

MonitorSeams missing_monitor_seams() {
    // Static, because monitor_seams comes here on each request while no state is registered. A new
    // canvas object each time would bring fresh once flags, and the warning would repeat at every
    // poll.
    static const auto canvas = std::make_shared<MissingCanvasOverShow>();
    static const auto capture = std::make_shared<MissingTurnCapture>();
    MonitorSeams seams;
    seams.canvas = canvas;
    seams.capture = capture;
    // Unlike the canvas operations, this warns on every call, since the tool name can differ each
    // time.
    seams.switch_tool = [](shell::App&, const std::string& name) {
        base::log::warn(kTarget, "window::toolbar::switch_tool " + name + ": no toolbar window");
    };
    return seams;
}

// Starts with the defaults, so a part that was never set can still be called without a null check.
struct SeamsState {
    mutable std::mutex mutex;
    MonitorSeams seams = missing_monitor_seams();
};

}  // namespace

MonitorSeams monitor_seams(shell::App& app) {
    auto* state = app.try_state<SeamsState>();
    if (!state) return missing_monitor_seams();
    // The lock covers only the copy. The caller then works on its own copy without the mutex, and
    // the shared pointers keep its canvas and capture alive even if set_monitor_seams replaces
    // them meanwhile.
    std::lock_guard lock(state->mutex);
    return state->seams;
}

void set_monitor_seams(shell::App& app, const MonitorSeams& seams) {
    auto* state = app.try_state<SeamsState>();
    if (!state) state = &app.manage<SeamsState>();
    std::lock_guard lock(state->mutex);
    // An empty member means "keep the present one": seams holding only a capture replace the
    // capture and leave canvas and switch_tool alone. A part can thus be replaced but not removed.
    if (seams.canvas) state->seams.canvas = seams.canvas;
    if (seams.capture) state->seams.capture = seams.capture;
    if (seams.switch_tool) state->seams.switch_tool = seams.switch_tool;
}

// The steady clock never runs backwards, so intervals measured with it survive a change of the
// system time.
Instant AppMonitorPlatform::now() { return std::chrono::steady_clock::now(); }

bool AppMonitorPlatform::window_exists(std::string_view label) {
    return app_.window(std::string(label)) != nullptr;
}

std::optional<WindowId> AppMonitorPlatform::window_handle(std::string_view label) {
    auto window = shell::webview::find_window(app_, std::string(label));
    // An unknown label and a window without a native handle give the same empty result.
    if (!window) return std::nullopt;
    auto handle = window->native_handle();
    if (!handle) return std::nullopt;
    return static_cast<WindowId>(*handle);
}

void AppMonitorPlatform::hide(std::string_view label) {
    // A missing window, a refused post and a failed hide all pass silently; the caller cannot tell
    // from this call whether or when the window was hidden.
    auto window = app_.window(std::string(label));
    // Posted, not called: the shell's hide waits for the main thread, the monitor never does.
    if (window) (void)app_.loop().post([window] { (void)window->hide(); });
}

base::Status AppMonitorPlatform::emit_to(std::string_view label, std::string_view event,
                                         const std::string& payload) {
    // Turns a standard exception into a failed status, so that it does not unwind through the
    // monitor's turn.
    try {
        app_.emit_to(std::string(label), std::string(event), payload);
    } catch (const std::exception& e) {
        return base::fail(e.what());
    }
    return {};
}

void AppMonitorPlatform::prepare_canvas_input(bool ignore) {
    command::prepare_canvas_input(app_, ignore);
}

void AppMonitorPlatform::set_canvas_hotkeys(bool enabled) {
    // The flag changes before the hotkeys are switched, so code reached from that call already
    // reads the new value. Without a hotkey runtime only the switch is made.
    if (auto* rt = hotkey::runtime(app_)) rt->state.canvas_hotkeys_active.exchange(enabled);
    hotkey::set_canvas_hotkeys_enabled(app_, enabled);
}

void AppMonitorPlatform::switch_tool(const std::string& name) {
    monitor_seams(app_).switch_tool(app_, name);
}

void AppMonitorPlatform::hide_canvas() { monitor_seams(app_).canvas->hide_window(app_); }

void AppMonitorPlatform::enter_canvas_fullscreen(WindowId show_window, const ContentRect& fallback,
                                                 bool take_over) {
    monitor_seams(app_).canvas->enter_canvas_fullscreen(app_, show_window, fallback, take_over);
}

base::Status AppMonitorPlatform::post_restore_canvas() {
    // Picked when the request is made and held by the posted task: if the seams change before the
    // loop gets to it, the earlier canvas still does the restoring and stays alive until then.
    auto canvas = monitor_seams(app_).canvas;
    auto& app = app_;
    // Success means only that the task was queued, not that the canvas is back.
    if (!app_.loop().post([&app, canvas] { canvas->restore_canvas_window(app); }))
        return base::fail("the main loop has ended");
    return {};
}

base::Status AppMonitorPlatform::open_controls(ControlsIdle& idle) {
    return powerpoint::open_controls(app_, idle);
}

void AppMonitorPlatform::cancel_controls_idle_timer(ControlsIdle& idle) {
    powerpoint::cancel_controls_idle_timer(idle);
}

void AppMonitorPlatform::release_idle_controls(ControlsIdle& idle) {
    powerpoint::release_idle_controls(idle, app_);
}

void AppMonitorPlatform::apply_controls_layout(std::string_view label, WindowId show_window,
                                               const ContentRect& fallback,
                                               const std::optional<ControlsLayout>& layout,
                                               const std::shared_ptr<PlacementSlot>& slot) {
    // ScreenRect is filled by position with four edges, not with a width and height: left 100 and
    // right 900 describe a rectangle 800 wide.
    powerpoint::apply_controls_layout(
        app_, label, static_cast<std::uintptr_t>(show_window),
        ScreenRect{fallback.left, fallback.top, fallback.right, fallback.bottom}, layout, slot);
}

base::Status AppMonitorPlatform::turn_capture(BoundShow& show, const std::string& session_id,
                                              std::int32_t slide_id, std::uint64_t page_epoch,
                                              const std::string& document_id) {
    // The capture's status is returned as it is, and it runs before this call returns, so show
    // need only stay valid that long for the call itself.
    return monitor_seams(app_).capture->turn_capture(app_, show, session_id, slide_id, page_epoch,
                                                     document_id);
}

}  // namespace tamberlo_desktop_lib::powerpoint
