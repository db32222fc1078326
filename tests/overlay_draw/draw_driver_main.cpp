// Stands in for tamberlo-desktop.exe (it is built under that name, beside a copy of
// tamberlo-cursor.exe, because the overlay only talks to a server of that name): it serves the
// cursor pipe, starts the overlay, sets skins, moves the pointer and asks the test script for
// screenshots of the X display, then measures pointer-to-window latency and CPU.
//
//   tamberlo-desktop.exe WORK_DIR PLAIN_SKIN ENCRYPTED_SKIN_RECORD LEFT_SKIN
//
// A screenshot request is WORK_DIR\shot-N.request with one check per line,
// "name x y rgb R G B" (the pixel has that colour) or "name x y base" (the pixel is as in shot 0);
// the script answers with WORK_DIR\shot-N.done. Figures go to standard output as "figure ..."
// lines.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "cursor_protocol/pipe_name.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

namespace {

using cursor_protocol::Action;
using cursor_protocol::SkinData;
using Clock = std::chrono::steady_clock;

std::wstring g_work;
HANDLE g_pipe = INVALID_HANDLE_VALUE;
int g_failures = 0;
int g_shot = 0;

void fail(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    std::fflush(stdout);
    ++g_failures;
}

bool send(const Action& action) {
    auto bytes = cursor_protocol::encode_pipe_message(action);
    if (!bytes) {
        fail("encode: " + bytes.error());
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(g_pipe, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr)) {
        fail("pipe write failed: " + std::to_string(GetLastError()));
        return false;
    }
    return true;
}

struct Rect {
    LONG left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};

std::string str(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Keeps the background window painted while the overlay moves over it.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void pump_for(DWORD ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
        pump();
        Sleep(1);
    } while (Clock::now() < end);
}

// A magenta window behind the test area, so that transparent overlay pixels are told from black.
HWND make_background() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    wc.lpszClassName = L"OverlayDrawBackground";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName,
                                L"background", WS_POPUP | WS_VISIBLE, 560, 200, 680, 520, nullptr,
                                nullptr, wc.hInstance, nullptr);
    UpdateWindow(hwnd);
    pump_for(300);
    return hwnd;
}

HWND overlay_window() {
    return FindWindowW(L"TamberloCursorOverlay", nullptr);
}

std::optional<Rect> shown_rect(HWND hwnd) {
    RECT r{};
    if (!hwnd || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &r)) return std::nullopt;
    return Rect{r.left, r.top, r.right, r.bottom};
}

// Waits until the overlay shows at `expected`; the time it took, or none.
std::optional<double> wait_for_rect(const Rect& expected, std::chrono::milliseconds timeout,
                                    const char* what) {
    const auto start = Clock::now();
    std::optional<Rect> last;
    while (Clock::now() - start < timeout) {
        last = shown_rect(overlay_window());
        if (last == expected)
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        pump();
        SwitchToThread();
    }
    fail(std::string(what) + ": overlay expected at " + str(expected) + ", is " +
         (last ? str(*last) : "hidden"));
    return std::nullopt;
}

bool wait_hidden(std::chrono::milliseconds timeout, const char* what) {
    const auto start = Clock::now();
    while (Clock::now() - start < timeout) {
        if (!shown_rect(overlay_window())) return true;
        pump();
        SwitchToThread();
    }
    fail(std::string(what) + ": the overlay should be hidden, is at " +
         str(*shown_rect(overlay_window())));
    return false;
}

