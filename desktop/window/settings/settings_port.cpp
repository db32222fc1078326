/*
 * Carries the page commands over to the code that owns the windows, the updater, the tray and the
 * opener. Port adds what those need: the services, the stores and, for the settings window and the
 * tray menu, a hop to the main thread through on_main. That hop blocks the calling thread until
 * the work is done.
 */
#include "desktop/window/settings/settings_port.h"

#include <nlohmann/json.hpp>

#include "desktop/app/tray.h"
#include "desktop/window/settings/settings.h"
#include "desktop/window/settings/settings_services.h"
#include "desktop/window/update/update.h"
#include "shell/plugin/opener.h"

namespace tamberlo_desktop_lib::window {
namespace {

template <class F>
base::Status on_main(shell::App& app, F fn) {
    // Already on the main thread the work runs in place; waiting there for a queued task would
    // block the very thread that has to run it.
    if (app.on_main_thread()) return fn();
    try {
        // An exception stored in the future comes out of get() and is turned into a failed Status.
        return app.run_on_main(std::move(fn)).get();
    } catch (const std::exception& e) {
        return base::fail(e.what());
    }
}

class Port final : public command::ShellWindowsPort {
public:
    Port(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores)
        : app_(app), services_(services), stores_(std::move(stores)) {}
    base::Status open_settings_window(shell::App& app, const std::optional<std::string>& path) override {
        // On the main thread the look-up and the creation cannot interleave with another opening.
        auto env = settings_env(services_);
        // path and env are copied into the task, while app is borrowed, which holds because the
        // caller waits for the result.
        return on_main(app, [&app, path, env]() -> base::Status {
            (void)settings::open_settings_window(app, path, env);
            return {};
        });
    }
    base::Status open_update_window(shell::App& app) override {
        (void)update::open_update_window(app);
        return {};
    }
    base::Status prepare_update(shell::App& app, const command::Caller& caller) override {
        // Each store's own error comes back, not a logged-and-dropped one.
        auto stores = stores_;
        // The caller's label goes along so that the request can be refused by window; the closure
        // runs the save and shares ownership of the stores.
        return update::prepare_update(app, caller.label, [&app, stores]() -> base::Status {
            // Without stores nothing could be saved, so this is an error and not an empty success.
            if (!stores) return base::fail("the stores are not available");
            return update::save_before_installer(app, *stores);
        });
    }
    base::Status update_tray_menu(shell::App& app) override {
        return on_main(app, [&app, this] { return tray::update_menu(app, services_); });
    }
    // The call brings no App with it, so the one given at construction is used.
    base::Status open_path(const std::string& target) override { return shell::plugin::open_for_page(app_, target); }

private:
    shell::App& app_;
    services::Services& services_;
    std::shared_ptr<shell::StoreCollection> stores_;
};

}  // namespace

std::shared_ptr<command::ShellWindowsPort> make_shell_windows_port(shell::App& app, services::Services& services,
                                                                   std::shared_ptr<shell::StoreCollection> stores) {
    return std::make_shared<Port>(app, services, std::move(stores));
}

}  // namespace tamberlo_desktop_lib::window
