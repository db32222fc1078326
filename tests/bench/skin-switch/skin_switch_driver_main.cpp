// Stands in for tamberlo-desktop.exe for the skin-switch benchmark (built under that name beside a
// copy of tamberlo-cursor.exe, because the overlay only talks to a server of that name): serves the
// cursor pipe, starts the overlay with the first built-in skin, then switches skins and times each
// switch from the message written to the new skin drawn at the pointer. Each skin is sent with a
// hot spot of its own, so the window's place at the pointer says which skin it drew (the overlay
// places the window in the same turn that draws the frame). Prints "rss NAME" lines where the
// script reads the overlay's memory, and holds a moment there.
//
//   tamberlo-desktop.exe SKINS_FOLDER TIMED_SWITCHES

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/utf.h"
#include "cursor_protocol/pipe_name.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

namespace {

using cursor_protocol::Action;
using Clock = std::chrono::steady_clock;
constexpr LONG kSide = 128;
constexpr double kSkinSize = 64;  // hot-spot offsets are in these units; the window is twice that

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool send(HANDLE pipe, const Action& action) {
    auto bytes = cursor_protocol::encode_pipe_message(action);
    DWORD written = 0;
    return bytes && WriteFile(pipe, bytes->data(), static_cast<DWORD>(bytes->size()), &written,
                              nullptr) != FALSE;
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

    // Another run on the same Wine prefix may still hold the fixed pipe name for a moment.
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 300 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe = CreateNamedPipeW(cursor_protocol::current_cursor_pipe_name().c_str(),
                                PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536,
                                65536, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) Sleep(100);
    }
    if (pipe == INVALID_HANDLE_VALUE) {
        say("FAIL cannot create the pipe: " + std::to_string(GetLastError()));
        return 1;
    }
    SetCursorPos(700, 400);
    Sleep(100);
    POINT p{};
    GetCursorPos(&p);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring overlay_exe(self);
    overlay_exe = overlay_exe.substr(0, overlay_exe.find_last_of(L'\\') + 1) + L"tamberlo-cursor.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(overlay_exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        say("FAIL cannot start the overlay: " + std::to_string(GetLastError()));
        return 1;
    }
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        say("FAIL the overlay did not connect: " + std::to_string(GetLastError()));
        return 1;
    }
    const auto fail = [&](const std::string& why) {
        say("FAIL " + why);
        TerminateProcess(pi.hProcess, 9);
        return 1;
    };

    // Two hot spots in turn, so that every switch moves the window.
    const auto offset_of = [](int step) { return step % 2 ? 12.0 : 4.0; };
    Action::Init init;
    init.skin = skin(folder, ids[0], offset_of(0));
    init.size = kSide;
    init.opacity = 1.0;
    init.position = "top-left";
    init.always_visible = true;  // Wine reports the cursor hidden while no window of ours has focus
    init.system_cursor_visible = true;
    const auto started = Clock::now();
    send(pipe, init);
    const double first = wait_shown(expected_corner(p, offset_of(0)), started);
    if (first < 0) return fail("the overlay did not show the first skin at the pointer");
    say("first skin drawn " + std::to_string(static_cast<int>(first)) + " ms after Init");
    hold_for_rss("one skin shown");

    std::vector<double> times;
    for (int step = 1; step <= timed; ++step) {
        const std::wstring& id = ids[static_cast<std::size_t>(step) % ids.size()];
        const double offset = offset_of(step);
        const auto sent = Clock::now();
        if (!send(pipe, Action(Action::ChangeSkin{skin(folder, id, offset)})))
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
        send(pipe, Action(Action::ChangeSkin{skin(folder, ids[i], offset_of(step))}));
        if (wait_shown(expected_corner(p, offset_of(step)), sent) < 0)
            return fail("the overlay did not draw " + base::narrow(ids[i]));
    }
    say("switched through all " + std::to_string(ids.size()) + " skins");
    hold_for_rss("after all skins");

    CloseHandle(pipe);
    if (WaitForSingleObject(pi.hProcess, 10'000) != WAIT_OBJECT_0) return fail("the overlay did not end when the pipe closed");
    say("done");
    return 0;
}
