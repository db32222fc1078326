#include "desktop/powerpoint/monitor_win.h"

#include <objbase.h>
#include <windows.h>

#include "desktop/powerpoint/dispatch_win.h"
#include "desktop/powerpoint/monitor_driver_win.h"

namespace tamberlo_desktop_lib::powerpoint {

MonitorEnvironment windows_monitor_environment(WindowsMonitorOptions options) {
    MonitorEnvironment env;
    env.com_init = [options]() -> base::Status {
        if (options.enter_multithreaded_first)
            (void)::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hr)) return base::fail(system_com_error_text(hr));
        return {};
    };
    env.com_uninit = [] { ::CoUninitialize(); };
    // Windows of this thread (and COM's own, in a single-threaded apartment) need their messages.
    env.pump = [] {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    };
    // The show over COM and the program's windows.
    env.make_driver = make_windows_driver;
    return env;
}

}  // namespace tamberlo_desktop_lib::powerpoint
