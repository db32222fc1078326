/*
 * Adds the magnifier to the overlay tools by wrapping the object already in services.overlay,
 * which still gets the calls not overridden here. The state must be registered before the first
 * toggle, which otherwise only logs a warning.
 */
#include "desktop/window/magnifier/magnifier_tools.h"

#include "desktop/app/services/overlay_forwarding.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::magnifier {
namespace {

class MagnifierTools final : public services::ForwardingOverlayTools {
public:
    using ForwardingOverlayTools::ForwardingOverlayTools;

    void register_states(shell::App& app) override {
        inner().register_states(app);
        app.manage<State>();
    }
    // Qualified because the member hides the free function of the same name.
    void open_magnifier(shell::App& app) override { magnifier::open_magnifier(app); }
};

}  // namespace

void use_magnifier_tools(shell::App&, services::Services& services,
                         std::shared_ptr<shell::StoreCollection> stores) {
    set_stores(std::move(stores));
    services.overlay = std::make_shared<MagnifierTools>(services.overlay);
}

}  // namespace tamberlo_desktop_lib::window::magnifier
