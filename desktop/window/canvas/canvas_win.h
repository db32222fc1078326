#pragma once
// The canvas's Win32 side: the frame guard, placement, the top-most band, the pointer snapshot and
// the stationary mouse move; and the one call that binds the canvas into the running program.

#include <memory>

#include "desktop/window/canvas/canvas.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::canvas {

std::shared_ptr<CanvasNative> make_win_canvas_native();
// The Win32 side, the canvas's page commands in the overlay port and the diagnostics' collectors.
void use_canvas_side(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::canvas
