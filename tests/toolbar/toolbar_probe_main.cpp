// toolbar_probe COMMAND [ARGS]: finds tamberlo-desktop's toolbar window and
//   info [TITLE] prints one JSON line: its outer rectangle, visibility, styles and its monitor
//                (another of the program's windows by its title: "Floating Ball Guide", ...)
//   move X Y     moves it, as a user's drag would
//   dpi          posts WM_DPICHANGED (96 DPI, no rectangle), as a display-scale change would
//   theme        posts WM_THEMECHANGED
//   altz         presses and releases Alt+Z through SendInput
// and, for what lies under and around it:
//   target X Y W H SECONDS  a plain window there that takes the foreground, prints "ready" and
//                "click N at X Y" for every left click it receives (X Y on the screen), and
//                closes after SECONDS
//   cursor X Y   puts the mouse pointer there
//   click X Y    puts the pointer there and clicks the left button (SendInput); prints which
//                window WindowFromPoint finds there first
//   hit X Y      prints the title of the window WindowFromPoint finds there
//   key VK [shift]  presses and releases a virtual key, with Shift held when asked
//   foreground   prints the title of the foreground window
//   down X Y / moveto X Y / up   presses the left button there, moves the held pointer in steps,
//                releases it (SendInput), as a user's mouse drag does
//   tray ID      posts the tray menu's command ID to the program's tray window, as a click on
//                that menu item does
// Exit code 3 when there is no toolbar window.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The settings window has the same title: the toolbar is the one outside the taskbar.
BOOL CALLBACK find_toolbar_proc(HWND h, LPARAM out) {
    wchar_t cls[64] = {}, title[64] = {};
    ::GetClassNameW(h, cls, 64);
    ::GetWindowTextW(h, title, 64);
    if (std::wcscmp(cls, L"TamberloWebviewWindow") == 0 && std::wcscmp(title, L"Tamberlo\u9f20\u6807\u52a9\u624b") == 0 &&
        (::GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
    }
    return TRUE;
}

HWND find_toolbar() {
    HWND found = nullptr;
    ::EnumWindows(find_toolbar_proc, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring wide(const char* text) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    return out;
}

std::string title_of(HWND h) {
    if (!h) return "";
    wchar_t title[256] = {};
    ::GetWindowTextW(::GetAncestor(h, GA_ROOT), title, 256);
    char out[1024] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, title, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

void mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
    ::Sleep(30);
}

int clicks = 0;

LRESULT CALLBACK target_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) {
        // Where, on the screen: a test tells the click it waits for from one that went through.
        POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ::ClientToScreen(h, &at);
        std::printf("click %d at %ld %ld\n", ++clicks, at.x, at.y);
        std::fflush(stdout);
        return 0;
    }
    if (message == WM_TIMER) {
        ::DestroyWindow(h);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(h, &ps);
        ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
        ::EndPaint(h, &ps);
        return 0;
    }
    return ::DefWindowProcW(h, message, wparam, lparam);
}

int run_target(int x, int y, int w, int h, int seconds) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = target_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TamberloToolbarProbeTarget";
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&wc);
    HWND target = ::CreateWindowExW(0, wc.lpszClassName, L"toolbar probe target", WS_POPUP | WS_VISIBLE, x, y, w, h,
                                    nullptr, nullptr, wc.hInstance, nullptr);
    if (!target) return 1;
    ::SetForegroundWindow(target);
    ::SetTimer(target, 1, static_cast<UINT>(seconds) * 1000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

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
    if (std::strcmp(command, "target") == 0 && argc == 7)
        return run_target(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                          std::atoi(argv[6]));
    if (std::strcmp(command, "cursor") == 0 && argc == 4)
        return ::SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    if ((std::strcmp(command, "click") == 0 || std::strcmp(command, "hit") == 0) && argc == 4) {
        const POINT p{std::atoi(argv[2]), std::atoi(argv[3])};
        ::SetCursorPos(p.x, p.y);
        ::Sleep(60);  // two ticks of the toolbar's cursor poll
        std::printf("%s\n", title_of(::WindowFromPoint(p)).c_str());
        std::fflush(stdout);
        if (command[0] == 'c') {
            mouse(MOUSEEVENTF_LEFTDOWN);
            mouse(MOUSEEVENTF_LEFTUP);
        }
        return 0;
    }
    if (std::strcmp(command, "key") == 0 && argc >= 3) {
        const bool shift = argc == 4 && std::strcmp(argv[3], "shift") == 0;
        if (shift) key(VK_SHIFT, false);
        key(static_cast<WORD>(std::strtol(argv[2], nullptr, 0)), false);
        ::Sleep(60);
        key(static_cast<WORD>(std::strtol(argv[2], nullptr, 0)), true);
        if (shift) key(VK_SHIFT, true);
        return 0;
    }
    if (std::strcmp(command, "down") == 0 && argc == 4) {
        ::SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]));
        ::Sleep(60);
        mouse(MOUSEEVENTF_LEFTDOWN);
        return 0;
    }
    if (std::strcmp(command, "moveto") == 0 && argc == 4) {
        POINT from{};
        ::GetCursorPos(&from);
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
        // Absolute steps: relative moves are scaled by the pointer speed.
        const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN), vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
        const int vw = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
        for (int i = 1; i <= 10; ++i) {
            const int px = from.x + (x - from.x) * i / 10, py = from.y + (y - from.y) * i / 10;
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dx = static_cast<LONG>(((px - vx) * 65535.0 + vw / 2) / (vw - 1));
            input.mi.dy = static_cast<LONG>(((py - vy) * 65535.0 + vh / 2) / (vh - 1));
            input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
            ::SendInput(1, &input, sizeof input);
            ::Sleep(30);
        }
        return 0;
    }
    if (std::strcmp(command, "up") == 0) {
        mouse(MOUSEEVENTF_LEFTUP);
        return 0;
    }
    if (std::strcmp(command, "foreground") == 0) {
        HWND fg = ::GetForegroundWindow();
        std::printf("%s%s\n", title_of(fg).c_str(), fg && fg == find_toolbar() ? " [toolbar]" : "");
        return 0;
    }
    if (std::strcmp(command, "tray") == 0 && argc == 3) {
        HWND tray = ::FindWindowW(L"TamberloTrayWindow", nullptr);
        if (!tray) return 3;
        return ::PostMessageW(tray, WM_COMMAND, MAKEWPARAM(std::atoi(argv[2]), 0), 0) ? 0 : 1;
    }
    if (std::strcmp(command, "altz") == 0) {
        key(VK_MENU, false);
        key('Z', false);
        key('Z', true);
        key(VK_MENU, true);
        return 0;
    }
    HWND h = std::strcmp(command, "info") == 0 && argc == 3
                 ? ::FindWindowW(L"TamberloWebviewWindow", wide(argv[2]).c_str())
                 : find_toolbar();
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
