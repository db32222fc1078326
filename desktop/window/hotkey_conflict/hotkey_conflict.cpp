/*
 * Opening passes two guards in order, an existing window and then the stored ignore setting,
 * before the shared dialog code creates the window.
 */
#include "desktop/window/hotkey_conflict/hotkey_conflict.h"

#include "desktop/app/config.h"
#include "desktop/window/settings/settings_shared.h"

namespace tamberlo_desktop_lib::window::hotkey_conflict {

shell::webview::WindowOptions options() { return dialog::options(kLabel, "/hotkey_conflict"); }

void open(shell::App& app, shell::StoreCollection& stores) {
    if (app.window(kLabel)) return;
    if (config::hotkey_conflict_ignored(stores)) return;
    dialog::create_centred(app, options(), kTarget);
}

}  // namespace tamberlo_desktop_lib::window::hotkey_conflict
