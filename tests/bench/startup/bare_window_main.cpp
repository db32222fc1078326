// The reference for the main program's start-up: a bare Win32 program that registers a class,
// creates and shows one window, and prints "ready" from inside its message loop, at the first
// message it takes from the queue, with how long the process took to reach main (measured as the
// main program measures its own). Then it ends; with the argument "hold" it stays until it is
// killed, keeping the Wine session's desktop up between the timed starts.

#include <windows.h>

#include <cstdio>
#include <cstring>

// Milliseconds since the process was created; -1 when unknown.
static double process_age_ms() {
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

int main(int argc, char** argv) {
    const double at_main = process_age_ms();
    const bool hold = argc > 1 && std::strcmp(argv[1], "hold") == 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"StartupBareWindow";
    if (!RegisterClassExW(&wc)) return 1;
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"bare window", WS_POPUP, 0, 0, 64, 64, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    PostMessageW(hwnd, WM_APP, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP) {
            std::printf("ready process_start_ms=%.1f\n", at_main);
            std::fflush(stdout);
            if (hold) continue;
            DestroyWindow(hwnd);
            PostQuitMessage(0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