void press_left(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

struct Check {
    std::string name;
    int x, y;
    bool baseline;
    int r = 0, g = 0, b = 0;
};

// One screenshot of the X display, checked by the script.
void screenshot(const std::vector<Check>& checks) {
    const int n = g_shot++;
    const std::wstring base = g_work + L"\\shot-" + std::to_wstring(n);
    {
        std::ofstream out(std::filesystem::path(base + L".tmp"));
        for (const Check& c : checks) {
            out << c.name << ' ' << c.x << ' ' << c.y;
            if (c.baseline) {
                out << " base\n";
            } else {
                out << " rgb " << c.r << ' ' << c.g << ' ' << c.b << '\n';
            }
        }
    }
    MoveFileExW((base + L".tmp").c_str(), (base + L".request").c_str(), MOVEFILE_REPLACE_EXISTING);
    const auto start = Clock::now();
    while (GetFileAttributesW((base + L".done").c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (Clock::now() - start > std::chrono::seconds(30)) {
            fail("screenshot " + std::to_string(n) + " was not taken");
            return;
        }
        pump_for(20);
    }
}

Check rgb(const std::string& name, int x, int y, int r, int g, int b) {
    return {name, x, y, false, r, g, b};
}
Check base_at(const std::string& name, int x, int y) {
    return {name, x, y, true};
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

double cpu_seconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    auto value = [](FILETIME t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::printf(
            "usage: tamberlo-desktop.exe WORK_DIR PLAIN_SKIN ENCRYPTED_SKIN_RECORD LEFT_SKIN\n");
        return 2;
    }
    g_work = argv[1];
    const std::string plain_skin = base::narrow(argv[2]);
    const std::string encrypted_record = base::narrow(argv[3]);
    const std::string left_image = base::narrow(argv[4]);
    // Never hang a test run: the whole conversation takes well under this.
    std::thread([] {
        Sleep(240'000);
        std::printf("FAIL driver timed out\n");
        std::fflush(stdout);
        ExitProcess(3);
    }).detach();

    // Other test runs on the same Wine prefix may serve the fixed pipe name for a while: wait for
    // it to be free, and be its only server.
    const auto pipe_deadline = Clock::now() + std::chrono::seconds(90);
    for (;;) {
        g_pipe = CreateNamedPipeW(
            cursor_protocol::current_cursor_pipe_name().c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
        if (g_pipe != INVALID_HANDLE_VALUE) break;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_PIPE_BUSY) ||
            Clock::now() > pipe_deadline) {
            fail("cannot create the pipe: " + std::to_string(error));
            return 1;
        }
        Sleep(200);
    }

    const POINT p{700, 400};
    HWND background = make_background();
    screenshot(
        {rgb("background", p.x + 40, p.y + 40, 255, 0, 255)});  // shot 0: before the overlay draws

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring overlay_exe(self);
    overlay_exe =
        overlay_exe.substr(0, overlay_exe.find_last_of(L'\\') + 1) + L"tamberlo-cursor.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(overlay_exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        fail("cannot start the overlay: " + std::to_string(GetLastError()));
        return 1;
    }
    if (!ConnectNamedPipe(g_pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        fail("the overlay did not connect: " + std::to_string(GetLastError()));
        return 1;
    }

    SetCursorPos(p.x, p.y);
    Sleep(100);
    SkinData quad;
    quad.normal = plain_skin;
    quad.size = 64;
    Action::Init init;
    init.skin = quad;
    init.size = 128;
    init.opacity = 1.0;
    init.position = "top-left";
    init.always_visible = true;  // Wine reports the cursor hidden while no window of ours has focus
    init.system_cursor_visible = true;
    send(init);

    // At the pointer with the skin's size; the skin's pixels on the X display.
    if (wait_for_rect({p.x, p.y, p.x + 128, p.y + 128}, std::chrono::seconds(10), "first draw")) {
        pump_for(100);
        screenshot({rgb("red quadrant", p.x + 40, p.y + 40, 255, 0, 0),
                    rgb("green quadrant", p.x + 100, p.y + 40, 0, 255, 0),
                    rgb("blue quadrant", p.x + 40, p.y + 100, 0, 0, 255),
                    base_at("transparent quadrant", p.x + 100, p.y + 100),
                    base_at("left of the window", p.x - 10, p.y + 40)});
    }

    // Follows the pointer.
    const POINT q{1000, 300};
    SetCursorPos(q.x, q.y);
    if (wait_for_rect({q.x, q.y, q.x + 128, q.y + 128}, std::chrono::seconds(2), "move")) {
        pump_for(100);
        screenshot({rgb("red after the move", q.x + 40, q.y + 40, 255, 0, 0),
                    rgb("green after the move", q.x + 100, q.y + 40, 0, 255, 0),
                    base_at("old place cleared", p.x + 40, p.y + 40)});
    }

    // A changed size redraws.
    send(Action::ChangeSize{64});
    if (wait_for_rect({q.x, q.y, q.x + 64, q.y + 64}, std::chrono::seconds(2), "size change")) {
        pump_for(100);
        screenshot({rgb("red at 64 px", q.x + 24, q.y + 24, 255, 0, 0),
                    rgb("green at 64 px", q.x + 48, q.y + 24, 0, 255, 0),
                    rgb("blue at 64 px", q.x + 24, q.y + 48, 0, 0, 255),
                    base_at("outside the smaller window", q.x + 100, q.y + 40)});
    }

    // An encrypted skin with its hot spot in the middle, mirrored both ways.
    SkinData sealed;
    sealed.encrypted = true;
    sealed.normal = encrypted_record;
    sealed.offset_x = 32;
    sealed.offset_y = 32;
    sealed.size = 64;
    send(Action::SetPosition{"bottom-right"});
    send(Action::ChangeSkin{sealed});
    // x = px - w + dx = px - 32 (and the same for y)
    if (wait_for_rect({q.x - 32, q.y - 32, q.x + 32, q.y + 32}, std::chrono::seconds(3),
                      "encrypted skin")) {
        pump_for(150);
        screenshot({rgb("red mirrored to the bottom right", q.x + 24, q.y + 24, 255, 0, 0),
                    rgb("green mirrored to the bottom left", q.x - 24, q.y + 24, 0, 255, 0),
                    rgb("blue mirrored to the top right", q.x + 24, q.y - 24, 0, 0, 255),
                    base_at("transparent mirrored to the top left", q.x - 24, q.y - 24)});
    }

    // Sizes: truncated to whole pixels; 0 and NaN draw nothing until a usable size comes.
    send(Action::SetPosition{"top-left"});
    send(Action::ChangeSkin{quad});
    send(Action::ChangeSize{167.9});
    wait_for_rect({q.x, q.y, q.x + 167, q.y + 167}, std::chrono::seconds(3), "size 167.9");
    send(Action::ChangeSize{0.0});
    wait_hidden(std::chrono::seconds(2), "size 0");
    send(Action::ChangeSize{std::nan("")});
    pump_for(100);
    wait_hidden(std::chrono::seconds(1), "size NaN");
    send(Action::ChangeSize{64});
    wait_for_rect({q.x, q.y, q.x + 64, q.y + 64}, std::chrono::seconds(2), "size 64 again");

    // A skin whose size is not a number has no overlay image; a usable one shows again.
    SkinData unusable = quad;
    unusable.size = std::nan("");
    send(Action::ChangeSkin{unusable});
    wait_hidden(std::chrono::seconds(2), "skin of size NaN");
    send(Action::ChangeSkin{quad});
    wait_for_rect({q.x, q.y, q.x + 64, q.y + 64}, std::chrono::seconds(3), "usable skin again");

    // Click effect: the left image while the left button is held, the normal one after.
    SkinData with_left = quad;
    with_left.left = left_image;
    send(Action::SetClickEffect{true});
    send(Action::ChangeSkin{with_left});
    pump_for(300);
    press_left(true);
    pump_for(300);
    screenshot({rgb("left image while pressed", q.x + 24, q.y + 24, 255, 255, 0),
                rgb("left image fills the window", q.x + 48, q.y + 48, 255, 255, 0)});
    press_left(false);
    pump_for(300);
    screenshot({rgb("normal image after release", q.x + 24, q.y + 24, 255, 0, 0),
                base_at("transparent again after release", q.x + 48, q.y + 48)});
    send(Action::SetClickEffect{false});

    // Native cursor mode hides the overlay; back in overlay mode it shows again. Without a skin, so
    // that no Windows cursor changes: Wine cannot reload the cursor scheme (SPI_SETCURSORS), and
    // while the scheme is not back the overlay rightly stays hidden.
    send(Action::ChangeNativeCursorMode{true, std::nullopt, 64});
    wait_hidden(std::chrono::seconds(2), "native cursor mode");
    send(Action::ChangeNativeCursorMode{false, quad, 64});
    wait_for_rect({q.x, q.y, q.x + 64, q.y + 64}, std::chrono::seconds(3),
                  "back from native cursor mode");

    // Latency: from SetCursorPos to the window at its new place, over many moves; the overlay
    // alone.
    DestroyWindow(background);
    send(Action::SetPosition{"top-left"});
    send(Action::ChangeSkin{quad});
    wait_for_rect({q.x, q.y, q.x + 64, q.y + 64}, std::chrono::seconds(3),
                  "back to the plain skin");
    std::vector<double> latencies;
    for (int i = 0; i < 200; ++i) {
        const int x = 600 + (i % 20) * 17, y = 300 + (i / 20) * 13;
        const auto start = Clock::now();
        SetCursorPos(x, y);
        std::optional<Rect> r;
        while (Clock::now() - start < std::chrono::seconds(1)) {
            r = shown_rect(overlay_window());
            if (r && r->left == x && r->top == y) break;
            pump();
        }
        if (!r || r->left != x || r->top != y) {
            fail("latency move " + std::to_string(i) + " did not arrive within 1 s");
            break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        pump_for(3);
    }
    if (!latencies.empty()) {
        std::printf(
            "figure latency_ms moves=%zu median=%.2f p95=%.2f max=%.2f (tick period 1 ms)\n",
            latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.95),
            percentile(latencies, 1.0));
    }

    // CPU of the overlay: pointer at rest, then moving continuously.
    auto measure = [&](bool moving) {
        const double cpu0 = cpu_seconds(pi.hProcess);
        const auto start = Clock::now();
        int step = 0;
        while (Clock::now() - start < std::chrono::seconds(3)) {
            if (moving) {
                const double a = step++ * 0.05;
                SetCursorPos(800 + static_cast<int>(100 * std::cos(a)),
                             450 + static_cast<int>(100 * std::sin(a)));
                Sleep(2);
            } else {
                Sleep(50);  // nothing of ours to paint any more
            }
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        return 100.0 * (cpu_seconds(pi.hProcess) - cpu0) / wall;
    };
    const double idle = measure(false);
    const double moving = measure(true);
    std::printf("figure overlay_cpu_percent_of_one_core idle=%.1f moving=%.1f\n", idle, moving);

    // The overlay ends when the pipe breaks.
    CloseHandle(g_pipe);
    if (WaitForSingleObject(pi.hProcess, 10'000) != WAIT_OBJECT_0) {
        fail("the overlay did not end when the pipe closed");
        TerminateProcess(pi.hProcess, 9);
    } else {
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        if (code != 0) fail("the overlay ended with " + std::to_string(code));
    }
    std::fflush(stdout);
    return g_failures == 0 ? 0 : 1;
}
