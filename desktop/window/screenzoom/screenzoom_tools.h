#pragma once
// The screen zoom's part of the overlay tools, wired in at start-up: its managed state, the tray's
// and the hotkey's session calls, and the canvas's way to the zoom.

#include <functional>
#include <memory>

#include "base/result.h"
#include "desktop/app/services/services.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::screenzoom {

class Env;

// Wraps services.overlay with the zoom's members (its State is registered before the spotlight's)
// and binds the canvas's zoom seam. The page commands reach the zoom through the overlay port.
void use_screenzoom_tools(shell::App& app, services::Services& services, std::shared_ptr<Env> env);

// The program's zoom: use_screenzoom_tools with the Windows environment (screenzoom_win.h).
// Escape in a page calls close_magnifier_if_open when no zoom runs.
void use_screenzoom_side(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores,
                         std::function<base::Result<bool>(shell::App&)> close_magnifier_if_open);

// The canvas's zoom seam over the app's State.
void bind_canvas_seam(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::screenzoom
