/*
 * Answers the countdown commands through the countdown window functions and passes the remaining
 * overlay commands to the port it wraps. Two macros write out the plain forwarders, which differ
 * in what happens without an inner port: commands with a result fail with kOverlayMissing, those
 * without one leave a warning in the log. use_countdown_side puts the wrapper around the port
 * registered at that moment.
 */
#include "desktop/window/countdown_port.h"

#include "base/log.h"
#include "desktop/window/countdown.h"

namespace tamberlo_desktop_lib::window::countdown {
namespace {

using namespace command;

// Used where the command's return type has no room for an error, so the log is the only trace of
// the dropped call.
void missing(const char* operation) {
    base::log::warn(kTarget, std::string("not available yet: overlay ") + operation);
}

// Forwarders to the inner port: a failure text where the command answers, a log line where it
// answers nothing.
#define COUNTDOWN_FORWARD(Ret, name, params, args)                 \
    Ret name params override {                                     \
        if (inner_) return inner_->name args;                      \
        return base::fail(kOverlayMissing);                        \
    }
// params and args bring their own parentheses, so commas inside them do not split the macro
// arguments. #name turns the command into text: set_spotlight_size without an inner port logs "not
// available yet: overlay set_spotlight_size".
#define COUNTDOWN_FORWARD_VOID(name, params, args)                 \
    void name params override {                                    \
        if (inner_) return inner_->name args;                      \
        missing(#name);                                            \
    }

// Derives directly from OverlayPort, so each command to be passed on needs its own forwarder here.
class CountdownOverlayPort final : public OverlayPort {
public:
    // inner may be null; the forwarders test it on each call.
    explicit CountdownOverlayPort(std::shared_ptr<OverlayPort> inner) : inner_(std::move(inner)) {}

    // Toggles, so a request while the window is open closes it.
    Status open_countdown_window(App& app) override {
        toggle_countdown(app);
        return {};
    }
    Status focus_countdown_window(App& app) override {
        focus_countdown(app);
        return {};
    }
    Status enter_countdown_floating_mode(App& app) override {
        show_floating(app);
        return {};
    }
    // The floating window is dealt with first, then the countdown window is brought to the front.
    Status exit_countdown_floating_mode(App& app) override {
        close_floating(app);
        focus_countdown(app);
        return {};
    }
    Status show_countdown_floating_window(App& app) override {
        open_floating(app);
        return {};
    }
    // Unlike leaving floating mode, this does not touch the countdown window.
    Status hide_countdown_floating_window(App& app) override {
        close_floating(app);
        return {};
    }

    // The return type is a macro argument without parentheses, so a type with a comma outside
    // parentheses, such as a map, would need an alias first.
    COUNTDOWN_FORWARD(Result<std::filesystem::path>, screenshot_directory, (App & app), (app))
    std::optional<ScreenZoomCanvasState> screenzoom_canvas_state(App& app) override {
        // Written by hand because neither macro fits: the command returns a value but cannot carry
        // an error, so a missing inner port gives nullopt and a log line.
        if (inner_) return inner_->screenzoom_canvas_state(app);
        missing("screenzoom_canvas_state");
        return std::nullopt;
    }
    COUNTDOWN_FORWARD_VOID(screenzoom_canvas_wheel, (App & app, std::uint64_t id, std::int32_t steps), (app, id, steps))
    COUNTDOWN_FORWARD_VOID(screenzoom_open_prepared, (const Caller& caller, std::uint64_t id, bool empty),
                           (caller, id, empty))
    COUNTDOWN_FORWARD_VOID(desktop_brush_cursor_ready, (const Caller& caller, const std::string& id, bool visible),
                           (caller, id, visible))
    COUNTDOWN_FORWARD(Result<bool>, close_spotlight_if_open, (App & app), (app))
    COUNTDOWN_FORWARD_VOID(set_spotlight_size, (float v), (v))
    COUNTDOWN_FORWARD_VOID(set_spotlight_opacity, (float v), (v))
    COUNTDOWN_FORWARD_VOID(set_spotlight_shape, (LensShape v), (v))
    COUNTDOWN_FORWARD_VOID(set_spotlight_middle_button_enabled, (bool v), (v))
    COUNTDOWN_FORWARD(Status, open_spotlight_window, (App & app, std::optional<bool> back), (app, back))
    COUNTDOWN_FORWARD(Status, open_magnifier_window, (App & app), (app))
    COUNTDOWN_FORWARD(Status, close_magnifier_window, (App & app), (app))
    COUNTDOWN_FORWARD(Result<bool>, dismiss_zoom_on_escape, (App & app), (app))
    COUNTDOWN_FORWARD(Status, screenzoom_close, (App & app, std::optional<bool> clear), (app, clear))
    COUNTDOWN_FORWARD(Status, screenzoom_canvas_ready, (App & app, std::uint64_t id, std::uint64_t rev, bool active),
                      (app, id, rev, active))
    COUNTDOWN_FORWARD(Status, screenshot_save, (App & app), (app))
    COUNTDOWN_FORWARD(Result<std::optional<std::string>>, screenshot_choose_directory,
                      (App & app, const Caller& caller), (app, caller))
    COUNTDOWN_FORWARD(Status, sample_brush_resources, (const std::string& session), (session))
    COUNTDOWN_FORWARD(Status, set_canvas_visible,
                      (App & app, bool visible, const std::optional<std::string>& trace,
                       std::optional<CanvasVisibilitySource> source),
                      (app, visible, trace, source))
    COUNTDOWN_FORWARD(Status, set_canvas_ignore_cursor_events, (App & app, bool ignore), (app, ignore))
    COUNTDOWN_FORWARD(Status, open_whiteboard_window, (App & app), (app))
    COUNTDOWN_FORWARD(Status, close_whiteboard_window, (App & app), (app))
    COUNTDOWN_FORWARD(Status, set_whiteboard_fullscreen, (App & app, bool on), (app, on))
    COUNTDOWN_FORWARD(Status, set_whiteboard_aspect_lock, (App & app, bool on), (app, on))
    COUNTDOWN_FORWARD(Status, whiteboard_snap_to_aspect_16_9, (App & app), (app))
    COUNTDOWN_FORWARD(Status, open_quick_draw_window, (App & app), (app))

private:
    // Shared ownership keeps the earlier port alive after the wrapper has taken its place in the
    // app.
    std::shared_ptr<OverlayPort> inner_;
};

#undef COUNTDOWN_FORWARD
#undef COUNTDOWN_FORWARD_VOID

}  // namespace

std::shared_ptr<OverlayPort> countdown_overlay_port(std::shared_ptr<OverlayPort> inner) {
    return std::make_shared<CountdownOverlayPort>(std::move(inner));
}

// The current port is read before set replaces it. Each call adds another wrapper, so one call per
// app is enough.
void use_countdown_side(shell::App& app) { ports(app).set(countdown_overlay_port(ports(app).overlay())); }

}  // namespace tamberlo_desktop_lib::window::countdown
