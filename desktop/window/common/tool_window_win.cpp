#include "desktop/window/common/tool_window_win.h"

#include <commctrl.h>

#include "base/win/error_text.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::tool_window {
base::Result<shell::MonitorGeometry> monitor_under_pointer() {
    POINT p{};
    if (!::GetCursorPos(&p))
        return base::fail("GetCursorPos failed: " + base::win::last_error_text());
    HMONITOR monitor = ::MonitorFromPoint(p, MONITOR_DEFAULTTONULL);
    if (!monitor) return base::fail("no monitor holds the pointer");
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info))
        return base::fail("GetMonitorInfoW failed: " + base::win::last_error_text());
    const RECT& r = info.rcMonitor;
    return shell::MonitorGeometry{std::uint32_t(r.right - r.left), std::uint32_t(r.bottom - r.top),
                                  r.left, r.top};
}

base::Result<Opened> open(shell::App& app, const AttributeBuilder& attributes, bool click_through) {
    auto monitor = monitor_under_pointer();
    if (!monitor) return base::fail(monitor.error());
    const shell::MonitorGeometry geometry = *monitor;
    auto created = shell::create_native_window(app, [&] { return attributes(geometry); });
    if (!created) return base::fail(created.error());
    Opened out;
    out.window = *created;
    out.monitor = geometry;
    out.hwnd = reinterpret_cast<HWND>(out.window->handle());
    auto fail = [&](std::string why) -> base::Result<Opened> {
        // Never half-open: what was created goes again.
        (void)out.window->close();
        return base::fail(std::move(why));
    };
    if (auto sized = out.window->set_inner_size(geometry.width, geometry.height); !sized)
        return fail(sized.error());
    if (auto placed = out.window->set_outer_position(geometry.left, geometry.top); !placed)
        return fail(placed.error());
    if (click_through) {
        if (auto through = out.window->set_ignore_cursor_events(true); !through)
            return fail(through.error());
    }
    const LONG ex = ::GetWindowLongW(out.hwnd, GWL_EXSTYLE);
    ::SetWindowLongA(out.hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // Shown activated at creation; hidden so Windows activates another window, then shown with
    // the new style without activation.
    ::SetWindowPos(out.hwnd, nullptr, 0, 0, 0, 0, kFlagsHide);
    if (!::SetWindowPos(out.hwnd, nullptr, 0, 0, 0, 0, kFlagsShow))
        return fail("SetWindowPos failed: " + base::win::last_error_text());
    RECT client{};
    if (!::GetClientRect(out.hwnd, &client))
        return fail("GetClientRect failed: " + base::win::last_error_text());
    out.client_width = std::uint32_t(client.right - client.left);
    out.client_height = std::uint32_t(client.bottom - client.top);
    return out;
}

bool install_subclass(HWND hwnd, SUBCLASSPROC proc, std::uint32_t id, void* data) {
    return ::SetWindowSubclass(hwnd, proc, id, reinterpret_cast<DWORD_PTR>(data));
}

bool start_timer(HWND hwnd) {
    return ::SetTimer(hwnd, kTimerId, 16, nullptr) != 0;
}

bool read_raw_input(LPARAM lparam, RAWINPUT& out) {
    auto raw = reinterpret_cast<HRAWINPUT>(lparam);
    UINT size = 0;
    // Device reports of other kinds can be longer than the structure: those are not ours.
    if (::GetRawInputData(raw, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 ||
        size == 0 || size > sizeof out)
        return false;
    if (::GetRawInputData(raw, RID_INPUT, &out, &size, sizeof(RAWINPUTHEADER)) == UINT(-1))
        return false;
    return out.header.dwType == RIM_TYPEMOUSE || out.header.dwType == RIM_TYPEKEYBOARD;
}

bool is_escape_press(const RAWINPUT& input) {
    return input.header.dwType == RIM_TYPEKEYBOARD && input.data.keyboard.VKey == VK_ESCAPE &&
           !(input.data.keyboard.Flags & RI_KEY_BREAK);
}

}  // namespace tamberlo_desktop_lib::window::tool_window
