/*
 * Exercises the launch code with fake ProgramStarter callbacks, so no real process is created. The
 * callbacks record which paths were tried and answer with distinct process ids, which lets a test
 * tell from the returned id which program or route was used. Log text is checked through a Capture
 * that must exist before the launch begins. The last two tests cover the threaded entry point: one
 * holds the launch thread back with a promise, the other replaces the thread starter with one that
 * fails.
 */
#include "desktop/window/cursor/cursor_launch.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "desktop/window/cursor/cursor_queue.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

// Code 193 has no case of its own and so covers the default branch, where the number appears
// twice.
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

// The three cases are: the first choice starts and nothing else is tried; the first choice fails
// and the plain overlay takes over; and the plain overlay fails. The last one lists only the
// top-most program as present, which shows that there is no fallback in the other direction.
TEST(OverlayLaunch, OrderAndFallback) {
    struct Case {
        bool topcursor;
        std::vector<std::string> present;  // programs that start
        std::vector<std::string> tried;
        std::optional<std::uint32_t> pid;
        std::vector<std::string> logged;
    };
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
        // Only two callbacks are given, so start_ui_access stays empty and the top-most program
        // goes through `start` as well. That is why `tried` sees both programs.
        ProgramStarter starter{
            [](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
            [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                // Recorded before the outcome is known, so failed attempts are listed too.
                tried.push_back(path);
                // The leading slash in the comparison makes the whole file name match. The ids
                // differ by program: 100 for the top-most one and 101 for the plain one.
                for (const auto& p : c.present)
                    if (path.ends_with("/" + p)) return p == kTopCursorExe ? 100u : 101u;
                return std::unexpected(2u);
            }};
        EXPECT_EQ(launch_overlay_program(c.topcursor, starter), c.pid);
        EXPECT_EQ(tried, c.tried);
        std::vector<std::string> lines;
        // Other targets are left out, because the comparison below is on the exact list and order
        // of lines.
        for (const auto& l : log.lines())
            if (l.target == kTarget) lines.push_back(l.message);
        EXPECT_EQ(lines, c.logged);
    }
}

