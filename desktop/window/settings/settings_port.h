#pragma once
// The shell-windows port of the page commands: settings and update windows, the update hand-over,
// the tray menu and opening paths.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/app/services/services.h"

namespace shell {
class StoreCollection;
}

namespace tamberlo_desktop_lib::window {

// `app` and `services` must outlive the run. Paths and addresses are opened only through the
// shell's one opener, with its checks.
// `stores` are the ones prepare_update saves before an installer takes over.
std::shared_ptr<command::ShellWindowsPort> make_shell_windows_port(shell::App& app, services::Services& services,
                                                                   std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::window
