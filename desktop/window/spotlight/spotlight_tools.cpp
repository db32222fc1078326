/*
 * Puts the spotlight's shared state under the app's management and fills it from the saved
 * configuration.
 */
#include "desktop/window/spotlight/spotlight_tools.h"

#include "desktop/app/config.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::spotlight {

void register_state(shell::App& app, shell::StoreCollection* stores) {
    auto& state = app.manage<State>();
    // With null stores State is still registered and keeps its initial values.
    if (!stores) return;
    const auto record = config::spotlight_config(*stores);
    state.size.set(record.size);
    state.opacity.set(record.opacity);
    state.shape.set(record.shape);
}

}  // namespace tamberlo_desktop_lib::window::spotlight
