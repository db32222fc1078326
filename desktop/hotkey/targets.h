#pragma once
// What the hotkey handlers act on in other subsystems: the toolbar page, the canvas's brush-cursor
// trace, the screen zoom, screenshots, the tutorial and the cursor overlay. One small port, so
// that the handlers are tested against a fake and bound to the real subsystems as they land.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::services {
struct Services;
}

namespace tamberlo_desktop_lib::hotkey {

class Targets {
public:
    virtual ~Targets() = default;
    // Toolbar.
    virtual void switch_tool(shell::App& app, const std::string& name, const std::optional<std::string>& source) = 0;
    virtual bool read_auto_expand(shell::App& app) = 0;
    virtual void set_toolbar_expanded(shell::App& app, bool expanded) = 0;
    virtual void toggle_toolbar_visible(shell::App& app) = 0;
    // Canvas brush-cursor trace.
    virtual void trace_brush_cursor(shell::App& app, const std::string& trace_id, const std::string& label) = 0;
    virtual void begin_cursor_trace(shell::App& app, const std::string& trace_id) = 0;
    // Tutorial: true when it took the screen-zoom key for its own try-out.
    virtual bool intercept_screen_zoom(shell::App& app) = 0;
    // Screen zoom: a new session id, or none while one exists.
    virtual std::optional<std::uint64_t> begin_screenzoom_session(shell::App& app) = 0;
    virtual void open_prepared_screenzoom_session(shell::App& app, std::uint64_t session_id) = 0;
    // Screenshot of the canvas hotkey; tells the user itself.
    virtual void save_screenshot(shell::App& app) = 0;
    // Queues the skin-visibility toggle for the cursor overlay program.
    virtual base::Status toggle_cursor_visible(shell::App& app) = 0;
};

// The production binding: the toolbar and screen-zoom operations go to the services that start-up
// holds (read at each call, so a subsystem that plugs in later is reached); the operations whose
// subsystems have not landed log one "not available yet" line. `services` must outlive the app.
std::shared_ptr<Targets> service_targets(const services::Services& services);

}  // namespace tamberlo_desktop_lib::hotkey
