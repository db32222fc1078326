/*
 * Runs the Windows parts of the shell against the real system: state lookup by type, loop timers,
 * the single-instance mutex and tray balloons. Each test builds its own loop or instance, so they
 * share nothing. The timer test blocks in run() until one of its own callbacks calls quit.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/app.h"
#include "shell/platform.h"

namespace {

using namespace std::chrono_literals;

// Types of internal linkage, mixed with named ones: this tool chain orders their type_info
// inconsistently, so an ordered lookup by type misses some of them.
struct LocalA { int v = 1; };
struct LocalB { int v = 2; };
struct LocalC { int v = 3; };

}  // namespace

struct NamedStateOne { int v = 4; };
struct NamedStateTwo { int v = 5; };

namespace {

TEST(ManagedStates, EveryTypeIsFoundWhateverItsLinkage) {
    shell::App app({"p", "1", "id"}, {}, shell::make_windows_main_loop());
    app.manage<NamedStateOne>();
    app.manage<LocalA>();
    app.manage<NamedStateTwo>();
    app.manage<LocalB>();
    app.manage<LocalC>();
    EXPECT_EQ(app.state<LocalA>().v, 1);
    EXPECT_EQ(app.state<LocalB>().v, 2);
    EXPECT_EQ(app.state<LocalC>().v, 3);
    EXPECT_EQ(app.state<NamedStateOne>().v, 4);
    EXPECT_EQ(app.state<NamedStateTwo>().v, 5);
    // A second state of a type already managed is refused with an exception; it does not replace
    // the first.
    EXPECT_THROW(app.manage<LocalB>(), std::logic_error);
}

TEST(WindowsLoopTimers, RepeatingAndOneShotRunOnTheLoopThreadAndCancelHolds) {
    auto loop = shell::make_windows_main_loop();
    int ticks = 0;
    bool cancelled_ran = false;
    std::vector<bool> on_loop;
    // Cancelled before run() starts, so the callback must not have fired by the time the loop
    // ends.
    const auto cancelled = loop->start_timer(5ms, false, [&] { cancelled_ran = true; });
    EXPECT_TRUE(loop->cancel_timer(cancelled));
    // In 120 ms a 16 ms timer can tick about seven times (120 / 16 = 7.5). Asking for three leaves
    // slack for coarse system timers; with fewer, quit passes 1 and run() returns it.
    loop->start_timer(16ms, true, [&] {
        on_loop.push_back(loop->on_loop_thread());
        ++ticks;
    });
    // Started from another thread: the loop's timer must be re-armed for it.
    std::thread([&] { loop->start_timer(120ms, false, [&] { loop->quit(ticks >= 3 ? 0 : 1); }); }).join();
    EXPECT_EQ(loop->run(), 0) << "ticks=" << ticks;
    EXPECT_FALSE(cancelled_ran);
    for (bool on : on_loop) EXPECT_TRUE(on);
}

TEST(SingleInstanceRelease, TheNextAcquireAfterAReleaseIsPrimary) {
    // The process id keeps two test runs at the same time from seeing each other's mutex.
    const std::string id = "com.example.shell-test-" + std::to_string(::GetCurrentProcessId());
    auto first = shell::acquire_single_instance(id);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE((*first)->is_primary());
    {
        // The inner scope drops this second copy before the release below. A named mutex exists
        // while any handle to it is open, so a copy still alive would keep the third from being
        // primary.
        auto second = shell::acquire_single_instance(id);
        ASSERT_TRUE(second.has_value());
        EXPECT_FALSE((*second)->is_primary()) << "held instance must be seen by a second copy";
    }
    (*first)->release();
    auto third = shell::acquire_single_instance(id);
    ASSERT_TRUE(third.has_value());
    EXPECT_TRUE((*third)->is_primary()) << "a copy started after release becomes the instance";
}

TEST(TrayNotification, RefusedWithoutAnIconAndShownAsABalloonWithOne) {
    auto loop = shell::make_windows_main_loop();
    auto tray = shell::make_windows_tray(*loop);
    auto refused = tray->notify("Title", "Body");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "no tray icon to show a notification on");
    ASSERT_TRUE(tray->create({"main", "tip", {{shell::MenuItem::item("quit", "Quit")}}, false, {}, {}, {1, 1, {1, 2, 3, 255}}}).has_value());
    // The balloon text field of Windows holds 256 characters with its terminator; a body of 300
    // must still be shown, not refused.
    auto shown = tray->notify("截图已保存", std::string(300, 'x'));
    EXPECT_TRUE(shown.has_value()) << shown.error();
    tray->remove("main");
    EXPECT_FALSE(tray->notify("Title", "Body").has_value());
}

}  // namespace