// Windows refuses CreateProcessW for a program whose manifest asks for UI access: the top-most
// overlay starts through the shell, and only a failure there falls back to the plain overlay.
TEST(OverlayLaunch, TopCursorStartsThroughTheShellAndFallsBackOnlyWhenThatFails) {
    constexpr std::uint32_t kElevationRequired = 740;
    struct Case {
        std::optional<std::uint32_t> shell_error;  // none: the shell starts it
        std::vector<std::string> calls;
        std::optional<std::uint32_t> pid;
    };
    // Both error codes, 1223 and 2, expect the same two calls: any shell failure leads to the
    // fallback, whatever its code.
    const std::vector<Case> cases = {
        {std::nullopt, {"shell C:/app/tamberlo-topcursor.exe"}, 300},
        {1223, {"shell C:/app/tamberlo-topcursor.exe", "create C:/app/tamberlo-cursor.exe"}, 101},
        {2, {"shell C:/app/tamberlo-topcursor.exe", "create C:/app/tamberlo-cursor.exe"}, 101},
    };
    for (const auto& c : cases) {
        base::log::Capture log;
        std::vector<std::string> calls;
        ProgramStarter starter{
            [](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
            // What CreateProcessW answers: 740 for the UI-access program.
            [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                calls.push_back("create " + path);
                // If the launch used this route for the top-most program, `calls` would begin with
                // "create" instead of "shell" and the comparison would fail.
                if (path.ends_with(kTopCursorExe)) return std::unexpected(kElevationRequired);
                return 101u;
            },
            [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                calls.push_back("shell " + path);
                if (c.shell_error) return std::unexpected(*c.shell_error);
                return 300u;
            }};
        EXPECT_EQ(launch_overlay_program(true, starter), c.pid);
        EXPECT_EQ(calls, c.calls);
        // Checked in both directions: the fallback warning must be there when the shell failed and
        // must be missing when it succeeded.
        EXPECT_EQ(log.contains("falling back to tamberlo-cursor.exe"), c.shell_error.has_value());
    }
    // The plain overlay never goes through the shell.
    std::vector<std::string> calls;
    // Both routes would succeed here, so only the id and the call list tell them apart: 101 for
    // create, 300 for shell.
    ProgramStarter plain{[](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
                         [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                             calls.push_back("create " + path);
                             return 101u;
                         },
                         [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                             calls.push_back("shell " + path);
                             return 300u;
                         }};
    EXPECT_EQ(launch_overlay_program(false, plain), std::optional<std::uint32_t>(101));
    EXPECT_EQ(calls, std::vector<std::string>{"create C:/app/tamberlo-cursor.exe"});
}

// The caller goes on while the program is created: the launch runs on a thread of its own, and its
// outcome is handed over once, from there, whether the program started or not.
TEST(OverlayLaunch, BesideTheCallerTheOutcomeIsDecidedOnceOnTheLaunchThread) {
    struct Case {
        bool present;
        std::optional<std::uint32_t> pid;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {true, 101, "tamberlo-cursor.exe started"},
        {false, std::nullopt, "tamberlo-cursor.exe 启动失败，文件未找到。"},
    };
    for (const auto& c : cases) {
        base::log::Capture log;
        // Holds the launch thread inside the fake start until the test has looked at the state
        // right after the call returned.
        std::promise<void> release;
        auto released = release.get_future().share();
        std::mutex mutex;
        std::vector<std::string> starts;
        std::vector<std::optional<std::uint32_t>> decisions;
        std::string decided_on;
        // Shared with the launch thread, which may still be inside set_value when the case ends.
        auto decided = std::make_shared<std::promise<void>>();
        const auto caller = std::this_thread::get_id();
        // These callbacks refer to locals of the loop body, so the launch must be done with them
        // before the iteration ends. Waiting on `decided` at the end ensures that.
        ProgramStarter starter{
            [](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
            [&](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                // Windows still creating the process; on the caller's own thread that would never end.
                if (std::this_thread::get_id() != caller) released.wait();
                std::lock_guard lock(mutex);
                starts.push_back(path);
                if (!c.present) return std::unexpected(2u);
                return 101u;
            },
            {}};
        // `decided` is captured by value although everything else is by reference, so the promise
        // lives as long as the callback does.
        launch_overlay_program_beside(false, starter, [&, decided](std::optional<std::uint32_t> pid) {
            {
                std::lock_guard lock(mutex);
                decisions.push_back(pid);
                decided_on = shell::current_thread_name();
            }
            // Comes last and outside the lock: once the waiting test wakes, it may destroy the
            // mutex and the vectors, so nothing after this may touch them.
            decided->set_value();
        });
        {
            std::lock_guard lock(mutex);
            // The launch thread is still blocked on `released` here. A launch run on the caller
            // would already have added its decision, and this check would fail.
            EXPECT_TRUE(decisions.empty()) << "returned before the program was created";
        }
        // Must come before the wait below, or both threads would wait for each other.
        release.set_value();
        // The launch logs its result before it calls the callback, so after this wait the captured
        // log holds the line checked below.
        decided->get_future().wait();
        std::lock_guard lock(mutex);
        EXPECT_EQ(starts, std::vector<std::string>{"C:/app/tamberlo-cursor.exe"});
        EXPECT_EQ(decisions, std::vector<std::optional<std::uint32_t>>{c.pid});
        // The name is read inside the callback, which shows that the outcome was handed over on
        // the launch thread and that an empty `spawn` gives that thread this name.
        EXPECT_EQ(decided_on, "cursor-launch");
        EXPECT_TRUE(log.contains(c.logged));
    }
}

// Without a thread the overlay still starts, on the caller's; a thread starter that ran the body
// and then reported a failure does not get it started twice.
TEST(OverlayLaunch, WhenNoThreadCanStartTheLaunchRunsOnTheCallerOnce) {
    // Two ways for a thread starter to fail: it drops the body without running it, or it runs the
    // body and reports a failure afterwards.
    struct Case {
        const char* name;
        bool runs_body_first;
    };
    const std::vector<Case> cases = {{"refused", false}, {"ran, then failed", true}};
    for (const auto& c : cases) {
        base::log::Capture log;
        int starts = 0;
        std::vector<std::optional<std::uint32_t>> decisions;
        std::thread::id decided_on;
        ProgramStarter starter{
            [](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
            [&](const std::string&) -> std::expected<std::uint32_t, std::uint32_t> {
                ++starts;
                return 101u;
            },
            {}};
        launch_overlay_program_beside(
            false, starter,
            [&](std::optional<std::uint32_t> pid) {
                decisions.push_back(pid);
                decided_on = std::this_thread::get_id();
            },
            [&](std::function<void()> body) -> base::Status {
                // The body runs on the calling thread here, so the thread id check below holds for
                // both cases.
                if (c.runs_body_first) body();
                return base::fail("no more threads");
            });
        // In the first case the one start comes from the direct call after the failure. In the
        // second it comes from the body, and the direct call finds the flag already set and
        // returns.
        EXPECT_EQ(starts, 1) << c.name;
        EXPECT_EQ(decisions, std::vector<std::optional<std::uint32_t>>{101u}) << c.name;
        EXPECT_EQ(decided_on, std::this_thread::get_id()) << c.name;
        // The warning is logged whenever the spawn reports failure, even if the body has already
        // run.
        EXPECT_TRUE(log.contains("failed to spawn thread: no more threads; starting the overlay program here")) << c.name;
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
