#pragma once
// The whiteboard and quick draw in the running program: their page commands in the overlay port
// (the whiteboard pair, full screen, the aspect lock and snap, quick draw; every other overlay
// command goes to the port registered before), the aspect state at start-up, and the Win32
// sizing guard.

#include <cstdint>
#include <memory>

#include "desktop/command/ports.h"

namespace tamberlo_desktop_lib::services {
struct Services;
}

namespace tamberlo_desktop_lib::window::whiteboard {

std::shared_ptr<command::OverlayPort> whiteboard_overlay_port(
    std::shared_ptr<command::OverlayPort> inner);
// Wraps the overlay-tools service so that start-up registers WhiteboardAspectState first.
void use_whiteboard_tools(services::Services& services);

// Windows: the port over the app's current one, the service, and the sizing guard on new windows.
void use_whiteboard_side(shell::App& app, services::Services& services);
// Main thread: subclasses the window with the sizing guard ("wb16").
void install_aspect_guard(std::uintptr_t native_handle, shell::App& app);

}  // namespace tamberlo_desktop_lib::window::whiteboard
