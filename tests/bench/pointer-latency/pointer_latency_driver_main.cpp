// Stands in for tamberlo-desktop.exe for the pointer latency benchmark (built under that name
// beside a copy of tamberlo-cursor.exe, because the overlay only talks to a server of that name):
// serves the cursor pipe, starts the overlay with a skin whose hot spot is its top-left corner,
// then moves the pointer many times and times each move until the overlay window stands at the
// new place. Beside every move it times one 1 ms one-shot timer of the kind the overlay's loop
// waits on (high resolution where the system has it, else a normal one with the timer period
// raised to 1 ms), so that each figure can be given in that timer's periods on the same machine
// at the same moment: the overlay cannot follow faster than its own timer lets it tick, unless
// something wakes it.
//
//   tamberlo-desktop.exe SKIN_PNG MOVES [MOVER_PORT]
//
// MOVER_PORT: under Wine, the port on 127.0.0.1 of xtest_mover.py, which moves the X pointer as a
// mouse does; the input series then send it their moves, and wait pumping this program's messages
// (the pointer is over its window: this program hands the X server's motion to Wine, as the
// program under a real mouse does). Without it they use SendInput, which is the mouse's path on
// Windows but under Wine leaves the X pointer behind.
//
// Five series, each printed as a "figure" line:
//   input, over          moves as a mouse makes them (the low-level hook sees them), one every
//                        timer period or so, the hot spot at the window's top-left corner: under
//                        Wine the X server gives each move to the window under the pointer, here
//                        the overlay's own, so its own thread hands the move in and waits for the
//                        hook
//   input, beside        the same with the hot spot at the far corner, so that the window is
//                        never under the pointer and the move reaches the overlay only through
//                        its hook, as on Windows, where the overlay never receives input
//   input, beside, rest  the same, each move after 400 ms without any (the loop has gone quiet)
//   warp, moving         SetCursorPos, which no mouse hook sees, one every timer period or so
//   warp, after rest     the same after 400 ms of rest
// The after-rest series have a tenth as many moves (each costs its rest).

#include <winsock2.h>
#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf.h"
#include "tests/bench/overlay_driver_win.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

using cursor_protocol::Action;
using Clock = std::chrono::steady_clock;
constexpr LONG kSide = 64;

using overlay_bench::say;

using overlay_bench::send;

bool shown_at(HWND hwnd, LONG x, LONG y) {
    RECT r{};
    return hwnd && IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && r.left == x && r.top == y &&
           r.right == x + kSide && r.bottom == y + kSide;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The overlay loop's own kind of timer, armed for 1 ms and waited for once.
class OneShot {
public:
    OneShot() {
        timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
        high_resolution_ = timer_ != nullptr;
        if (!timer_) {
            timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            timeBeginPeriod(1);
        }
    }
    ~OneShot() {
        if (!high_resolution_) timeEndPeriod(1);
        if (timer_) CloseHandle(timer_);
    }
    bool high_resolution() const { return high_resolution_; }
    // The time the 1 ms wait took, in ms.
    double period() {
        const auto start = Clock::now();
        LARGE_INTEGER due;
        due.QuadPart = -10'000;  // 1 ms, relative, in 100 ns units
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        WaitForSingleObject(timer_, INFINITE);
        return ms_since(start);
    }

private:
    HANDLE timer_ = nullptr;
    bool high_resolution_ = false;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// A window of ours under the whole test area: Wine warps the pointer only over one of its own
// windows.
HWND make_background() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(40, 40, 40));
    wc.lpszClassName = L"PointerLatencyBackground";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"background",
                                WS_POPUP | WS_VISIBLE, 500, 200, 600, 500, nullptr, nullptr,
                                wc.hInstance, nullptr);
    UpdateWindow(hwnd);
    for (int i = 0; i < 30; ++i) {
        pump();
        Sleep(10);
    }
    return hwnd;
}

