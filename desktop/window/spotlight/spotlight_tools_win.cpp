/*
 * Layers the spotlight over the existing overlay service: its calls are handled here, and state
 * registration also runs the wrapped tools.
 */
#include "desktop/window/spotlight/spotlight_tools.h"

#include "desktop/app/services/overlay_forwarding.h"
#include "desktop/window/spotlight/spotlight_middle_click.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::spotlight {
namespace {

class SpotlightTools final : public services::ForwardingOverlayTools {
public:
    SpotlightTools(std::shared_ptr<services::OverlayTools> inner,
                   std::shared_ptr<shell::StoreCollection> stores)
        : ForwardingOverlayTools(std::move(inner)), stores_(std::move(stores)) {}

    void register_states(shell::App& app) override {
        inner().register_states(app);
        // Without this state open_spotlight finds nothing to claim, logs a warning and opens no
        // window.
        register_state(app, stores_.get());
    }
    void install_spotlight_middle_click(shell::App& app) override {
        spotlight_middle_click::install(app, stores_);
    }
    void open_spotlight(shell::App& app) override { spotlight::open_spotlight(app); }

private:
    std::shared_ptr<shell::StoreCollection> stores_;
};

}  // namespace

void use_spotlight_tools(services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores) {
    // The window code holds the stores separately, since its wheel handler has no access to the
    // wrapper.
    set_stores(stores);
    // The current overlay becomes the inner one before the assignment replaces it, so a second
    // call would wrap the first wrapper.
    services.overlay = std::make_shared<SpotlightTools>(services.overlay, stores);
}

}  // namespace tamberlo_desktop_lib::window::spotlight
