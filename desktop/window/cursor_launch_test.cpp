/*
 * Pins down how the overlay program is chosen and started, and the exact texts logged on the way.
 * No process is started: a fake ProgramStarter resolves names under C:/app/ and decides from a
 * table which programs start.
 */
#include "desktop/window/cursor_launch.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/window/cursor_queue.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

// Five codes have a Chinese text of their own; 193 stands for the rest and must give the English
// fallback, which shows the number twice.
TEST(OverlayLaunch, FailureTexts) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {2, "tamberlo-topcursor.exe 启动失败，文件未找到。"},
        {3, "tamberlo-topcursor.exe 启动失败，路径未找到。"},
        {5, "tamberlo-topcursor.exe 启动失败，拒绝访问。"},
        {8, "tamberlo-topcursor.exe 启动失败，内存不足。"},
        {14, "tamberlo-topcursor.exe 启动失败，操作系统内存不足或资源不足。"},
        {193, "Failed to start tamberlo-topcursor.exe with code 193 WIN32_ERROR(193)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(start_failure_text(kTopCursorExe, code), text);
}

TEST(OverlayLaunch, OrderAndFallback) {
    struct Case {
        bool topcursor;
        std::vector<std::string> present;  // programs that start
        std::vector<std::string> tried;
        std::optional<std::uint32_t> pid;
        std::vector<std::string> logged;
    };
    // In turn: the preferred program starts and nothing else is tried; it is missing, so the
    // second is tried and its id returned; topcursor is off, so a failure ends the launch even
    // though the other program is present.
    const std::vector<Case> cases = {
        {true, {kTopCursorExe, kCursorExe}, {"C:/app/tamberlo-topcursor.exe"}, 100,
         {"Pipe ready, launching cursor process (topcursor=true)", "Starting C:/app/tamberlo-topcursor.exe",
          "tamberlo-topcursor.exe started"}},
        {true, {kCursorExe}, {"C:/app/tamberlo-topcursor.exe", "C:/app/tamberlo-cursor.exe"}, 101,
         {"Pipe ready, launching cursor process (topcursor=true)", "Starting C:/app/tamberlo-topcursor.exe",
          "tamberlo-topcursor.exe 启动失败，文件未找到。",
          "tamberlo-topcursor.exe unavailable; falling back to tamberlo-cursor.exe",
          "Starting C:/app/tamberlo-cursor.exe", "tamberlo-cursor.exe started"}},
        {false, {kTopCursorExe}, {"C:/app/tamberlo-cursor.exe"}, std::nullopt,
         {"Pipe ready, launching cursor process (topcursor=false)", "Starting C:/app/tamberlo-cursor.exe",
          "tamberlo-cursor.exe 启动失败，文件未找到。"}},
    };
    for (const auto& c : cases) {
        base::log::Capture log;
        std::vector<std::string> tried;
        ProgramStarter starter{
            [](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
            [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                tried.push_back(path);
                for (const auto& p : c.present)
                    if (path.ends_with("/" + p)) return p == kTopCursorExe ? 100u : 101u;
                return std::unexpected(2u);
            }};
        EXPECT_EQ(launch_overlay_program(c.topcursor, starter), c.pid);
        EXPECT_EQ(tried, c.tried);
        std::vector<std::string> lines;
        // Lines logged under other targets are left out, so they cannot break the comparison.
        for (const auto& l : log.lines())
            if (l.target == kTarget) lines.push_back(l.message);
        EXPECT_EQ(lines, c.logged);
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
