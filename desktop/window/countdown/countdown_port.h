#pragma once
// The countdown commands in the overlay port: the six countdown commands are answered here, every
// other overlay command goes to the port registered before (or answers that the overlay tools are
// not available yet).

#include <memory>

#include "desktop/command/ports.h"

namespace tamberlo_desktop_lib::window::countdown {

std::shared_ptr<command::OverlayPort> countdown_overlay_port(std::shared_ptr<command::OverlayPort> inner);
// Registers the countdown port over whatever overlay port the app has now.
void use_countdown_side(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::countdown
