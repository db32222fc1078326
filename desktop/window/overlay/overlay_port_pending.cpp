// The overlay port's members for tools that have not landed: each answers, or logs, that the
// overlay tools are not available yet, as the command layer does without a port. A tool that
// lands moves its members into its own overlay_port_<tool>.cpp.

#include "base/log.h"
#include "desktop/window/overlay/overlay_port.h"

namespace tamberlo_desktop_lib::window {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::window::overlay_port";

// Gives the same error text as a ForwardingOverlayPort with no inner port, so a page command fails
// alike in both cases.
base::Status pending() {
    return base::fail(command::kOverlayMissing);
}
// For the member that returns void and so has no error to give back. The text lacks the word
// "overlay" that ForwardingOverlayPort::missing puts before the name, so a log search for one form
// can miss the other.
void log_pending(const char* what) {
    base::log::warn(kTarget, std::string("not available yet: ") + what);
}

}  // namespace

void OverlayPortAdapter::desktop_brush_cursor_ready(const command::Caller&, const std::string&,
                                                    bool) {
    log_pending("desktop_brush_cursor_ready");
}
// Neither this nor the members below read parts_, so the answer is the same whichever parts were
// bound.
command::Status OverlayPortAdapter::sample_brush_resources(const std::string&) {
    return pending();
}
// Hiding fails just as showing does, since the arguments are left unnamed and unread.
command::Status OverlayPortAdapter::set_canvas_visible(
    shell::App&, bool, const std::optional<std::string>&,
    std::optional<command::CanvasVisibilitySource>) {
    return pending();
}
command::Status OverlayPortAdapter::set_canvas_ignore_cursor_events(shell::App&, bool) {
    return pending();
}
// When a tool's own file defines a member, the body here has to go in the same change, since two
// definitions would not link.
command::Status OverlayPortAdapter::open_whiteboard_window(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::close_whiteboard_window(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::set_whiteboard_fullscreen(shell::App&, bool) {
    return pending();
}
command::Status OverlayPortAdapter::set_whiteboard_aspect_lock(shell::App&, bool) {
    return pending();
}
command::Status OverlayPortAdapter::whiteboard_snap_to_aspect_16_9(shell::App&) {
    return pending();
}
// A ForwardingOverlayPort subclass that overrides this and sits above the adapter answers first,
// so its callers do not reach this body.
command::Status OverlayPortAdapter::open_countdown_window(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::focus_countdown_window(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::enter_countdown_floating_mode(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::exit_countdown_floating_mode(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::show_countdown_floating_window(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::hide_countdown_floating_window(shell::App&) {
    return pending();
}
command::Status OverlayPortAdapter::open_quick_draw_window(shell::App&) {
    return pending();
}

}  // namespace tamberlo_desktop_lib::window
