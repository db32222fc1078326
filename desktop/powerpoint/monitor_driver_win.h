#pragma once
// The monitor's driver in the running program: the show over COM (session_win, finding_win) and
// the native window facts over Win32. Monitor thread only.

#include <memory>

#include "desktop/powerpoint/monitor_driver.h"

namespace tamberlo_desktop_lib::powerpoint {

std::unique_ptr<ShowOps> make_win32_show_ops();

// The app's platform with the foreground, process and visibility facts of Win32.
class Win32MonitorPlatform : public AppMonitorPlatform {
public:
    using AppMonitorPlatform::AppMonitorPlatform;
    WindowId foreground_window() override;
    std::uint32_t window_process(WindowId window) override;
    std::uint32_t current_process() override;
    bool is_window(WindowId window) override;
    bool is_window_visible(WindowId window) override;
    bool set_foreground(WindowId window) override;
};

std::unique_ptr<MonitorDriver> make_windows_driver(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint
