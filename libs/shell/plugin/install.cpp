/*
 * Registers the shell's built-in plug-ins on one App by calling each installer in turn; only the
 * process and store installers also receive the caller's options.
 */
#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_plugins(App& app, const PluginOptions& options) {
    install_opener(app);
    install_notification(app);
    install_fs(app);
    install_dialog(app);
    install_process(app, options);
    install_store(app, options);
    install_updater(app);
    install_autostart(app);
    install_log(app);
    install_app(app);
    install_event(app);
    install_path(app);
    install_window(app);
    install_webview(app);
}

}  // namespace shell::plugin
