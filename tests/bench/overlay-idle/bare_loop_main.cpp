// The reference for the overlay's idle cost: a program that does nothing but what the overlay's
// event loop does between ticks, every 16 ms: one hidden window, a waitable timer (high
// resolution where the system has it, else a normal one with the timer period raised to 1 ms),
// MsgWaitForMultipleObjectsEx on it and the message queue, and a message pump. It runs until it
// is killed. Any arguments are DLL names it loads first (the memory benchmark passes the system
// DLLs the overlay imports, to tell their cost from the overlay's own).

#include <windows.h>
#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!LoadLibraryA(argv[i])) return 2;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OverlayIdleBareLoop";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"bare loop",
                                WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    if (!hwnd) return 1;

    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (!timer) {
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        timeBeginPeriod(1);
    }
    if (!timer) return 1;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return 0;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        LARGE_INTEGER due;
        due.QuadPart = -160'000;  // 16 ms, relative, in 100 ns units
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}
