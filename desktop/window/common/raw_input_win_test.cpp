// The raw-input owner under Wine: every subscriber hears the input of its devices whichever window
// closes first, a handler may close another subscriber, and the last one out removes the
// process's registration.

#include "desktop/window/common/raw_input_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tamberlo_desktop_lib::window::raw_input {
namespace {

using Clock = std::chrono::steady_clock;

// Pumps this thread's messages until the condition holds; false when it never did (the bound only
// keeps a broken case from hanging).
bool pump_until(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() >= end) return false;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

void tap(WORD vk) {
    INPUT key[2]{};
    key[0].type = key[1].type = INPUT_KEYBOARD;
    key[0].ki.wVk = key[1].ki.wVk = vk;
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, key, sizeof(INPUT));
}

void nudge_mouse() {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 3;
    move.mi.dy = 2;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    ::SendInput(1, &move, sizeof move);
}

// A plain window standing for a tool's.
struct ToolWindow {
    HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"tool", WS_POPUP, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
    int keys = 0, escapes = 0, mice = 0;
    ~ToolWindow() {
        unsubscribe(hwnd);
        ::DestroyWindow(hwnd);
    }
    Handler handler() {
        return [this](const RAWINPUT& input) {
            if (input.header.dwType == RIM_TYPEMOUSE) {
                ++mice;
            } else {
                ++keys;
                if (input.data.keyboard.VKey == VK_ESCAPE &&
                    !(input.data.keyboard.Flags & RI_KEY_BREAK))
                    ++escapes;
            }
        };
    }
};

// Some window has the keyboard, as on any desktop (Wine delivers no input at all without one);
// it is none of the subscribers.
struct KeyboardHolder {
    HWND hwnd = ::CreateWindowExW(0, L"STATIC", L"focus", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                  nullptr, nullptr, nullptr, nullptr);
    KeyboardHolder() {
        ::SetForegroundWindow(hwnd);
        ::SetFocus(hwnd);
    }
    ~KeyboardHolder() { ::DestroyWindow(hwnd); }
};

// What the process has registered, as Windows tells it: usage to target window.
std::vector<RAWINPUTDEVICE> registered() {
    UINT count = 0;
    (void)::GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    std::vector<RAWINPUTDEVICE> out(count);
    if (count) (void)::GetRegisteredRawInputDevices(out.data(), &count, sizeof(RAWINPUTDEVICE));
    out.resize(count);
    return out;
}

TEST(RawInputOwnerWine, EveryOpenSubscriberHearsItsDevicesWhicheverClosedFirst) {
    KeyboardHolder focus;
    ToolWindow spotlight, magnifier, zoom;
    ASSERT_TRUE(subscribe(spotlight.hwnd, kMouse | kKeyboard, spotlight.handler()));
    ASSERT_TRUE(subscribe(magnifier.hwnd, kKeyboard, magnifier.handler()));
    EXPECT_EQ(registered_devices(), unsigned(kMouse | kKeyboard));
    // One registration per class, held by the owner's window, never by a tool's.
    const auto held = registered();
    ASSERT_EQ(held.size(), 2u);
    for (const auto& d : held) EXPECT_EQ(d.hwndTarget, owner_window());

    tap(VK_ESCAPE);
    ASSERT_TRUE(pump_until([&] { return spotlight.escapes == 1 && magnifier.escapes == 1; }));
    nudge_mouse();
    ASSERT_TRUE(pump_until([&] { return spotlight.mice > 0; }));
    EXPECT_EQ(magnifier.mice, 0) << "the keyboard's subscriber got the mouse";

    // The magnifier closes first, the zoom comes and goes: the spotlight still hears both.
    unsubscribe(magnifier.hwnd);
    ASSERT_TRUE(subscribe(zoom.hwnd, kKeyboard, zoom.handler()));
    unsubscribe(zoom.hwnd);
    EXPECT_EQ(registered_devices(), unsigned(kMouse | kKeyboard));
    const int mice = spotlight.mice;
    tap(VK_ESCAPE);
    nudge_mouse();
    ASSERT_TRUE(pump_until([&] { return spotlight.escapes == 2 && spotlight.mice > mice; }));
    EXPECT_EQ(magnifier.escapes, 1) << "an unsubscribed window still heard Escape";
    EXPECT_EQ(zoom.keys, 0);

    // The last one out leaves nothing registered.
    unsubscribe(spotlight.hwnd);
    EXPECT_EQ(registered_devices(), 0u);
    EXPECT_TRUE(registered().empty());
}

TEST(RawInputOwnerWine, AHandlerMayCloseAnotherSubscriberWhichThenHearsNothingMore) {
    KeyboardHolder focus;
    ToolWindow first, second, witness;
    // The first to hear Escape closes the second, as an Escape that closes one tool may close
    // another; the witness, subscribed last, still hears it.
    ASSERT_TRUE(subscribe(first.hwnd, kKeyboard, [&, h = first.handler()](const RAWINPUT& in) {
        h(in);
        unsubscribe(second.hwnd);
    }));
    ASSERT_TRUE(subscribe(second.hwnd, kKeyboard, second.handler()));
    ASSERT_TRUE(subscribe(witness.hwnd, kKeyboard, witness.handler()));
    tap(VK_ESCAPE);
    ASSERT_TRUE(pump_until([&] { return witness.escapes == 1; }));
    EXPECT_EQ(first.escapes, 1);
    EXPECT_EQ(second.keys, 0);
    unsubscribe(first.hwnd);
    unsubscribe(witness.hwnd);
    EXPECT_EQ(registered_devices(), 0u);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::raw_input
