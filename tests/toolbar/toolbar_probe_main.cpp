// toolbar_probe COMMAND [ARGS]: finds tamberlo-desktop's toolbar window and
//   info         prints one JSON line: its outer rectangle, visibility, styles and its monitor
//   move X Y     moves it, as a user's drag would
//   dpi          posts WM_DPICHANGED (96 DPI, no rectangle), as a display-scale change would
//   theme        posts WM_THEMECHANGED
//   altz         presses and releases Alt+Z through SendInput
// Exit code 3 when there is no toolbar window.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND find_toolbar() { return ::FindWindowW(L"TamberloWebviewWindow", L"Tamberlo\u9f20\u6807\u52a9\u624b"); }

void key(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &input, sizeof input);
    ::Sleep(30);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const char* command = argv[1];
    if (std::strcmp(command, "altz") == 0) {
        key(VK_MENU, false);
        key('Z', false);
        key('Z', true);
        key(VK_MENU, true);
        return 0;
    }
    HWND h = find_toolbar();
    if (!h) return 3;
    if (std::strcmp(command, "info") == 0) {
        RECT r{};
        ::GetWindowRect(h, &r);
        MONITORINFO m{};
        m.cbSize = sizeof m;
        ::GetMonitorInfoW(::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &m);
        const LONG ex = ::GetWindowLongW(h, GWL_EXSTYLE);
        std::printf("{\"hwnd\":%llu,\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld,\"visible\":%s,\"topmost\":%s,"
                    "\"toolwindow\":%s,\"appwindow\":%s,\"layered\":%s,\"monitor\":{\"x\":%ld,\"y\":%ld,\"width\":%ld,"
                    "\"height\":%ld}}\n",
                    static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)), r.left, r.top, r.right - r.left,
                    r.bottom - r.top, ::IsWindowVisible(h) ? "true" : "false", ex & WS_EX_TOPMOST ? "true" : "false",
                    ex & WS_EX_TOOLWINDOW ? "true" : "false", ex & WS_EX_APPWINDOW ? "true" : "false",
                    ex & WS_EX_LAYERED ? "true" : "false", m.rcMonitor.left, m.rcMonitor.top,
                    m.rcMonitor.right - m.rcMonitor.left, m.rcMonitor.bottom - m.rcMonitor.top);
        std::fflush(stdout);
        return 0;
    }
    if (std::strcmp(command, "move") == 0 && argc == 4) {
        return ::SetWindowPos(h, nullptr, std::atoi(argv[2]), std::atoi(argv[3]), 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    }
    if (std::strcmp(command, "dpi") == 0) return ::PostMessageW(h, WM_DPICHANGED, MAKEWPARAM(96, 96), 0) ? 0 : 1;
    if (std::strcmp(command, "theme") == 0) return ::PostMessageW(h, WM_THEMECHANGED, 0, 0) ? 0 : 1;
    return 1;
}
