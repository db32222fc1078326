#pragma once
// The toast's layered window (main thread only).

#include <windows.h>

#include "base/result.h"
#include "desktop/window/screenshot_toast/screenshot_toast.h"

namespace tamberlo_desktop_lib::window::screenshot_toast {

// Creates, draws and shows the toast, replacing the one up; the earlier one stays on failure.
base::Status show_screenshot_toast(const ToastRequest& request);
void show_on_main_thread(const ToastRequest& request);
void CALLBACK toast_timer_proc(HWND window, UINT message, UINT_PTR timer, DWORD time);
// The toast being shown on this thread, or null.
HWND current_toast();

}  // namespace tamberlo_desktop_lib::window::screenshot_toast
