// Stands in for tamberlo-desktop.exe for the idle benchmark (built under that name beside a copy
// of tamberlo-cursor.exe, because the overlay only talks to a server of that name): serves the
// cursor pipe, starts the overlay, shows a skin at a still pointer, says "ready", then holds for
// the given seconds while the script measures, checks the overlay is still shown where it was, and
// closes the pipe, which ends the overlay.
//
//   tamberlo-desktop.exe SKIN_PNG HOLD_SECONDS

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "tests/bench/overlay_driver_win.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

namespace {

using cursor_protocol::Action;
using Clock = std::chrono::steady_clock;

using overlay_bench::say;

using overlay_bench::send;

bool shown_at(LONG x, LONG y, LONG side) {
    HWND hwnd = FindWindowW(L"TamberloCursorOverlay", nullptr);
    RECT r{};
    return hwnd && IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && r.left == x && r.top == y &&
           r.right == x + side && r.bottom == y + side;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        say("usage: tamberlo-desktop.exe SKIN_PNG HOLD_SECONDS");
        return 2;
    }
    const std::string skin_path = base::narrow(argv[1]);
    const DWORD hold_ms = static_cast<DWORD>(_wtoi(argv[2])) * 1000;

    const HANDLE pipe = overlay_bench::create_pipe();
    if (pipe == INVALID_HANDLE_VALUE) return 1;

    // Wine refuses to warp the pointer while it cannot grab it: then the pointer stays where it is,
    // which serves as well, as long as it does not move.
    SetCursorPos(700, 400);
    Sleep(100);
    POINT p{};
    GetCursorPos(&p);

    PROCESS_INFORMATION pi{};
    if (!overlay_bench::start_overlay(pi)) {
        return 1;
    }
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        say("FAIL the overlay did not connect: " + std::to_string(GetLastError()));
        return 1;
    }

    cursor_protocol::SkinData skin;
    skin.normal = skin_path;
    skin.size = 64;
    Action::Init init;
    init.skin = skin;
    init.size = 128;
    init.opacity = 1.0;
    init.position = "top-left";
    init.always_visible = true;  // Wine reports the cursor hidden while no window of ours has focus
    init.system_cursor_visible = true;
    send(pipe, init);

    const auto start = Clock::now();
    while (!shown_at(p.x, p.y, 128)) {
        if (Clock::now() - start > std::chrono::seconds(20)) {
            say("FAIL the overlay did not show the skin at the pointer");
            TerminateProcess(pi.hProcess, 9);
            return 1;
        }
        Sleep(20);
    }
    // Let the loop settle into its quiet pace before the script measures.
    Sleep(1000);
    say("ready");
    Sleep(hold_ms);
    const bool still = shown_at(p.x, p.y, 128);
    say(still ? "still shown" : "FAIL the overlay is no longer shown at the pointer");

    CloseHandle(pipe);
    if (WaitForSingleObject(pi.hProcess, 10'000) != WAIT_OBJECT_0) {
        say("FAIL the overlay did not end when the pipe closed");
        TerminateProcess(pi.hProcess, 9);
        return 1;
    }
    return still ? 0 : 1;
}
