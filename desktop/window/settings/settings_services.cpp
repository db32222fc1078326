/*
 * Connects the window code to the running program. use_shell_windows installs two front ends, one
 * for the program's own services and one for page commands, and adds the display-scale hooks. Both
 * reach the settings window with the callbacks from settings_env, so they re-create the canvas and
 * end the tutorial in the same way. page_assets separately supplies the webview backends with page
 * content and its policy.
 */
#include "desktop/window/settings/settings_services.h"

#include "desktop/context/app_context.h"
#include "desktop/onboarding/onboarding.h"
#include "desktop/window/hotkey_conflict/hotkey_conflict.h"
#include "desktop/command/ports.h"
#include "desktop/window/settings/scale.h"
#include "desktop/window/settings/settings_port.h"
#include "desktop/window/update/update.h"

namespace tamberlo_desktop_lib::window {
namespace {

class ShellWindows final : public services::ShellWindows {
public:
    ShellWindows(services::Services& all, std::shared_ptr<services::ShellWindows> previous,
                 std::shared_ptr<shell::StoreCollection> stores)
        : all_(all), previous_(std::move(previous)), stores_(std::move(stores)) {}

    void open_settings(shell::App& app, const std::optional<std::string>& path) override {
        settings::open(app, path, settings_env(all_));
    }
    // Dereferences stores_, so a collection must have been supplied before this is called.
    void open_hotkey_conflict(shell::App& app) override { hotkey_conflict::open(app, *stores_); }
    base::Status check_for_update(shell::App& app) override { return update::check_for_update(app); }

private:
    services::Services& all_;
    std::shared_ptr<services::ShellWindows> previous_;
    std::shared_ptr<shell::StoreCollection> stores_;
};

}  // namespace

settings::Env settings_env(services::Services& services) {
    settings::Env env;
    // services is captured by reference and its overlay is looked up at the time of the call. With
    // no overlay the callback does nothing, and opening settings goes on without a canvas.
    env.recreate_canvas = [&services](shell::App& app) {
        if (services.overlay) services.overlay->create_canvas_window(app);
    };
    // Closing the settings window ends the tutorial it was showing.
    env.finish_session = [](shell::App& app) { onboarding::finish_session(app); };
    return env;
}

shell::webview::AssetSource page_assets(const shell::App& app, bool devhost) {
    // The context start-up built, never a second one.
    auto ctx = context::of(app);
    // Without a context the caller still gets a working source, one that answers each request with
    // an error.
    if (!ctx)
        return [](std::string_view) -> base::Result<shell::webview::AssetAnswer> {
            return base::fail("the application context is not available");
        };
    // The policy is worked out once and shared read-only by all requests, rather than rebuilt for
    // each asset.
    auto policy = std::make_shared<const context::DirectiveMap>(devhost ? context::with_devhost_allowances(ctx->config.csp)
                                                                        : ctx->config.csp);
    // The source holds both ctx and policy, so it can be called long after this function has
    // returned.
    return [ctx, policy](std::string_view path) -> base::Result<shell::webview::AssetAnswer> {
        auto answer = context::serve_asset(*ctx->assets, *policy, path);
        if (!answer) return base::fail(answer.error());
        // answer is a local that is not used again, so its body and headers are moved out instead
        // of copied.
        return shell::webview::AssetAnswer{std::move(answer->body), std::move(answer->content_type),
                                           std::move(answer->content_security_policy), answer->deflated};
    };
}

void use_shell_windows(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores) {
    // The constructor argument is read before the assignment replaces services.windows.
    services.windows = std::make_shared<ShellWindows>(services, services.windows, stores);
    command::ports(app).set(make_shell_windows_port(app, services, stores));
    webview_scale::init(app);
}

}  // namespace tamberlo_desktop_lib::window
