#pragma once
// The monitor thread with the program's driver, for test programs that have no webview host: the
// controls windows cannot be built there, so they count as opened. Everything else is the real one.

#include <memory>

#include <nlohmann/json.hpp>

#include "desktop/powerpoint/monitor_driver_win.h"
#include "desktop/powerpoint/monitor_win.h"

namespace tamberlo_desktop_lib::powerpoint::testing {

class NoControlsPlatform final : public Win32MonitorPlatform {
public:
    using Win32MonitorPlatform::Win32MonitorPlatform;
    base::Status open_controls(ControlsIdle&) override { return {}; }
};

inline MonitorEnvironment monitor_without_controls() {
    auto env = windows_monitor_environment();
    env.make_driver = [](shell::App& app) {
        return std::unique_ptr<MonitorDriver>(std::make_unique<ShowDriver>(
            app, make_win32_show_ops(), std::make_unique<NoControlsPlatform>(app)));
    };
    return env;
}

// The fake's requests for a saved 12-slide deck "Talk.pptx" presented full screen (SlideIDs 256 on).
inline nlohmann::json twelve_slide_show() {
    using nlohmann::json;
    json slides = json::array();
    for (int i = 0; i < 12; ++i)
        slides.push_back(json{{"id", 256 + i}, {"colour", {20 * i, 200 - 10 * i, 90}}});
    return json::array({
        json{{"op", "presenter"}},
        json{{"op", "register_active"}, {"object", "app"}, {"progid", "PowerPoint.Application"}},
        json{{"op", "deck"}, {"key", "talk"}, {"slides", slides}, {"name", "Talk.pptx"},
             {"path", "C:\\Decks"}, {"full_name", "C:\\Decks\\Talk.pptx"}},
        json{{"op", "show"}, {"deck", "talk"}},
    });
}

}  // namespace tamberlo_desktop_lib::powerpoint::testing
