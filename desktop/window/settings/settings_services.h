#pragma once
// The shell's own windows as the start-up, the tray and the second launch reach them.

#include <memory>

#include "desktop/app/services/services.h"
#include "desktop/window/settings/settings.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/webview/assets.h"

namespace tamberlo_desktop_lib::window {

// Replaces services.windows with the settings and hotkey-conflict windows (the update check
// stays with the service it replaces) and registers the display-scale plug-in. `services` must
// outlive the run: the canvas is re-created through it.
void use_shell_windows(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores);

settings::Env settings_env(services::Services& services);

// The pages as the webview backends serve them: the asset table of the app's context under its policy, with
// the allowances of the development host when `devhost` is set.
shell::webview::AssetSource page_assets(const shell::App& app, bool devhost);

#ifdef _WIN32
// The development host when TAMBERLO_DEVHOST (`devhost_env`) names a port, else WebView2.
void start_webview_backend(shell::App& app, const char* devhost_env);
#endif

}  // namespace tamberlo_desktop_lib::window
