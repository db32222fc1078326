#include "desktop/window/common/tool_window_win.h"

#include <mutex>
#include <optional>
#include <vector>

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

namespace {

struct Installed {
    HWND hwnd;
    Procedure procedure;
    void* data;
    WNDPROC next;
};

// A few tool windows at most: a short list, searched without a request to the server, unlike a
// window property (which a comctl32 subclass looks up twice per message).
std::mutex installed_mutex;
std::vector<Installed> installed;

std::optional<Installed> find_installed(HWND hwnd) {
    std::lock_guard lock(installed_mutex);
    for (const auto& entry : installed)
        if (entry.hwnd == hwnd) return entry;
    return std::nullopt;
}

LRESULT CALLBACK front_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto entry = find_installed(hwnd);
    if (!entry) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    const LRESULT result = entry->procedure(hwnd, message, wparam, lparam, entry->data);
    if (message == WM_NCDESTROY) {
        // The window is gone: its procedure goes too (the tool has freed its data by now). Put
        // back only while ours is still the window's, so that a procedure installed after ours
        // keeps its place.
        if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &front_procedure)
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry->next));
        std::lock_guard lock(installed_mutex);
        std::erase_if(installed, [hwnd](const Installed& e) { return e.hwnd == hwnd; });
    }
    return result;
}

}  // namespace

bool install_procedure(HWND hwnd, Procedure procedure, void* data) {
    if (!hwnd || !procedure || find_installed(hwnd)) return false;
    {
        // Listed first: a message sent while the procedure is being replaced finds it.
        std::lock_guard lock(installed_mutex);
        installed.push_back({hwnd, procedure, data, nullptr});
    }
    ::SetLastError(0);
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&front_procedure)));
    std::lock_guard lock(installed_mutex);
    if (!previous && ::GetLastError() != 0) {
        std::erase_if(installed, [hwnd](const Installed& e) { return e.hwnd == hwnd; });
        return false;
    }
    for (auto& entry : installed)
        if (entry.hwnd == hwnd) entry.next = previous;
    return true;
}

LRESULT call_next(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto entry = find_installed(hwnd);
    if (!entry || !entry->next) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    return ::CallWindowProcW(entry->next, hwnd, message, wparam, lparam);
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
