#pragma once
// The tray icon and its menu.

#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/app/services/services.h"
#include "shell/tray.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::tray {

inline constexpr char kTrayId[] = "tray";

bool is_international_build(std::string_view identifier);
std::string label(std::string_view lang, std::string_view key);
std::string current_language(shell::App& app, services::Config& config);
shell::Menu build_menu(std::string_view lang);

base::Status create_tray(shell::App& app, const services::Services& services);
base::Status update_menu(shell::App& app, const services::Services& services);
void handle_menu_event(shell::App& app, const services::Services& services, const std::string& id);
void handle_icon_event(shell::App& app, const services::Services& services, const shell::IconEvent& event);
void open_settings(shell::App& app, const services::Services& services);
// Closes every webview window, releases the hotkeys, saves the stores, logs the quit line and
// ends the main loop with exit code 0.
void quit(shell::App& app, const services::Services& services);

}  // namespace tamberlo_desktop_lib::tray
