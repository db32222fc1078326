// The low-level mouse hook under Wine: injected input reaches the callback, and three quick left
// clicks in overlay mode flip the visibility.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mouse_hook_win.h"

namespace tamberlo_cursor {
namespace {

using namespace std::chrono_literals;

void inject(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
}

TEST(MouseHookThread, InjectedClicksReachTheCallbackAndToggleVisibility) {
    Cells cells;
    cells.native_cursor_mode->set(false);
    cells.three_tap->set(true);
    cells.visible->set(true);
    HookCells hook_cells{std::make_shared<system_cursor::diagnostics::MonitorShared>(),
                         cells.mouse_state,
                         cells.three_tap_count,
                         cells.native_cursor_mode,
                         cells.three_tap,
                         cells.last_tap,
                         cells.visible};
    // Counted after the event has been handled, so the cells are final once both reach three.
    std::atomic<int> presses{0}, releases{0};
    MouseHook hook;
    auto id = hook.hook([&](const MouseEvent& event) {
        on_mouse_event(hook_cells, event);
        if (event.kind == MouseEvent::Kind::Press) ++presses;
        if (event.kind == MouseEvent::Kind::Release) ++releases;
    });
    ASSERT_TRUE(id) << id.error();
    for (int i = 0; i < 3; ++i) {
        inject(MOUSEEVENTF_LEFTDOWN);
        inject(MOUSEEVENTF_LEFTUP);
        std::this_thread::sleep_for(30ms);
    }
    const auto until = Clock::now() + 5s;
    while ((presses < 3 || releases < 3) && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    hook.unhook_all();
    EXPECT_EQ(presses.load(), 3);
    EXPECT_EQ(releases.load(), 3);
    EXPECT_FALSE(cells.visible->get());
    EXPECT_EQ(cells.mouse_state->get(), MouseState::Release);
    EXPECT_EQ(hook_cells.diagnostics->hook_started_us.load(), 0u);
}

}  // namespace
}  // namespace tamberlo_cursor
