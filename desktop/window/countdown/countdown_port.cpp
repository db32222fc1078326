/*
 * Runs the countdown commands as calls into the countdown window functions, while the base class
 * ForwardingOverlayPort takes the earlier port for the rest. use_countdown_side reads the current
 * overlay port, wraps it and registers the wrapper in its place.
 */
#include "desktop/window/countdown/countdown_port.h"

#include "desktop/window/countdown/countdown.h"
#include "desktop/window/overlay/overlay_port_forwarding.h"

namespace tamberlo_desktop_lib::window::countdown {
namespace {

using namespace command;

class CountdownOverlayPort final : public ForwardingOverlayPort {
public:
    explicit CountdownOverlayPort(std::shared_ptr<OverlayPort> inner)
        : ForwardingOverlayPort(std::move(inner), kTarget) {}

    // Asking again while the window is open closes it, because this toggles.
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
    Status exit_countdown_floating_mode(App& app) override {
        close_floating(app);
        focus_countdown(app);
        return {};
    }
    Status show_countdown_floating_window(App& app) override {
        open_floating(app);
        return {};
    }
    // Treats the floating window as leaving floating mode does, but leaves the countdown window
    // alone.
    Status hide_countdown_floating_window(App& app) override {
        close_floating(app);
        return {};
    }
};

}  // namespace

std::shared_ptr<OverlayPort> countdown_overlay_port(std::shared_ptr<OverlayPort> inner) {
    return std::make_shared<CountdownOverlayPort>(std::move(inner));
}

// Call this after the port to be wrapped is registered, since it wraps whatever is there now.
void use_countdown_side(shell::App& app) { ports(app).set(countdown_overlay_port(ports(app).overlay())); }

}  // namespace tamberlo_desktop_lib::window::countdown
