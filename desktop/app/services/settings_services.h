#pragma once
// The services that the stores already provide: config.json, hotkeys.json and saving every
// open store. Hotkey registration is not among them yet.

#include <memory>

#include "desktop/app/services/services.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::services {

// Replaces config, stores and the hotkey store step of `services` with ones over `stores`;
// registration and release of hotkeys stay with `services.hotkeys`.
void use_store_services(Services& services, std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::services
