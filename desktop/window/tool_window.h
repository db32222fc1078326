#pragma once
// The native tool windows of the spotlight, the magnifier and the screen zoom: their family of
// attributes (one borderless top-most window over one monitor), and the opening steps they share.

#include <string>

#include "shell/native_window.h"

namespace tamberlo_desktop_lib::window::tool_window {

struct Look {
    const char* label;
    const char* title;
    bool visible;      // when created
    bool transparent;  // per-pixel alpha
};

// Inner size and position are the monitor's; no frame, no shadow, top-most, not in the taskbar,
// not resizable, may take the focus.
shell::NativeWindowAttributes attributes(const Look& look, const shell::MonitorGeometry& monitor);

}  // namespace tamberlo_desktop_lib::window::tool_window
