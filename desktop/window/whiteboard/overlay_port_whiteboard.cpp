// The whiteboard's and quick draw's members of the overlay port.

#include "base/log.h"
#include "desktop/app/services/overlay_forwarding.h"
#include "desktop/window/overlay/overlay_port_forwarding.h"
#include "desktop/window/quick_draw/quick_draw.h"
#include "desktop/window/whiteboard/whiteboard.h"
#include "desktop/window/whiteboard/whiteboard_commands.h"
#include "desktop/window/whiteboard/whiteboard_side.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::whiteboard {
namespace {

using namespace command;

// Overrides the whiteboard and quick draw members and leaves the rest to the forwarding base,
// which holds the inner port.
class WhiteboardOverlayPort final : public ForwardingOverlayPort {
public:
    explicit WhiteboardOverlayPort(std::shared_ptr<OverlayPort> inner)
        : ForwardingOverlayPort(std::move(inner), kTarget) {}

    Status open_whiteboard_window(App& app) override {
        auto env = whiteboard_command_env(app);
        // The qualified name is needed: the bare one would find this member instead of the
        // namespace's function.
        return whiteboard::open_whiteboard_window(*env);
    }
    Status close_whiteboard_window(App& app) override {
        auto env = whiteboard_command_env(app);
        return whiteboard::close_whiteboard_window(*env);
    }
    Status set_whiteboard_fullscreen(App& app, bool fullscreen) override {
        // A failed switch is logged inside set_fullscreen, which returns nothing, so the answer
        // here is success either way.
        set_fullscreen(app, fullscreen);
        return {};
    }
    Status set_whiteboard_aspect_lock(App& app, bool locked) override {
        // Only sets the flag and resizes nothing; the next resize event reads it. Without a
        // registered state the call has no effect.
        if (auto* state = app.try_state<WhiteboardAspectState>()) state->locked->exchange(locked);
        return {};
    }
    Status whiteboard_snap_to_aspect_16_9(App& app) override {
        snap_to_aspect_16_9(app);
        return {};
    }
    Status open_quick_draw_window(App& app) override { return open_quick_draw(app); }
};

class WhiteboardTools final : public services::ForwardingOverlayTools {
public:
    using ForwardingOverlayTools::ForwardingOverlayTools;
    void register_states(shell::App& app) override {
        // An already registered state is kept, so the lock is not reset.
        register_aspect_state(app);
        inner().register_states(app);
    }
};

}  // namespace

std::shared_ptr<OverlayPort> whiteboard_overlay_port(std::shared_ptr<OverlayPort> inner) {
    return std::make_shared<WhiteboardOverlayPort>(std::move(inner));
}

void use_whiteboard_tools(services::Services& services) {
    // Wraps whatever overlay is set at this moment, so services.overlay has to be filled before.
    services.overlay = std::make_shared<WhiteboardTools>(services.overlay);
}

}  // namespace tamberlo_desktop_lib::window::whiteboard
