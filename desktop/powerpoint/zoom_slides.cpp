// The zoom's slide keys' view of the presentation bridge: the bridge's side of the zoom's
// SlideBridge seam (screenzoom_link.h), kept beside the bridge it reads.

#include "desktop/powerpoint/annotation.h"
#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/show_state.h"
#include "desktop/window/screenzoom/screenzoom_link.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

class AppSlideBridge final : public SlideBridge {
public:
    // Keeps references only, so the app and its bridge must outlive this object.
    AppSlideBridge(shell::App& app, powerpoint::Bridge& bridge) : app_(app), bridge_(bridge) {}

    // Hands out the bridge's own lock rather than a separate one, so slide keys from the zoom
    // queue in the same order as the bridge's other turns.
    powerpoint::TurnQueue& navigation_lock() override { return bridge_.navigate_lock; }
    command::PowerPointState status_snapshot() override {
        return powerpoint::status_snapshot(app_);
    }
    bool leaving() override { return bridge_.leaving.load(); }
    base::Result<command::PowerPointState> navigate(const std::string& session_id,
                                                    std::int32_t direction) override {
        // Takes no lock in this method: a caller that needs its turn kept in order holds
        // navigation_lock() around the call. A failed request comes back unchanged as the error.
        return powerpoint::request(app_,
                                   powerpoint::requests::Navigate{session_id, direction});
    }

private:
    shell::App& app_;
    powerpoint::Bridge& bridge_;
};

}  // namespace

std::unique_ptr<SlideBridge> app_slide_bridge(shell::App& app) {
    auto* bridge = app.try_state<powerpoint::Bridge>();
    // Without a Bridge in the app's state the result is null, so callers must check it before use.
    if (!bridge) return nullptr;
    return std::make_unique<AppSlideBridge>(app, *bridge);
}

bool slide_show_flag(shell::App& app) {
    return powerpoint::slide_show_running(app);
}

bool is_current_slide_page(shell::App& app, const command::PowerPointState& snapshot) {
    return powerpoint::is_current_page(app, snapshot);
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
