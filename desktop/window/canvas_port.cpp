/*
 * Puts the canvas's page commands in front of the overlay port an app already has. Brush
 * readiness, brush resource sampling, canvas visibility and cursor pass-through are answered here;
 * the other calls go unchanged to the wrapped port. When there is none, calls that return a Status
 * or Result fail with kOverlayMissing, and the rest log a warning and do nothing more.
 * use_canvas_port reads the current port at the moment it runs, so a port that should receive the
 * forwarded calls has to be in place by then.
 */
#include "desktop/window/canvas_port.h"

#include "base/log.h"
#include "desktop/brush_diagnostics.h"
#include "desktop/command/canvas_input.h"
#include "desktop/window/canvas.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

using namespace command;

// For the calls whose return type cannot carry an error; the log line is then the one sign that
// the call went nowhere.
void missing(const char* operation) {
    base::log::warn(kTarget, std::string("not available yet: overlay ") + operation);
}

class CanvasOverlayPort final : public OverlayPort {
public:
    CanvasOverlayPort(App& app, std::shared_ptr<OverlayPort> inner) : app_(app), inner_(std::move(inner)) {}

    void desktop_brush_cursor_ready(const Caller& caller, const std::string& id, bool cursor_visible) override {
        // The canvas:: prefix is required: this method hides the namespace function of the same
        // name. The caller's label goes along so the canvas can tell its own page's report from
        // another window's.
        canvas::desktop_brush_cursor_ready(app_, caller.label, id, cursor_visible);
    }
    Status sample_brush_resources(const std::string& session) override {
        return brush_diagnostics::sample_webview_resources(session);
    }
    Status set_canvas_visible(App& app, bool visible, const std::optional<std::string>& cursor_trace_id,
                              std::optional<CanvasVisibilitySource> source) override {
        // The environment is built anew for each call from the app passed in, and the local keeps
        // it alive until the command returns. The command:: prefix below picks the free function
        // over this method.
        auto env = canvas_input_env(app);
        return command::set_canvas_visible(*env, visible, cursor_trace_id, source);
    }
    Status set_canvas_ignore_cursor_events(App& app, bool ignore) override {
        auto env = canvas_input_env(app);
        return command::set_canvas_ignore_cursor_events(*env, ignore);
    }

