// Stands in for tamberlo-desktop.exe for the skin-switch benchmark (built under that name beside a
// copy of tamberlo-cursor.exe, because the overlay only talks to a server of that name): runs the
// main program's own cursor pipe server and action queue (the code the real program runs, so each
// message goes the way a click on a skin sends it), starts the overlay with the first built-in
// skin, then switches skins and times each switch from the message queued to the new skin drawn
// at the pointer. Each skin is sent with a hot spot of its own, so the window's place at the
// pointer says which skin it drew (the overlay places the window in the same turn that draws the
// frame). Prints "rss NAME" lines where the script reads the overlay's memory, and holds a moment
// there.
//
//   tamberlo-desktop.exe SKINS_FOLDER TIMED_SWITCHES

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "cursor_protocol/pipe_name.h"
#include "tests/bench/overlay_driver_win.h"
#include "cursor_protocol/types.h"
#include "desktop/window/cursor/cursor_queue.h"
#include "desktop/window/cursor/pipe_server.h"
#include "desktop/window/cursor/pipe_win.h"

namespace {

using cursor_protocol::Action;
using Clock = std::chrono::steady_clock;
constexpr LONG kSide = 128;
constexpr double kSkinSize = 64;  // hot-spot offsets are in these units; the window is twice that

using overlay_bench::say;

namespace cursor = tamberlo_desktop_lib::window::cursor;

bool send(cursor::ActionQueue& queue, Action action) {
    return queue.push(cursor::QueuedAction{std::move(action), std::nullopt, cursor::Clock::now()}).has_value();
}

// The built-in skins: every "<id>_left.png" beside its "<id>.png".
std::vector<std::wstring> skin_ids(const std::wstring& folder) {
    std::vector<std::wstring> ids;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*_left.png").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return ids;
    do {
        std::wstring name = found.cFileName;
        ids.push_back(name.substr(0, name.size() - std::wstring(L"_left.png").size()));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The record as the main program sends it: encrypted images are named ".webp", stored as ".png".
cursor_protocol::SkinData skin(const std::wstring& folder, const std::wstring& id, double offset) {
    cursor_protocol::SkinData s;
    s.encrypted = true;
    s.normal = base::narrow(folder + L"\\" + id + L".webp");
    s.left = base::narrow(folder + L"\\" + id + L"_left.webp");
    s.right = base::narrow(folder + L"\\" + id + L"_right.webp");
    s.offset_x = s.offset_y = offset;
    s.size = kSkinSize;
    return s;
}

// Where the window stands when the skin with this offset is drawn at the pointer (top-left).
POINT expected_corner(POINT pointer, double offset) {
    const LONG d = static_cast<LONG>(kSide * (offset / kSkinSize));
    return {pointer.x - d, pointer.y - d};
}

bool shown_at(POINT corner) {
    HWND hwnd = FindWindowW(L"TamberloCursorOverlay", nullptr);
    RECT r{};
    return hwnd && IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && r.left == corner.x &&
           r.top == corner.y && r.right == corner.x + kSide && r.bottom == corner.y + kSide;
}

// Polls until the overlay shows there; the time it took, or a negative number after 30 s.
double wait_shown(POINT corner, Clock::time_point since) {
    while (!shown_at(corner)) {
        if (Clock::now() - since > std::chrono::seconds(30)) return -1;
        Sleep(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

void hold_for_rss(const char* name) {
    // Long enough for the pressed images to load after the last switch and the script to read.
    Sleep(1500);
    say(std::string("rss ") + name);
    Sleep(2500);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        say("usage: tamberlo-desktop.exe SKINS_FOLDER TIMED_SWITCHES");
        return 2;
    }
    const std::wstring folder = argv[1];
    const int timed = _wtoi(argv[2]);
    const std::vector<std::wstring> ids = skin_ids(folder);
    if (ids.size() < 2) {
        say("FAIL fewer than two skins in " + base::narrow(folder));
        return 1;
    }

    SetCursorPos(700, 400);
    Sleep(100);
    POINT p{};
    GetCursorPos(&p);

    // Two hot spots in turn, so that every switch moves the window.
    const auto offset_of = [](int step) { return step % 2 ? 12.0 : 4.0; };
    Action::Init init;
    init.skin = skin(folder, ids[0], offset_of(0));
    init.size = kSide;
    init.opacity = 1.0;
    init.position = "top-left";
    init.always_visible = true;  // Wine reports the cursor hidden while no window of ours has focus
    init.system_cursor_visible = true;

    // The main program's pipe server on a thread of its own, as the real program runs it.
    auto queue = std::make_shared<cursor::ActionQueue>();
    cursor::ReadySignal ready;
    cursor::PipeServerOptions options;
    options.expected = std::make_shared<cursor::ExpectedClient>();
    options.restore_system_cursors = [] {};
    const auto started = Clock::now();
    std::thread server([&, init] {
        cursor::WinPipeEndpoint pipe(cursor_protocol::current_cursor_pipe_name());
        cursor::cursor_pipe_server(pipe, ready, queue, init, options);
    });
    bool created = false;
    if (!ready.wait(std::chrono::seconds(30), created) || !created) {
        say("FAIL cannot create the pipe (another run may hold its name)");
        queue->close_senders();
        server.join();
        return 1;
    }

    PROCESS_INFORMATION pi{};
    if (!overlay_bench::start_overlay(pi)) {
        options.expected->set_none();
        queue->close_senders();
        server.join();
        return 1;
    }
    options.expected->set(pi.dwProcessId);
    const auto fail = [&](const std::string& why) {
        say("FAIL " + why);
        TerminateProcess(pi.hProcess, 9);
        queue->close_senders();
        if (server.joinable()) server.join();
        return 1;
    };

    const double first = wait_shown(expected_corner(p, offset_of(0)), started);
    if (first < 0) return fail("the overlay did not show the first skin at the pointer");
    say("first skin drawn " + std::to_string(static_cast<int>(first)) + " ms after Init");
    hold_for_rss("one skin shown");

    std::vector<double> times;
    for (int step = 1; step <= timed; ++step) {
        const std::wstring& id = ids[static_cast<std::size_t>(step) % ids.size()];
        const double offset = offset_of(step);
        const auto sent = Clock::now();
        if (!send(*queue, Action(Action::ChangeSkin{skin(folder, id, offset)})))
            return fail("cannot write to the overlay");
        const double ms = wait_shown(expected_corner(p, offset), sent);
        if (ms < 0) return fail("the overlay did not draw " + base::narrow(id));
        times.push_back(ms);
        char line[160];
        std::snprintf(line, sizeof line, "switch %2d to %-18s message -> drawn %8.1f ms", step,
                      base::narrow(id).c_str(), ms);
        say(line);
        Sleep(400);  // an idle overlay between switches, as a user's clicks leave it
    }
    if (!times.empty()) {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        char line[160];
        std::snprintf(line, sizeof line, "message -> drawn over %zu switches: median %.1f ms, max %.1f ms",
                      n, median, sorted.back());
        say(line);
    }

    // Through every skin, each drawn before the next is sent.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int step = timed + 1 + static_cast<int>(i);
        const auto sent = Clock::now();
        send(*queue, Action(Action::ChangeSkin{skin(folder, ids[i], offset_of(step))}));
        if (wait_shown(expected_corner(p, offset_of(step)), sent) < 0)
            return fail("the overlay did not draw " + base::narrow(ids[i]));
    }
    say("switched through all " + std::to_string(ids.size()) + " skins");
    hold_for_rss("after all skins");

    queue->close_senders();  // the server ends and closes the pipe, as when the program ends
    server.join();
    if (WaitForSingleObject(pi.hProcess, 10'000) != WAIT_OBJECT_0) return fail("the overlay did not end when the pipe closed");
    say("done");
    return 0;
}
