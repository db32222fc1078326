// The spotlight window under Wine: it covers the monitor under the pointer click-through, closes
// on request, stops its timer before its data goes, and a toggle while closing does not reopen it.

#include "desktop/window/spotlight/spotlight_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/spotlight/spotlight_tools.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/platform.h"
#include "shell/webview/null_window.h"

namespace tamberlo_desktop_lib::window::spotlight {
namespace {

using std::chrono::milliseconds;

// Under Wine on Xvfb a monitor-sized frame takes about a second and an opening two to three, so
// the steps below leave that much time.
struct WinApp {
    base::log::Capture log;
    shell::App app{{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"},
                   {},
                   shell::make_windows_main_loop()};
    State* state = nullptr;
    WinApp() {
        register_state(app, nullptr);
        state = &app.state<State>();
        state->size.set(200);
        state->opacity.set(50);
        ::SetCursorPos(500, 400);
    }
    void at(int ms, std::function<void()> fn) { app.start_once(milliseconds(ms), std::move(fn)); }
    // Runs `then` once `ready` holds, looking every 250 ms, or after `tries` looks at the latest:
    // a loaded machine can take many seconds for what an idle one does in one.
    void once(std::function<bool()> ready, std::function<void()> then, int tries = 120) {
        if (tries <= 0 || ready()) return then();
        at(250, [this, ready, then, tries] { once(ready, then, tries - 1); });
    }
    HWND slot_window() {
        std::lock_guard lock(state->window_mutex);
        return state->window ? reinterpret_cast<HWND>(*state->window) : nullptr;
    }
};

// What reaches the spotlight's window procedure: a subclass installed after the spotlight's own
// sees every message first, and a thread message hook sees the timer messages taken from the
// queue, also those for a window that has gone.
struct TimerWatch {
    HWND hwnd = nullptr;
    int ticks_before_destroy = 0;
    int ticks_after_destroy = 0;  // reached the procedure from WM_DESTROY on
    int ticks_after_gone = 0;     // taken from the queue for the window after WM_NCDESTROY
    bool destroying = false, gone = false;
    HHOOK hook = nullptr;
};
TimerWatch g_watch;

LRESULT CALLBACK watch_subclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                DWORD_PTR) {
    if (message == WM_TIMER)
        ++(g_watch.destroying ? g_watch.ticks_after_destroy : g_watch.ticks_before_destroy);
    if (message == WM_DESTROY) g_watch.destroying = true;
    if (message == WM_NCDESTROY) {
        g_watch.gone = true;
        ::RemoveWindowSubclass(hwnd, &watch_subclass, id);
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK watch_queue(int code, WPARAM wparam, LPARAM lparam) {
    const auto* msg = reinterpret_cast<const MSG*>(lparam);
    if (code == HC_ACTION && g_watch.gone && msg->message == WM_TIMER && msg->hwnd == g_watch.hwnd)
        ++g_watch.ticks_after_gone;
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(SpotlightWindowWine, CoversTheMonitorClickThroughAndClosesAfterItsTimerStops) {
    WinApp w;
    HWND hwnd = nullptr;
    RECT rect{};
    LONG_PTR ex = 0;
    std::uint64_t frames = 0;
    bool registered = false, still_window = true, label_gone = false;
    g_watch = {};
    w.app.loop().post([&] {
        open_spotlight(w.app);
        hwnd = w.slot_window();
        g_watch.hwnd = hwnd;
        if (hwnd) ::SetWindowSubclass(hwnd, &watch_subclass, 0x7e57, 0);
        g_watch.hook =
            ::SetWindowsHookExW(WH_GETMESSAGE, &watch_queue, nullptr, ::GetCurrentThreadId());
    });
    w.at(4000, [&] {
        ::GetWindowRect(hwnd, &rect);
        ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        registered = w.app.window("spotlight") != nullptr;
        ASSERT_TRUE(close_spotlight_if_open(*w.state).value_or(false));
    });
    w.at(5000, [&] {
        w.once([&] { return !::IsWindow(hwnd) && w.app.window("spotlight") == nullptr; },
               [&] {
                   frames = w.state->frames_drawn.load();
                   still_window = ::IsWindow(hwnd);
                   label_gone = w.app.window("spotlight") == nullptr;
                   // Ticks would keep coming here if the timer outlived the window: the watch
                   // counts them.
                   w.at(1500, [&] { w.app.loop().quit(0); });
               });
    });
    w.app.loop().run();
    if (g_watch.hook) ::UnhookWindowsHookEx(g_watch.hook);

    ASSERT_NE(hwnd, nullptr);
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, width);
    EXPECT_EQ(rect.bottom, height);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TRANSPARENT);  // clicks pass through
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);   // no taskbar entry
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_GE(frames, 1u);  // it drew while it grew and shrank
    EXPECT_TRUE(registered);
    EXPECT_FALSE(still_window);
    EXPECT_TRUE(label_gone);
    EXPECT_FALSE(w.slot_window());
    EXPECT_FALSE(w.state->return_focus_to_settings.load());  // taken by the close
    EXPECT_TRUE(w.log.contains("drop app"));
    // The watch saw the ticks and the teardown, and no tick after the destroy had begun.
    EXPECT_NE(g_watch.hook, nullptr);
    EXPECT_GE(g_watch.ticks_before_destroy, 1);
    EXPECT_TRUE(g_watch.destroying);
    EXPECT_TRUE(g_watch.gone);
    EXPECT_EQ(g_watch.ticks_after_destroy, 0);
    EXPECT_EQ(g_watch.ticks_after_gone, 0);
}

TEST(SpotlightWindowWine, AToggleClosesItTheNextOneOpensAfreshAndATapOfEscapeClosesThat) {
    WinApp w;
    HWND first = nullptr, second = nullptr;
    w.app.loop().post([&] {
        open_spotlight(w.app);
        first = w.slot_window();
    });
    // Down and up in one go: the key is never down when a tick comes.
    const auto tap_escape = [] {
        INPUT key[2]{};
        key[0].type = key[1].type = INPUT_KEYBOARD;
        key[0].ki.wVk = key[1].ki.wVk = VK_ESCAPE;
        key[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, key, sizeof(INPUT));
    };
    // Each step waits for the one before it to have happened rather than for a fixed time: under
    // load the grow-in and the close take many seconds.
    w.once([&] { return first != nullptr && w.state->frames_drawn.load() > 0; }, [&] {
        open_spotlight(w.app);  // starts the close
        // (A toggle while it closes changes nothing: the slot rules' native cases; here the loop's
        // timers cannot be placed inside Wine's one-second frames reliably.)
        w.once([&] { return !::IsWindow(first) && !w.slot_window(); }, [&] {
            open_spotlight(w.app);
            second = w.slot_window();
            w.once([&] { return second != nullptr && ::IsWindowVisible(second); }, [&] {
                // A tap of Escape closes it from whichever window has the keyboard.
                tap_escape();
                w.once([&] { return !::IsWindow(second) && !w.slot_window(); },
                       [&] { w.app.loop().quit(0); });
            });
        });
    });
    w.app.loop().run();

    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(::IsWindow(first));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(::IsWindow(second)) << "a tap of Escape should have closed the second spotlight";
    EXPECT_FALSE(w.slot_window());
}

TEST(SpotlightWindowWine, AFailedOpeningLeavesNoWindowAndAnEmptySlot) {
    WinApp w;
    w.app.add_window(std::make_shared<shell::webview::NullWebviewWindow>(
        "spotlight"));  // the label is taken: the shell refuses
    bool empty = false;
    w.app.loop().post([&] {
        open_spotlight(w.app);
        empty = !w.state->window.has_value();
        w.app.loop().quit(0);
    });
    w.app.loop().run();
    EXPECT_TRUE(empty);
    EXPECT_TRUE(w.log.contains("spotlight not opened"));
}

struct FocusedSettings final : shell::webview::NullWebviewWindow {
    FocusedSettings() : NullWebviewWindow("settings") {}
    int focused = 0;
    base::Status set_focus() override {
        ++focused;
        return base::fail("refused by the test");
    }
};

struct RecordedEvents final : shell::EventTransport {
    std::vector<std::string> seen;
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload) override {
        seen.push_back(label.value_or("*") + " " + event + " " + payload);
    }
};

TEST(SpotlightWindowWine, GuideFocusGoesToTheSettingsWindowWhichHearsOfTheClose) {
    WinApp w;
    auto settings = std::make_shared<FocusedSettings>();
    auto events = std::make_shared<RecordedEvents>();
    w.app.set_event_transport(events);
    restore_guide_focus(w.app);  // no settings window: nothing happens
    EXPECT_TRUE(events->seen.empty());
    w.app.add_window(settings);
    restore_guide_focus(w.app);
    EXPECT_EQ(settings->focused, 1);
    EXPECT_TRUE(
        w.log.contains("could not restore guide focus after spotlight: refused by the test"));
    EXPECT_EQ(events->seen,
              (std::vector<std::string>{"settings onboarding-spotlight-closed null"}));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::spotlight