    Result<std::filesystem::path> screenshot_directory(App& app) override {
        // A null inner_ means the app had no overlay port when this one was made; the forwarding
        // methods below test it the same way.
        if (inner_) return inner_->screenshot_directory(app);
        return base::fail(kOverlayMissing);
    }
    std::optional<ScreenZoomCanvasState> screenzoom_canvas_state(App& app) override {
        if (inner_) return inner_->screenzoom_canvas_state(app);
        missing("screenzoom_canvas_state");
        return std::nullopt;
    }
    void screenzoom_canvas_wheel(App& app, std::uint64_t session_id, std::int32_t steps) override {
        if (inner_) return inner_->screenzoom_canvas_wheel(app, session_id, steps);
        missing("screenzoom_canvas_wheel");
    }
    void screenzoom_open_prepared(const Caller& caller, std::uint64_t request_id, bool empty) override {
        if (inner_) return inner_->screenzoom_open_prepared(caller, request_id, empty);
        missing("screenzoom_open_prepared");
    }
    Result<bool> close_spotlight_if_open(App& app) override {
        if (inner_) return inner_->close_spotlight_if_open(app);
        // Fails instead of returning false, so an absent port is not read as an answer from one.
        return base::fail(kOverlayMissing);
    }
    // With no inner port the value is dropped, not stored, so a port installed later does not
    // receive it from here.
    void set_spotlight_size(float size) override {
        if (inner_) return inner_->set_spotlight_size(size);
        missing("set_spotlight_size");
    }
    void set_spotlight_opacity(float opacity) override {
        if (inner_) return inner_->set_spotlight_opacity(opacity);
        missing("set_spotlight_opacity");
    }
    void set_spotlight_shape(LensShape shape) override {
        if (inner_) return inner_->set_spotlight_shape(shape);
        missing("set_spotlight_shape");
    }
    void set_spotlight_middle_button_enabled(bool enabled) override {
        if (inner_) return inner_->set_spotlight_middle_button_enabled(enabled);
        missing("set_spotlight_middle_button_enabled");
    }
    // The optional is passed on as it came, so unset stays distinct from false.
    Status open_spotlight_window(App& app, std::optional<bool> return_focus_to_settings) override {
        if (inner_) return inner_->open_spotlight_window(app, return_focus_to_settings);
        return base::fail(kOverlayMissing);
    }
    Status open_magnifier_window(App& app) override {
        if (inner_) return inner_->open_magnifier_window(app);
        return base::fail(kOverlayMissing);
    }
    Status close_magnifier_window(App& app) override {
        if (inner_) return inner_->close_magnifier_window(app);
        return base::fail(kOverlayMissing);
    }
    Result<bool> dismiss_zoom_on_escape(App& app) override {
        if (inner_) return inner_->dismiss_zoom_on_escape(app);
        return base::fail(kOverlayMissing);
    }
    Status screenzoom_close(App& app, std::optional<bool> clear_ink) override {
        if (inner_) return inner_->screenzoom_close(app, clear_ink);
        return base::fail(kOverlayMissing);
    }
    // Session id and revision are not compared with anything here; a stale pair reaches the inner
    // port as given.
    Status screenzoom_canvas_ready(App& app, std::uint64_t session_id, std::uint64_t revision, bool active) override {
        if (inner_) return inner_->screenzoom_canvas_ready(app, session_id, revision, active);
        return base::fail(kOverlayMissing);
    }
    Status screenshot_save(App& app) override {
        if (inner_) return inner_->screenshot_save(app);
        return base::fail(kOverlayMissing);
    }
    // Three outcomes: an error, success without a string, and success with one. An absent port
    // gives the first, so it cannot pass for the second.
    Result<std::optional<std::string>> screenshot_choose_directory(App& app, const Caller& caller) override {
        if (inner_) return inner_->screenshot_choose_directory(app, caller);
        return base::fail(kOverlayMissing);
    }
    Status open_whiteboard_window(App& app) override {
        if (inner_) return inner_->open_whiteboard_window(app);
        return base::fail(kOverlayMissing);
    }
    Status close_whiteboard_window(App& app) override {
        if (inner_) return inner_->close_whiteboard_window(app);
        return base::fail(kOverlayMissing);
    }
    Status set_whiteboard_fullscreen(App& app, bool fullscreen) override {
        if (inner_) return inner_->set_whiteboard_fullscreen(app, fullscreen);
        return base::fail(kOverlayMissing);
    }
    Status set_whiteboard_aspect_lock(App& app, bool locked) override {
        if (inner_) return inner_->set_whiteboard_aspect_lock(app, locked);
        return base::fail(kOverlayMissing);
    }
    Status whiteboard_snap_to_aspect_16_9(App& app) override {
        if (inner_) return inner_->whiteboard_snap_to_aspect_16_9(app);
        return base::fail(kOverlayMissing);
    }
    Status open_countdown_window(App& app) override {
        if (inner_) return inner_->open_countdown_window(app);
        return base::fail(kOverlayMissing);
    }
    Status focus_countdown_window(App& app) override {
        if (inner_) return inner_->focus_countdown_window(app);
        return base::fail(kOverlayMissing);
    }
    Status enter_countdown_floating_mode(App& app) override {
        if (inner_) return inner_->enter_countdown_floating_mode(app);
        return base::fail(kOverlayMissing);
    }
    Status exit_countdown_floating_mode(App& app) override {
        if (inner_) return inner_->exit_countdown_floating_mode(app);
        return base::fail(kOverlayMissing);
    }
    Status show_countdown_floating_window(App& app) override {
        if (inner_) return inner_->show_countdown_floating_window(app);
        return base::fail(kOverlayMissing);
    }
    Status hide_countdown_floating_window(App& app) override {
        if (inner_) return inner_->hide_countdown_floating_window(app);
        return base::fail(kOverlayMissing);
    }
    Status open_quick_draw_window(App& app) override {
        if (inner_) return inner_->open_quick_draw_window(app);
        return base::fail(kOverlayMissing);
    }

private:
    // Held by reference: the app must outlive this port.
    App& app_;
    // Shared ownership keeps the wrapped port alive even after the app's ports hold this one in
    // its place.
    std::shared_ptr<OverlayPort> inner_;
};

}  // namespace

std::shared_ptr<OverlayPort> canvas_overlay_port(App& app, std::shared_ptr<OverlayPort> inner) {
    return std::make_shared<CanvasOverlayPort>(app, std::move(inner));
}

// The argument is evaluated before set runs, so overlay() still yields the earlier port. Calling
// this twice would nest the wrappers: the outer one answers the canvas calls, and the others pass
// through both.
void use_canvas_port(shell::App& app) { ports(app).set(canvas_overlay_port(app, ports(app).overlay())); }

}  // namespace tamberlo_desktop_lib::window::canvas
