// The spotlight window under Wine: it covers the monitor under the pointer click-through, closes
// on request, stops its timer before its data goes, and a toggle while closing does not reopen it.

#include "desktop/window/spotlight_win.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "desktop/window/spotlight.h"
#include "desktop/window/spotlight_tools.h"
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
    HWND slot_window() {
        std::lock_guard lock(state->window_mutex);
        return state->window ? reinterpret_cast<HWND>(*state->window) : nullptr;
    }
};

TEST(SpotlightWindowWine, CoversTheMonitorClickThroughAndClosesAfterItsTimerStops) {
    WinApp w;
    HWND hwnd = nullptr;
    RECT rect{};
    LONG_PTR ex = 0;
    std::uint64_t frames = 0;
    bool registered = false, still_window = true, label_gone = false;
    w.app.loop().post([&] {
        open_spotlight(w.app);
        hwnd = w.slot_window();
    });
    w.at(4000, [&] {
        ::GetWindowRect(hwnd, &rect);
        ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
        registered = w.app.window("spotlight") != nullptr;
        ASSERT_TRUE(close_spotlight_if_open(*w.state).value_or(false));
    });
    w.at(9000, [&] {
        frames = w.state->frames_drawn.load();
        still_window = ::IsWindow(hwnd);
        label_gone = w.app.window("spotlight") == nullptr;
    });
    // Ticks would keep coming here if the timer outlived the window.
    w.at(9500, [&] { w.app.loop().quit(0); });
    w.app.loop().run();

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
}

TEST(SpotlightWindowWine, AToggleClosesItTheNextOneOpensAfreshAndEscapeClosesThat) {
    WinApp w;
    HWND first = nullptr, second = nullptr;
    w.app.loop().post([&] {
        open_spotlight(w.app);
        first = w.slot_window();
    });
    w.at(4000, [&] { open_spotlight(w.app); });  // starts the close
    // (A toggle while it closes changes nothing: the slot rules' native cases; here the loop's
    // timers cannot be placed inside Wine's one-second frames reliably.)
    w.at(9000, [&] {
        open_spotlight(w.app);
        second = w.slot_window();
    });
    w.at(13000, [&] {
        // Escape closes it from whichever window has the keyboard.
        INPUT key[1]{};
        key[0].type = INPUT_KEYBOARD;
        key[0].ki.wVk = VK_ESCAPE;
        ::SendInput(1, key, sizeof(INPUT));
    });
    w.at(15500, [&] {
        INPUT key[1]{};
        key[0].type = INPUT_KEYBOARD;
        key[0].ki.wVk = VK_ESCAPE;
        key[0].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(1, key, sizeof(INPUT));
    });
    w.at(21000, [&] { w.app.loop().quit(0); });
    w.app.loop().run();

    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(::IsWindow(first));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(::IsWindow(second)) << "Escape should have closed the second spotlight";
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
