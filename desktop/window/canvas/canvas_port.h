#pragma once
// The canvas's page commands in the overlay port: set_canvas_visible,
// set_canvas_ignore_cursor_events, desktop_brush_cursor_ready and the resource samples are
// answered here; every other overlay command goes to the port registered before (or answers that
// the overlay tools are not available yet).

#include <memory>

#include "desktop/command/ports.h"

namespace tamberlo_desktop_lib::window::canvas {

std::shared_ptr<command::OverlayPort> canvas_overlay_port(shell::App& app,
                                                          std::shared_ptr<command::OverlayPort> inner);
// Registers the canvas port over whatever overlay port the app has now.
void use_canvas_port(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::canvas
