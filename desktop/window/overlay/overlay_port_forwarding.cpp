/*
 * Sends each call either to inner_ or to a fixed fallback, and keeps no state of its own between
 * calls. Ports chain through inner_: a subclass's override answers first, a call it leaves alone
 * comes here, and the next port's virtual member runs, down to one whose inner_ is null. Members
 * that return a Status or a Result then fail with kOverlayMissing and log nothing; the others
 * write a warning through missing(). A member added to command::OverlayPort needs a body here as
 * well, or it would not be passed down.
 */
#include "desktop/window/overlay/overlay_port_forwarding.h"

#include "base/log.h"

namespace tamberlo_desktop_lib::window {

// Stands in for an error where the return type cannot carry one. Each unanswered call logs one
// line, under the target of the bottom port rather than of the port first called: with a port
// "tool" over a port "first", a call neither answers is logged under "first".
void ForwardingOverlayPort::missing(const char* operation) const {
    base::log::warn(target_, std::string("not available yet: overlay ") + operation);
}

std::optional<command::ScreenZoomCanvasState> ForwardingOverlayPort::screenzoom_canvas_state(App& app) {
    if (inner_) return inner_->screenzoom_canvas_state(app);
    missing("screenzoom_canvas_state");
    // The caller sees no more than an empty state; the log line above is what tells a missing port
    // from a port with no state to give.
    return std::nullopt;
}

void ForwardingOverlayPort::screenzoom_canvas_wheel(App& app, std::uint64_t session_id, std::int32_t steps) {
    // Returning the void call ends the function here, so a forwarded call does not also log as
    // missing.
    if (inner_) return inner_->screenzoom_canvas_wheel(app, session_id, steps);
    missing("screenzoom_canvas_wheel");
}

void ForwardingOverlayPort::screenzoom_open_prepared(const Caller& caller, std::uint64_t request_id, bool empty) {
    if (inner_) return inner_->screenzoom_open_prepared(caller, request_id, empty);
    missing("screenzoom_open_prepared");
}

void ForwardingOverlayPort::desktop_brush_cursor_ready(const Caller& caller, const std::string& id, bool cursor_visible) {
    if (inner_) return inner_->desktop_brush_cursor_ready(caller, id, cursor_visible);
    missing("desktop_brush_cursor_ready");
}

command::Result<bool> ForwardingOverlayPort::close_spotlight_if_open(App& app) {
    if (inner_) return inner_->close_spotlight_if_open(app);
    // An error rather than false, because false is a valid answer and would hide that no port was
    // there to ask.
    return base::fail(command::kOverlayMissing);
}

void ForwardingOverlayPort::set_spotlight_size(float size) {
    if (inner_) return inner_->set_spotlight_size(size);
    missing("set_spotlight_size");
}

void ForwardingOverlayPort::set_spotlight_opacity(float opacity) {
    if (inner_) return inner_->set_spotlight_opacity(opacity);
    missing("set_spotlight_opacity");
}

void ForwardingOverlayPort::set_spotlight_shape(command::LensShape shape) {
    if (inner_) return inner_->set_spotlight_shape(shape);
    missing("set_spotlight_shape");
}

void ForwardingOverlayPort::set_spotlight_middle_button_enabled(bool enabled) {
    if (inner_) return inner_->set_spotlight_middle_button_enabled(enabled);
    // The setting is not stored, so without an inner port it is lost once the warning is written.
    missing("set_spotlight_middle_button_enabled");
}

command::Status ForwardingOverlayPort::open_spotlight_window(App& app, std::optional<bool> return_focus_to_settings) {
    // An empty optional stays empty on the way down, so the answering port can tell it from an
    // explicit false.
    if (inner_) return inner_->open_spotlight_window(app, return_focus_to_settings);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::open_magnifier_window(App& app) {
    if (inner_) return inner_->open_magnifier_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::close_magnifier_window(App& app) {
    if (inner_) return inner_->close_magnifier_window(app);
    // This failure travels back up unchanged: in a chain of two ports that both leave the call
    // alone, the caller gets the bottom one's error.
    return base::fail(command::kOverlayMissing);
}

command::Result<bool> ForwardingOverlayPort::dismiss_zoom_on_escape(App& app) {
    if (inner_) return inner_->dismiss_zoom_on_escape(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::screenzoom_close(App& app, std::optional<bool> clear_ink) {
    if (inner_) return inner_->screenzoom_close(app, clear_ink);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::screenzoom_canvas_ready(App& app, std::uint64_t session_id, std::uint64_t revision, bool active) {
    // Session and revision are not compared with anything here; a stale pair is passed on like a
    // current one.
    if (inner_) return inner_->screenzoom_canvas_ready(app, session_id, revision, active);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::sample_brush_resources(const std::string& session) {
    if (inner_) return inner_->sample_brush_resources(session);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::set_canvas_visible(App& app, bool visible, const std::optional<std::string>& cursor_trace_id, std::optional<command::CanvasVisibilitySource> source) {
    if (inner_) return inner_->set_canvas_visible(app, visible, cursor_trace_id, source);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::set_canvas_ignore_cursor_events(App& app, bool ignore) {
    if (inner_) return inner_->set_canvas_ignore_cursor_events(app, ignore);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::open_whiteboard_window(App& app) {
    if (inner_) return inner_->open_whiteboard_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::close_whiteboard_window(App& app) {
    if (inner_) return inner_->close_whiteboard_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::set_whiteboard_fullscreen(App& app, bool fullscreen) {
    if (inner_) return inner_->set_whiteboard_fullscreen(app, fullscreen);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::set_whiteboard_aspect_lock(App& app, bool locked) {
    if (inner_) return inner_->set_whiteboard_aspect_lock(app, locked);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::whiteboard_snap_to_aspect_16_9(App& app) {
    if (inner_) return inner_->whiteboard_snap_to_aspect_16_9(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::open_countdown_window(App& app) {
    if (inner_) return inner_->open_countdown_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::focus_countdown_window(App& app) {
    if (inner_) return inner_->focus_countdown_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::enter_countdown_floating_mode(App& app) {
    // No record is kept of the floating mode, so enter, exit, show and hide are passed on in
    // whatever order they come.
    if (inner_) return inner_->enter_countdown_floating_mode(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::exit_countdown_floating_mode(App& app) {
    if (inner_) return inner_->exit_countdown_floating_mode(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::show_countdown_floating_window(App& app) {
    if (inner_) return inner_->show_countdown_floating_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::hide_countdown_floating_window(App& app) {
    if (inner_) return inner_->hide_countdown_floating_window(app);
    return base::fail(command::kOverlayMissing);
}

command::Status ForwardingOverlayPort::open_quick_draw_window(App& app) {
    // An inner port's own failure comes back as it is; kOverlayMissing is added only when there is
    // no port to ask.
    if (inner_) return inner_->open_quick_draw_window(app);
    return base::fail(command::kOverlayMissing);
}

}  // namespace tamberlo_desktop_lib::window
