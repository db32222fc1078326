// Under Wine: what tells the overlay that the window order changed, so that it puts itself on top
// again at once instead of polling.

#include <windows.h>

#include <gtest/gtest.h>

#include "cursor_app.h"
#include "event_loop_win.h"

namespace tamberlo_cursor {
namespace {

using namespace std::chrono_literals;

void pump_for(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(5);
    } while (Clock::now() < until);
}

HWND plain_window(const wchar_t* title) {
    static const ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OverlayOrderTestWindow";
        return ::RegisterClassW(&wc);
    }();
    (void)atom;
    return ::CreateWindowExW(0, L"OverlayOrderTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             100, 100, 300, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                             nullptr);
}

// Wine 8 raises no EVENT_SYSTEM_FOREGROUND when the foreground window changes (SetForegroundWindow
// changes it without the event), so the event is raised here by hand: what this proves is that the
// hook is registered and its calls arrive on the hook's own thread through the message pump.
TEST(OverlayOrder, ForegroundEventsReachTheHookOnItsThreadOncePerThread) {
    int changes = 0;
    DWORD called_on = 0;
    ForegroundHook hook([&] {
        ++changes;
        called_on = ::GetCurrentThreadId();
    });
    ASSERT_TRUE(hook.active());
    ForegroundHook second([] { ADD_FAILURE() << "a second hook on the thread was called"; });
    EXPECT_FALSE(second.active()) << "one hook per thread";

    HWND a = plain_window(L"a");
    ASSERT_TRUE(a);
    pump_for(100ms);
    changes = 0;
    ::NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, a, OBJID_WINDOW, CHILDID_SELF);
    pump_for(100ms);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(called_on, ::GetCurrentThreadId());
    // Other events are not asked for.
    ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, a, OBJID_WINDOW, CHILDID_SELF);
    pump_for(50ms);
    EXPECT_EQ(changes, 1);
    ::DestroyWindow(a);
}

TEST(OverlayOrder, ZOrderChangesOfTheOverlayWindowMakeTopmostDue) {
    CursorApp app;
    EventLoop loop;
    auto window = OverlayWindow::create(&app);
    ASSERT_TRUE(window) << window.error();
    HWND hwnd = (*window)->hwnd();
    const LoopAttachment attached(loop);
    (*window)->show();
    pump_for(50ms);

    struct Case {
        const char* what;
        HWND insert_after;
        UINT flags;
        bool due;
    };
    const Case cases[] = {
        {"moved only", nullptr, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE, false},
        {"no longer top-most", HWND_NOTOPMOST, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, true},
        {"put at the bottom by another program", HWND_BOTTOM,
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, true},
        {"our own placement on top, before it is noted as placed", HWND_TOPMOST,
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, true},
    };
    int x = 10;
    for (const Case& c : cases) {
        const Instant now = Clock::now();
        app.topmost.placed(now);
        ASSERT_FALSE(app.topmost.due(now));
        ASSERT_TRUE(::SetWindowPos(hwnd, c.insert_after, x += 10, 10, 0, 0, c.flags)) << c.what;
        pump_for(20ms);
        EXPECT_EQ(app.topmost.due(now), c.due) << c.what;
    }
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace
}  // namespace tamberlo_cursor
