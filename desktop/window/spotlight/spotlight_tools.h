#pragma once
// The spotlight's part of the overlay tools, wired in at start-up: its managed state and the tray's
// and the double middle click's toggle. The page commands' overlay port is joined in the wiring.

#include <memory>

#include "desktop/app/services/services.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::spotlight {

// Wraps services.overlay with the spotlight's members.
void use_spotlight_tools(services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores);

// Registers State with the stored record's size, opacity and shape.
void register_state(shell::App& app, shell::StoreCollection* stores);

}  // namespace tamberlo_desktop_lib::window::spotlight
