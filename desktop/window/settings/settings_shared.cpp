/*
 * Builds the options for the small dialog windows and opens them. A caller passes the result of
 * options to create_centred, along with its own log target, so that messages appear under the
 * window concerned.
 */
#include "desktop/window/settings/settings_shared.h"

#include "base/log.h"

namespace tamberlo_desktop_lib::window::dialog {

shell::webview::WindowOptions options(const std::string& label, const std::string& route) {
    shell::webview::WindowOptions o;
    o.label = label;
    o.route = route;
    o.title = kTitle;
    o.inner_size = kSize;
    o.resizable = false;
    o.decorations = false;
    o.shadow = false;
    o.transparent = true;
    o.always_on_top = true;
    o.focus = true;
    return o;
}

void create_centred(shell::App& app, const shell::webview::WindowOptions& options, const char* target) {
    auto created = shell::webview::create_window(app, options);
    if (!created) {
        base::log::warn(target, "failed to create " + options.label + " window: " + created.error());
        return;
    }
    // A dialog that cannot be centred stays open where it is; only the warning tells.
    if (auto centred = (*created)->center(); !centred)
        base::log::warn(target, "failed to centre " + options.label + " window: " + centred.error());
}

}  // namespace tamberlo_desktop_lib::window::dialog