// An absolute move of the primary screen in its 0..65535 units, rounded up so that the system's
// mapping (x * width / 65536, rounded down) gives exactly the pixel asked for. Relative moves
// would go through the pointer acceleration.
void move_by_input(POINT to) {
    const LONGLONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((to.x * 65536LL + w - 1) / w);
    input.mi.dy = static_cast<LONG>((to.y * 65536LL + h - 1) / h);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// The mouse of the X server, through xtest_mover.py.
class XMover {
public:
    bool connect(int port) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) return false;
        const BOOL nodelay = TRUE;
        setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool move(POINT to) {
        const std::int32_t xy[2] = {static_cast<std::int32_t>(to.x), static_cast<std::int32_t>(to.y)};
        return ::send(socket_, reinterpret_cast<const char*>(xy), sizeof xy, 0) == sizeof xy;
    }
    ~XMover() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 4) {
        say("usage: tamberlo-desktop.exe SKIN_PNG MOVES [MOVER_PORT]");
        return 2;
    }
    const std::string skin_path = base::narrow(argv[1]);
    const int moves = std::max(10, _wtoi(argv[2]));
    // A line before each move, for a run beside a traced server (trace.sh): it costs time of its
    // own, so figures of such a run are not the benchmark's.
    const bool marks = _wgetenv(L"POINTER_LATENCY_MARKS") != nullptr;
    XMover mover;
    const bool x_mover = argc == 4;
    if (x_mover && !mover.connect(_wtoi(argv[3]))) {
        say("FAIL cannot reach the X pointer mover");
        return 1;
    }

    const HANDLE pipe = overlay_bench::create_pipe();
    if (pipe == INVALID_HANDLE_VALUE) return 1;

    make_background();
    POINT origin{600, 300};
    SetCursorPos(origin.x, origin.y);
    Sleep(100);
    GetCursorPos(&origin);

    PROCESS_INFORMATION pi{};
    if (!overlay_bench::start_overlay(pi)) {
        return 1;
    }
    const auto fail = [&](const std::string& why) {
        say("FAIL " + why);
        TerminateProcess(pi.hProcess, 9);
        return 1;
    };
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return fail("the overlay did not connect: " + std::to_string(GetLastError()));

    cursor_protocol::SkinData skin;
    skin.normal = skin_path;
    skin.size = 64;  // hot spot (0, 0) first: the window's corner is the pointer
    Action::Init init;
    init.skin = skin;
    init.size = kSide;
    init.opacity = 1.0;
    init.position = "top-left";
    init.always_visible = true;  // Wine reports the cursor hidden while no window of ours has focus
    init.system_cursor_visible = true;
    if (!send(pipe, init)) return fail("cannot write to the overlay");

    const auto start = Clock::now();
    HWND hwnd = nullptr;
    while (!shown_at(hwnd, origin.x, origin.y)) {
        if (Clock::now() - start > std::chrono::seconds(30))
            return fail("the overlay did not show the skin at the pointer");
        if (!hwnd) hwnd = FindWindowW(L"TamberloCursorOverlay", nullptr);
        Sleep(5);
    }

    OneShot timer;
    say(std::string("timer: ") + (timer.high_resolution() ? "high resolution" : "normal, period raised to 1 ms") +
        "; input moves: " + (x_mover ? "X server motion (XTest)" : "SendInput"));

    struct Series {
        const char* name;
        bool input;
        bool rest;
        bool beside;  // the hot spot at the skin's far corner: the window is never under the pointer
    };
    const Series series[] = {{"input, over", true, false, false},
                             {"input, beside", true, false, true},
                             {"input, beside, rest", true, true, true},
                             {"warp, moving", false, false, false},
                             {"warp, after rest", false, true, false}};
    POINT at = origin;
    bool beside = false;
    for (const Series& s : series) {
        // Where the window stands for the pointer at p.
        const LONG shift = s.beside ? kSide : 0;
        const auto corner = [shift](POINT p) { return POINT{p.x - shift, p.y - shift}; };
        if (s.beside != beside) {
            cursor_protocol::SkinData moved_spot = skin;
            moved_spot.offset_x = moved_spot.offset_y = s.beside ? 64 : 0;
            if (!send(pipe, Action(Action::ChangeSkin{moved_spot}))) return fail("cannot write to the overlay");
            const auto since = Clock::now();
            while (!shown_at(hwnd, corner(at).x, corner(at).y)) {
                if (Clock::now() - since > std::chrono::seconds(10)) return fail("the new hot spot was not drawn");
                pump();
                Sleep(1);
            }
            beside = s.beside;
        }
        const int count = s.rest ? std::max(5, moves / 10) : moves;
        std::vector<double> latencies, periods;
        for (int i = 0; i < count; ++i) {
            // The stand-in's own window takes what the last move sent it, well before the next.
            pump();
            if (s.rest) Sleep(400);
            periods.push_back(timer.period());
            // Steps of 17 and 13 px within a 340 x 260 px box, so that every move changes both.
            const LONG dx = (i % 20 == 19) ? -17 * 19 : 17;
            const LONG dy = (i % 20 == 19) ? ((i / 20) % 2 ? -13 : 13) : 0;
            const POINT to{at.x + dx, at.y + dy};
            const POINT window_at = corner(to);
            if (marks) say("mark " + std::string(s.name) + " " + std::to_string(i));
            const auto moved = Clock::now();
            if (s.input && x_mover) {
                if (!mover.move(to)) return fail("the X pointer mover is gone");
            } else if (s.input) {
                move_by_input(to);
            } else {
                SetCursorPos(to.x, to.y);
            }
            while (!shown_at(hwnd, window_at.x, window_at.y)) {
                if (Clock::now() - moved > std::chrono::seconds(2)) {
                    POINT now{};
                    GetCursorPos(&now);
                    RECT r{};
                    GetWindowRect(hwnd, &r);
                    return fail(std::string(s.name) + ": move " + std::to_string(i) + " to (" +
                                std::to_string(to.x) + ", " + std::to_string(to.y) +
                                ") not followed within 2 s; the pointer is at (" + std::to_string(now.x) +
                                ", " + std::to_string(now.y) + "), the window at (" +
                                std::to_string(r.left) + ", " + std::to_string(r.top) + ")");
                }
                if (s.input && x_mover) pump();
                SwitchToThread();
            }
            latencies.push_back(ms_since(moved));
            if (marks) say("followed " + std::string(s.name) + " " + std::to_string(i) + " " + std::to_string(latencies.back()) + " ms");
            at = to;
        }
        const double period = percentile(periods, 0.5);
        char line[320];
        std::snprintf(line, sizeof line,
                      "figure %-20s moves %4d  median %6.2f ms (%.2f periods)  p95 %6.2f ms (%.2f periods)  "
                      "max %6.2f ms;  1 ms timer period: median %.2f ms, p95 %.2f ms",
                      s.name, count, percentile(latencies, 0.5), percentile(latencies, 0.5) / period,
                      percentile(latencies, 0.95), percentile(latencies, 0.95) / period,
                      percentile(latencies, 1.0), period, percentile(periods, 0.95));
        say(line);
    }

    CloseHandle(pipe);
    if (WaitForSingleObject(pi.hProcess, 10'000) != WAIT_OBJECT_0)
        return fail("the overlay did not end when the pipe closed");
    return 0;
}
