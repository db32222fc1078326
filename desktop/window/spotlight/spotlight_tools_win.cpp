#include "desktop/window/spotlight/spotlight_tools.h"

#include "desktop/command/ports.h"
#include "desktop/app/services/overlay_forwarding.h"
#include "desktop/window/spotlight/spotlight_middle_click.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "desktop/window/overlay/overlay_port.h"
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

void use_spotlight_tools(shell::App& app, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores) {
    set_stores(stores);
    services.overlay = std::make_shared<SpotlightTools>(services.overlay, stores);
    OverlayParts parts;
    parts.toggle_spotlight = &spotlight::open_spotlight;
    parts.toggle_magnifier = &magnifier::open_magnifier;
    parts.close_magnifier_if_open = [](shell::App& a) { return magnifier::close_magnifier_if_open(a); };
    command::ports(app).set(std::make_shared<OverlayPortAdapter>(app, std::move(parts)));
}

}  // namespace tamberlo_desktop_lib::window::spotlight
