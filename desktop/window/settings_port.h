#pragma once
// The shell-windows port of the page commands: settings and update windows, the update hand-over,
// the tray menu and opening paths.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/services/services.h"

namespace tamberlo_desktop_lib::window {

// `app` and `services` must outlive the run. Paths and addresses are opened only through the
// shell's one opener, with its checks.
std::shared_ptr<command::ShellWindowsPort> make_shell_windows_port(shell::App& app, services::Services& services);

}  // namespace tamberlo_desktop_lib::window
