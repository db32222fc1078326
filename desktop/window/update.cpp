#include "desktop/window/update.h"

#include "base/log.h"
#include "desktop/window/settings_shared.h"

namespace tamberlo_desktop_lib::window::update {

shell::webview::WindowOptions options() { return dialog::options(kLabel, "/update"); }

void open(shell::App& app) {
    if (app.window(kLabel)) return;
    dialog::create_centred(app, options(), kTarget);
}

base::Result<nlohmann::json> open_update_window(shell::App& app) {
    open(app);
    return nlohmann::json(nullptr);
}

}  // namespace tamberlo_desktop_lib::window::update
