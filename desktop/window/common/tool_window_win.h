#pragma once
// The opening steps that the spotlight and the magnifier share: a native window over the monitor
// under the pointer, layered, shown again without being activated. Main thread.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "shell/native_window.h"

namespace tamberlo_desktop_lib::window::tool_window {

struct Opened {
    std::shared_ptr<shell::NativeWindow> window;
    HWND hwnd = nullptr;
    shell::MonitorGeometry monitor;
    std::uint32_t client_width = 0, client_height = 0;
};

using AttributeBuilder =
    std::function<shell::NativeWindowAttributes(const shell::MonitorGeometry&)>;

// The monitor that holds the pointer.
base::Result<shell::MonitorGeometry> monitor_under_pointer();

// Creates the window from the builder over the monitor under the pointer, sets its size and
// position again, makes it click-through when asked, adds WS_EX_LAYERED, hides it and shows it
// without activation, and reads its client size. A failure destroys what was created.
base::Result<Opened> open(shell::App& app, const AttributeBuilder& attributes, bool click_through);

// A tool window's own procedure, put in front of the window's, with its data. Every message the
// procedure does not end goes on through call_next. The data is found in a table of this process,
// not in a window property, so a message costs no server request to find it; the procedure is
// taken out after its WM_NCDESTROY. Main thread, the window's.
using Procedure = LRESULT (*)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* data);

// The common input of a tool window: its procedure with its data, then a 16 ms timer (id 1).
// False when the procedure could not be installed (the caller then destroys the window).
bool install_procedure(HWND hwnd, Procedure procedure, void* data);
// The window's procedure from before install_procedure, for a message of a tool window's own.
LRESULT call_next(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
bool start_timer(HWND hwnd);
// Reads one WM_INPUT of the mouse or the keyboard; false for anything else.
bool read_raw_input(LPARAM lparam, RAWINPUT& out);
// A press (not a release) of Escape.
bool is_escape_press(const RAWINPUT& input);

inline constexpr UINT kFlagsHide =
    SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
inline constexpr UINT kFlagsShow =
    SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
inline constexpr UINT_PTR kTimerId = 1;

}  // namespace tamberlo_desktop_lib::window::tool_window
