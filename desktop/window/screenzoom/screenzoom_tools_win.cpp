#include "desktop/window/screenzoom/screenzoom_tools.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "desktop/window/screenzoom/screenzoom_win.h"

namespace tamberlo_desktop_lib::window::screenzoom {

void use_screenzoom_side(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores) {
    WinEnvParts parts;
    parts.stores = std::move(stores);
    // Escape in a page closes an open magnifier when no zoom runs.
    parts.close_magnifier_if_open = [](shell::App& a) { return magnifier::close_magnifier_if_open(a); };
    parts.services = &services;
    use_screenzoom_tools(app, services, windows_env(app, std::move(parts)));
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
