#pragma once
// For tests that make a cursor current and read back what the system reports: a visible top-most
// window of the test, in the foreground, with the pointer over it.

#include <windows.h>

namespace system_cursor::testing {

// Null when no window could be made (GetLastError tells why).
inline HWND foreground_window_under_pointer(const wchar_t* class_name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name;
    ::RegisterClassW(&wc);
    // Wine starts its desktop process on a program's first window and may refuse windows until it
    // is up.
    HWND window = nullptr;
    for (int attempt = 0; attempt < 50 && window == nullptr; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        window = ::CreateWindowExW(WS_EX_TOPMOST, class_name, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                   nullptr, wc.hInstance, nullptr);
    }
    if (!window) return nullptr;
    ::SetForegroundWindow(window);
    ::SetCursorPos(100, 100);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    return window;
}

}  // namespace system_cursor::testing
