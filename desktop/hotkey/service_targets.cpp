/*
 * Carries out what a fired hotkey asks for by passing the call on to the toolbar, the overlay, the
 * canvas or the onboarding code. Saving a screenshot and toggling the cursor go through the app's
 * command ports instead, which are looked up at each call and may be empty; such a call logs a
 * warning and does nothing else. The object has no state of its own beyond a reference to the
 * services.
 */
#include "base/log.h"
#include "cursor_protocol/types.h"
#include "desktop/command/ports.h"
#include "desktop/hotkey/targets.h"
#include "desktop/onboarding/onboarding.h"
#include "desktop/app/services/services.h"
#include "desktop/window/canvas/canvas.h"

namespace tamberlo_desktop_lib::hotkey {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::hotkey";

void missing(const char* operation) { base::log::warn(kTarget, std::string("not available yet: ") + operation); }

class ServiceTargets final : public Targets {
public:
    explicit ServiceTargets(const services::Services& services) : services_(services) {}

    void switch_tool(shell::App& app, const std::string& name, const std::optional<std::string>& source) override {
        services_.toolbar->switch_tool(app, name, source);
    }
    bool read_auto_expand(shell::App& app) override { return services_.toolbar->read_auto_expand(app); }
    void set_toolbar_expanded(shell::App& app, bool expanded) override {
        services_.toolbar->set_toolbar_expanded(app, expanded);
    }
    void toggle_toolbar_visible(shell::App& app) override { services_.toolbar->toggle_toolbar_visible(app); }
    void trace_brush_cursor(shell::App&, const std::string& trace_id, const std::string& label) override {
        window::canvas::trace_brush_cursor(trace_id, label);
    }
    void begin_cursor_trace(shell::App& app, const std::string& trace_id) override {
        window::canvas::begin_cursor_trace(app, trace_id);
    }
    bool intercept_screen_zoom(shell::App& app) override { return onboarding::intercept_screen_zoom(app); }
    std::optional<std::uint64_t> begin_screenzoom_session(shell::App& app) override {
        return services_.overlay->begin_screenzoom_session(app);
    }
    void open_prepared_screenzoom_session(shell::App& app, std::uint64_t session_id) override {
        services_.overlay->open_prepared_screenzoom_session(app, session_id);
    }
    // Already on the blocking pool; the save tells the user itself, so its outcome is dropped.
    void save_screenshot(shell::App& app) override {
        // The port is fetched anew at each call, so one that was empty at an earlier press does
        // not stay so here. This method returns nothing, which leaves the warning as the only sign
        // of an empty port.
        auto screenshots = command::ports(app).screenshots();
        if (!screenshots) {
            missing("screenshot::save_screenshot");
            return;
        }
        (void)screenshots->screenshot_save(app);
    }
    base::Status toggle_cursor_visible(shell::App& app) override {
        auto cursor = command::ports(app).cursor();
        if (!cursor) {
            missing("window::cursor::send_cursor_action");
            // Here the caller does get a status, so the empty port is returned as an error as well
            // as logged.
            return base::fail(command::kCursorMissing);
        }
        return cursor->send_cursor_action(cursor_protocol::Action{cursor_protocol::Action::ToggleVisible{}});
    }

private:
    // Not owned: the services must outlive every shared pointer that service_targets hands out.
    const services::Services& services_;
};

}  // namespace

std::shared_ptr<Targets> service_targets(const services::Services& services) {
    return std::make_shared<ServiceTargets>(services);
}

}  // namespace tamberlo_desktop_lib::hotkey
