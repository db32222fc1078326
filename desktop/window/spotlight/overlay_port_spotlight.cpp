// The spotlight's members of the overlay port: its live cells, the hook's flag, the opener and
// the close request.

#include "base/log.h"
#include "desktop/window/spotlight/spotlight_middle_click.h"
#include "desktop/window/overlay/overlay_port.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window {
namespace {

constexpr char kSpotlightMissing[] = "the spotlight is not available yet";

spotlight::State* state_of(shell::App& app) {
    return app.try_state<spotlight::State>();
}

}  // namespace

command::Result<bool> OverlayPortAdapter::close_spotlight_if_open(shell::App& app) {
    auto* state = state_of(app);
    if (!state) return base::fail(kSpotlightMissing);
    return spotlight::close_spotlight_if_open(*state);
}

void OverlayPortAdapter::set_spotlight_size(float size) {
    if (auto* state = state_of(app_)) {
        state->size.set(size);
        // An open spotlight at rest draws the change now.
        spotlight::wake(*state);
    }
}

void OverlayPortAdapter::set_spotlight_opacity(float opacity) {
    if (auto* state = state_of(app_)) {
        state->opacity.set(opacity);
        // An open spotlight at rest draws the change now.
        spotlight::wake(*state);
    }
}

void OverlayPortAdapter::set_spotlight_shape(command::LensShape shape) {
    if (auto* state = state_of(app_)) {
        state->shape.set(shape);
        // An open spotlight at rest draws the change now.
        spotlight::wake(*state);
    }
}

void OverlayPortAdapter::set_spotlight_middle_button_enabled(bool enabled) {
    spotlight_middle_click::ENABLED.store(enabled);
}

command::Status OverlayPortAdapter::open_spotlight_window(shell::App& app,
                                                          std::optional<bool> return_focus) {
    // A running try-out ends first, a spotlight try-out included.
    spotlight::set_trial(app, true);
    if (return_focus == true) {
        if (auto* state = state_of(app)) state->return_focus_to_settings.store(true);
    }
    if (!parts_.toggle_spotlight) return base::fail(kSpotlightMissing);
    parts_.toggle_spotlight(app);
    return {};
}

}  // namespace tamberlo_desktop_lib::window
