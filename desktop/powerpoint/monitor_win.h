#pragma once
// The monitor thread's platform on Windows: a single-threaded apartment and the thread's message
// pump.

#include "desktop/powerpoint/monitor.h"

namespace tamberlo_desktop_lib::powerpoint {

struct WindowsMonitorOptions {
    // Test hook: enter the multithreaded apartment first, so that the apartment-threaded start-up
    // fails as it would where COM cannot be entered.
    bool enter_multithreaded_first = false;
};

MonitorEnvironment windows_monitor_environment(WindowsMonitorOptions options = {});

}  // namespace tamberlo_desktop_lib::powerpoint
