/*
 * Opens the update dialog and, at that dialog's request, saves the settings on the blocking pool
 * while the caller waits for the outcome.
 */
#include "desktop/window/update.h"

#include <future>

#include "base/log.h"
#include "desktop/lib.h"
#include "desktop/window/settings_shared.h"

namespace tamberlo_desktop_lib::window::update {

shell::webview::WindowOptions options() { return dialog::options(kLabel, "/update"); }

void open(shell::App& app) {
    if (app.window(kLabel)) return;
    dialog::create_centred(app, options(), kTarget);
}

base::Status prepare_update(shell::App& app, const std::string& caller_label, std::function<void()> save_all) {
    if (caller_label != kLabel) return base::fail("Update preparation must be requested by the update window");
    // Shared with the task, so the promise stays alive until set_value has returned, even if the
    // waiting caller leaves first.
    auto done = std::make_shared<std::promise<base::Status>>();
    auto result = done->get_future();
    app.blocking().spawn([&app, done, save_all = std::move(save_all)] {
        try {
            // An empty function is allowed: nothing is saved and the call still succeeds.
            if (save_all) save_all();
            base::log::info(kTarget, "update pid=" + std::to_string(lib::current_pid()) + " version=" +
                                         app.identity().version + " settings saved before installer handoff");
            done->set_value({});
        } catch (const std::exception& e) {
            // Turns the exception into a failed status, so the waiting caller gets its text.
            done->set_value(base::fail(e.what()));
        }
    });
    return result.get();
}

base::Result<nlohmann::json> open_update_window(shell::App& app) {
    open(app);
    return nlohmann::json(nullptr);
}

}  // namespace tamberlo_desktop_lib::window::update
