#pragma once
// The spotlight's part of the overlay tools, wired in at start-up: its managed state, the tray's
// and the double middle click's toggle, and the page commands' overlay port.

#include <memory>

#include "desktop/app/services/services.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::spotlight {

// Wraps services.overlay with the spotlight's members and registers the overlay port.
void use_spotlight_tools(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores);

// Registers State with the stored record's size, opacity and shape.
void register_state(shell::App& app, shell::StoreCollection* stores);

}  // namespace tamberlo_desktop_lib::window::spotlight
