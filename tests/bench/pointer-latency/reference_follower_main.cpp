// The reference for the pointer latency benchmark: the least a follower built like the overlay
// does, built under the overlay's name (tamberlo-cursor.exe) so that the same stand-in drives it.
// A low-level mouse hook on a thread of its own wakes the window's thread, which waits on the same
// 1 ms high-resolution timer and the wake event, reads the pointer and puts a 64 x 64 layered,
// click-through, top-most window at it with the hot spot of the last skin the pipe sent. Nothing
// else: no drawing after the first frame, no diagnostics, no visibility checks. What the overlay
// takes beyond this is its own; what this takes is the platform's (under Wine: the X server, the
// Wine server and the threads that hand a move along).
//
//   tamberlo-cursor.exe   (started by the benchmark's stand-in, which serves the cursor pipe)

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "cursor_protocol/pipe_name.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr int kSide = 64;
HANDLE g_wake = nullptr;
std::atomic<bool> g_exit{false};
std::atomic<int> g_dx{0}, g_dy{0};
std::atomic<bool> g_skin{false};
std::atomic<DWORD> g_hook_thread{0};

LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && wparam == WM_MOUSEMOVE) SetEvent(g_wake);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void hook_thread() {
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, hook_proc, GetModuleHandleW(nullptr), 0);
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the queue, before the id is known
    g_hook_thread = GetCurrentThreadId();
    while (!g_exit && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook) UnhookWindowsHookEx(hook);
}

void take_skin(const std::optional<cursor_protocol::SkinData>& skin, double window) {
    if (!skin || !(skin->size > 0)) return;
    g_dx = static_cast<int>(window * (skin->offset_x / skin->size));
    g_dy = static_cast<int>(window * (skin->offset_y / skin->size));
    g_skin = true;
}

void pipe_thread() {
    const std::wstring name = cursor_protocol::current_cursor_pipe_name();
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 300 && pipe == INVALID_HANDLE_VALUE; ++i) {
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) Sleep(100);
    }
    if (pipe != INVALID_HANDLE_VALUE) {
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
        std::vector<std::uint8_t> buffer(cursor_protocol::kPipeCapacity);
        DWORD read = 0;
        while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            auto action = cursor_protocol::decode_action(std::span(buffer.data(), read));
            if (!action) continue;
            if (const auto* init = std::get_if<cursor_protocol::Action::Init>(&action->value)) take_skin(init->skin, kSide);
            if (const auto* change = std::get_if<cursor_protocol::Action::ChangeSkin>(&action->value))
                take_skin(change->skin, kSide);
            SetEvent(g_wake);
        }
        CloseHandle(pipe);
    }
    g_exit = true;
    SetEvent(g_wake);
}

// A window with a plain half-opaque square, drawn once.
HWND make_window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TamberloCursorOverlay";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE,
                                wc.lpszClassName, L"reference", WS_POPUP, 0, 0, kSide, kSide, nullptr, nullptr,
                                wc.hInstance, nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < kSide * kSide; ++i) pixels[i] = 0x80800000;  // premultiplied half red
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    SIZE size{kSide, kSide};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, dc, &source, 0, &blend, ULW_ALPHA);
    return hwnd;
}

}  // namespace

int main() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    HWND hwnd = make_window();
    std::thread hook(hook_thread);
    std::thread pipe(pipe_thread);

    POINT placed{INT_MIN, INT_MIN};
    int placed_dx = 0, placed_dy = 0;
    bool shown = false;
    while (!g_exit) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        POINT p{};
        const int dx = g_dx, dy = g_dy;
        if (g_skin && GetCursorPos(&p) && (p.x != placed.x || p.y != placed.y || dx != placed_dx || dy != placed_dy)) {
            SetWindowPos(hwnd, HWND_TOPMOST, p.x - dx, p.y - dy, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            placed = p;
            placed_dx = dx;
            placed_dy = dy;
            if (!shown) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
            shown = true;
        }
        LARGE_INTEGER due;
        due.QuadPart = -10'000;  // 1 ms
        SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        HANDLE handles[2] = {g_wake, timer};
        MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    while (!g_hook_thread) Sleep(1);
    PostThreadMessageW(g_hook_thread, WM_QUIT, 0, 0);
    hook.join();
    pipe.join();
    DestroyWindow(hwnd);
    return 0;
}
