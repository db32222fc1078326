#pragma once
// The full-screen zoom's Windows half: the program's environment of the zoom (the grab, the main
// thread, the canvas, the window layer) and the preview window with its subclass and tick.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::services {
struct Services;
}

namespace tamberlo_desktop_lib::window::screenzoom {

class Env;
class Magnification;

struct WinEnvParts {
    std::shared_ptr<shell::StoreCollection> stores;
    // The realtime mode's API; the system library when none.
    std::shared_ptr<Magnification> magnification;
    // The magnifier's close for dismiss_zoom_on_escape; none answers "nothing to dismiss".
    std::function<base::Result<bool>(shell::App&)> close_magnifier_if_open;
    // The toolbar that the canvas's reveal expands and switches to the pen; lives for the run.
    // None: the reveal leaves the toolbar alone.
    services::Services* services = nullptr;
};

std::shared_ptr<Env> windows_env(shell::App& app, WinEnvParts parts);

// pid, working set, private bytes, GDI and USER objects of this process, as JSON text.
std::string resource_snapshot();

// Frames the frozen preview has drawn and realtime transforms applied, over the run (tests and
// the timing program).
std::uint64_t frames_drawn();

}  // namespace tamberlo_desktop_lib::window::screenzoom
