#pragma once
// The shell's plug-ins, installed once at start in this order. Each install function registers its
// commands with the application's registry.

#include <functional>
#include <memory>

#include "base/result.h"

namespace shell {
class App;
class StoreCollection;
}

namespace shell::plugin {

struct PluginOptions {
    // The stores the application keeps (the store plug-in serves the same instances).
    std::shared_ptr<StoreCollection> stores;
    // Starts the program again and ends this process; none where restarting is not possible.
    std::function<base::Status()> restart;
};

void install_plugins(App& app, const PluginOptions& options);

void install_opener(App& app);        // "shell"
void install_notification(App& app);  // "notification"
void install_fs(App& app);            // "fs"
void install_dialog(App& app);        // "dialog"
void install_process(App& app, const PluginOptions& options);  // "process"
void install_store(App& app, const PluginOptions& options);    // "store"
void install_updater(App& app);       // "updater"
void install_autostart(App& app);     // "autostart"
void install_log(App& app);           // "log"
void install_app(App& app);           // "app"
void install_event(App& app);         // "event"
void install_path(App& app);          // "path"
void install_window(App& app);        // "window"
void install_webview(App& app);       // "webview"

}  // namespace shell::plugin
