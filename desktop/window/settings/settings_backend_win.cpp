/*
 * Chooses what serves the webviews at start-up. A valid port in devhost_env selects the
 * development host, and a failure there is final; a null value goes straight to WebView2, and an
 * unusable one does so after a warning.
 */
#include "base/log.h"
#include "desktop/window/settings/settings_services.h"
#include "shell/webview/backends.h"

namespace tamberlo_desktop_lib::window {

void start_webview_backend(shell::App& app, const char* devhost_env) {
    constexpr char kTarget[] = "tamberlo_desktop_lib::window";
    if (devhost_env) {
        if (auto port = shell::webview::devhost_port(devhost_env)) {
            if (auto started = shell::webview::start_devhost(app, *port, page_assets(app, true)); started) return;
            else base::log::error(kTarget, "devhost not started: " + started.error());
            return;  // asked for the development host: never fall back to another backend silently
        }
        base::log::warn(kTarget, "TAMBERLO_DEVHOST is not a port number; using WebView2");
    }
    // The pages get the unmodified policy here, without the development host's allowances.
    if (auto ready = shell::webview::use_webview2(app, page_assets(app, false), app.paths().local_app_data / "EBWebView"); !ready)
        base::log::warn(kTarget, "WebView2 unavailable: " + ready.error());
}

}  // namespace tamberlo_desktop_lib::window
