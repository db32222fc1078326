/*
 * Supplies the Windows shortcut facility and the service-backed targets to use_hotkeys, which does
 * the actual installing.
 */
#include "desktop/hotkey/hotkey_services.h"

namespace tamberlo_desktop_lib::hotkey {

void use_hotkey_services(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores) {
    use_hotkeys(app, services, std::move(stores), shell::make_windows_global_shortcuts(), service_targets(services));
}

}  // namespace tamberlo_desktop_lib::hotkey
