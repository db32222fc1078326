/*
 * Collects what the Windows environment of the zoom needs and wires the zoom into the services
 * with it.
 */
#include "desktop/window/screenzoom/screenzoom_tools.h"
#include "desktop/window/screenzoom/screenzoom_win.h"

namespace tamberlo_desktop_lib::window::screenzoom {

void use_screenzoom_side(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores,
                         std::function<base::Result<bool>(shell::App&)> close_magnifier_if_open) {
    WinEnvParts parts;
    parts.stores = std::move(stores);
    parts.close_magnifier_if_open = std::move(close_magnifier_if_open);
    // Only the address is kept, so the services must outlive the environment.
    parts.services = &services;
    use_screenzoom_tools(app, services, windows_env(app, std::move(parts)));
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
