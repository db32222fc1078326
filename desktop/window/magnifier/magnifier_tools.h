#pragma once
// The magnifier's part of the overlay tools, wired in at start-up: its managed state, the tray's
// toggle and the stores its window reads and writes.

#include <memory>

#include "desktop/app/services/services.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::magnifier {

// Wraps services.overlay with the magnifier's members (after the spotlight's).
void use_magnifier_tools(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::window::magnifier
