#pragma once
// Plugging global hotkeys into start-up: the Runtime state, the services::Hotkeys that start-up
// and quit call, and the command layer's hotkey port.

#include <memory>

#include "desktop/hotkey/targets.h"
#include "desktop/app/services/services.h"
#include "shell/app.h"
#include "shell/global_shortcut.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::hotkey {

// Installs hotkeys over the given facility and targets, sets services.hotkeys and registers the
// hotkey port. Main thread, before setup runs.
void use_hotkeys(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores,
                 std::shared_ptr<shell::GlobalShortcuts> shortcuts, std::shared_ptr<Targets> targets);

#ifdef _WIN32
// The program's wiring: the Windows facility on the main thread, targets through `services`
// (which must live as long as the app).
void use_hotkey_services(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores);
#endif

}  // namespace tamberlo_desktop_lib::hotkey
