/*
 * Puts the canvas's own handlers in front of an existing overlay port. Page commands that concern
 * the canvas go to the canvas functions, the input commands or the brush diagnostics, and the
 * wrapped port keeps the rest. use_canvas_port installs the wrapper for an app.
 */
#include "desktop/window/canvas/canvas_port.h"

#include "desktop/app/brush_diagnostics.h"
#include "desktop/command/canvas_input.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/overlay/overlay_port_forwarding.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

using namespace command;

class CanvasOverlayPort final : public ForwardingOverlayPort {
public:
    CanvasOverlayPort(App& app, std::shared_ptr<OverlayPort> inner)
        : ForwardingOverlayPort(std::move(inner), kTarget), app_(app) {}

    void desktop_brush_cursor_ready(const Caller& caller, const std::string& id, bool cursor_visible) override {
        // The namespace is needed: without it the name would resolve to this member function.
        canvas::desktop_brush_cursor_ready(app_, caller.label, id, cursor_visible);
    }
    Status sample_brush_resources(const std::string& session) override {
        return brush_diagnostics::sample_webview_resources(session);
    }
    Status set_canvas_visible(App& app, bool visible, const std::optional<std::string>& cursor_trace_id,
                              std::optional<CanvasVisibilitySource> source) override {
        // The environment is made for this call from the app passed in, and the local pointer
        // keeps it alive until the command returns.
        auto env = canvas_input_env(app);
        return command::set_canvas_visible(*env, visible, cursor_trace_id, source);
    }
    Status set_canvas_ignore_cursor_events(App& app, bool ignore) override {
        auto env = canvas_input_env(app);
        return command::set_canvas_ignore_cursor_events(*env, ignore);
    }

private:
    // A reference, so the app must outlive the port.
    App& app_;
};

}  // namespace

std::shared_ptr<OverlayPort> canvas_overlay_port(App& app, std::shared_ptr<OverlayPort> inner) {
    return std::make_shared<CanvasOverlayPort>(app, std::move(inner));
}

// The current port is read before set replaces it, so call this after the port to be wrapped is
// registered.
void use_canvas_port(shell::App& app) { ports(app).set(canvas_overlay_port(app, ports(app).overlay())); }

}  // namespace tamberlo_desktop_lib::window::canvas
