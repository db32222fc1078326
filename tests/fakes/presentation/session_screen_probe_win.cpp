// The screen side of the session test: binds to a 4:3 show of the fake on the 16:9 screen, turns
// to the next slide and asks run_session_screen.py for a screenshot of the X display, naming the
// rectangle the read returned and the colour the slide there must have.
//   presentation_session_probe.exe WORK_FOLDER
// Writes WORK_FOLDER\shot.request (JSON) and waits for WORK_FOLDER\shot.done. Failures are
// printed as "FAIL ..." lines and end the program with 1.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/utf.h"
#include "desktop/powerpoint/session_win.h"
#include "fake_client_win.h"

namespace {

using nlohmann::json;
using namespace tamberlo_desktop_lib::powerpoint;

void pump_for(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
}

int fail(const std::string& text) {
    std::printf("FAIL %s\n", text.c_str());
    std::fflush(stdout);
    return 1;
}

int run(const std::filesystem::path& work) {
    if (presentation_fake::run_fake(L"powerpnt.exe", L"--register PowerPoint.Application") != 0) {
        return fail("could not register the fake");
    }
    presentation_fake::FakeProcess fake(L"powerpnt.exe");
    if (!fake.ok()) return fail(fake.failure());
    const json first = {220, 40, 40}, second = {40, 200, 60};
    fake.must(json{{"op", "presenter"}});
    fake.must(json{{"op", "deck"},
                   {"key", "screen"},
                   {"width", 720},
                   {"height", 540},
                   {"slides", json::array({json{{"id", 256}, {"colour", first}},
                                           json{{"id", 300}, {"colour", second}}})}});
    fake.must(
        json{{"op", "register_active"}, {"object", "app"}, {"progid", "PowerPoint.Application"}});

    auto session = attach_slide_show(true, false, std::nullopt);
    if (!session) return fail("attach: " + session.error());
    if (auto turned = navigate(*session, 1, session->facts.session_id); !turned)
        return fail("navigate: " + turned.error());
    pump_for(std::chrono::milliseconds(500));  // the show repaints in its own process
    auto read = read_show_state(*session);
    if (!read) return fail("read: " + read.error());
    if (read->state.slide_id != 300) return fail("the show is not on the second slide");
    const Rect monitor = monitor_rect(session->show_window, read->content);
    const json request{
        {"content",
         {read->content.left, read->content.top, read->content.right, read->content.bottom}},
        {"monitor", {monitor.left, monitor.top, monitor.right, monitor.bottom}},
        {"colour", second},
        {"previous", first}};
    std::printf("content %s\n", request.dump().c_str());
    std::fflush(stdout);
    {
        std::ofstream out(work / "shot.request.tmp");
        out << request.dump() << "\n";
    }
    std::filesystem::rename(work / "shot.request.tmp", work / "shot.request");
    for (int i = 0; i < 1200 && !std::filesystem::exists(work / "shot.done"); ++i)
        pump_for(std::chrono::milliseconds(100));
    if (!std::filesystem::exists(work / "shot.done")) return fail("no screenshot was taken");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return fail("usage: presentation_session_probe WORK_FOLDER");
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return fail("CoInitializeEx failed");
    int code = 1;
    try {
        code = run(std::filesystem::path(argv[1]));
    } catch (const std::exception& e) {
        code = fail(e.what());
    }
    ::CoUninitialize();
    return code;
}
