#pragma once
// The shell-windows port of the page commands: settings and update windows, the update hand-over,
// the tray menu and opening paths.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/services/services.h"

namespace tamberlo_desktop_lib::window {

// `services` must outlive the run.
std::shared_ptr<command::ShellWindowsPort> make_shell_windows_port(services::Services& services);

}  // namespace tamberlo_desktop_lib::window
