// Global hotkeys through the real system: key presses injected with SendInput reach the handlers
// once per press-and-release, a held key does not repeat, and a combination that another process
// holds shows as a conflict in hotkeys.json and in the hotkey list.

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/utf.h"
#include "desktop/hotkey/command.h"
#include "desktop/hotkey/fake_targets.h"
#include "desktop/hotkey/registration.h"
#include "desktop/hotkey/store.h"
#include "shell/app.h"
#include "shell/global_shortcut.h"
#include "shell/platform.h"

namespace {

namespace hk = tamberlo_desktop_lib::hotkey;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Injects a single transition, so a chord takes one call per key, and each key pressed must be
// released again or it stays down for whatever runs next. The ASSERT leaves only this helper: the
// calling test is marked failed but carries on.
void key(WORD vk, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    // SendInput returns how many events it inserted, so 1 is success here and 0 means the event
    // was blocked.
    ASSERT_EQ(::SendInput(1, &input, sizeof input), 1u) << "SendInput failed: " << ::GetLastError();
}

class RealHotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test and emptied first, so neither another test
        // nor an aborted run can leave bindings behind for this one.
        dir = std::filesystem::temp_directory_path() /
              (std::string("hotkey_win_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        stores = std::make_shared<shell::StoreCollection>(dir);
        ASSERT_TRUE(hk::store::load_defaults(*stores));
        app = std::make_unique<shell::App>(shell::Identity{"Product", "1.0.0", "com.example.hotkeys"}, shell::Paths{},
                                           shell::make_windows_main_loop());
        targets = std::make_shared<hk::fakes::FakeTargets>();
        // The fixture and the installed hotkeys share the same targets object, which is how a test
        // sees the calls the handlers made.
        hk::install(*app, stores, shell::make_windows_global_shortcuts(), targets);
    }
    void TearDown() override {
        // The app goes before its folder is deleted, while the stores and targets it was given are
        // still alive through the fixture's own pointers.
        app.reset();
        std::filesystem::remove_all(dir);
    }

    // Runs this thread's messages (hotkeys, the release poll, posted work) for `time`, or until `done`.
    void pump(std::chrono::milliseconds time, const std::function<bool()>& done = {}) {
        // Running out of time is not reported, so callers check the calls afterwards. Without
        // `done` the full time is spent, which is what lets a test show that nothing happened.
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            MSG msg;
            // The null window also fetches messages posted to the thread itself, and the queue is
            // emptied before `done` is asked, so the condition sees the effect of everything
            // delivered so far.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            if (done && done()) return;
            ::Sleep(5);
        }
    }
    std::size_t calls() const { return targets->calls().size(); }

    std::filesystem::path dir;
    std::shared_ptr<shell::StoreCollection> stores;
    std::unique_ptr<shell::App> app;
    std::shared_ptr<hk::fakes::FakeTargets> targets;
};

TEST_F(RealHotkeys, APressAndReleaseActsOnceOnTheRelease) {
    auto bound = hk::register_hotkey(*app, "hotkey_tool_text", "Ctrl+Shift+F7");
    ASSERT_TRUE(bound.has_value()) << bound.error();
    ASSERT_FALSE(bound->conflict);

    // The second round shows that the first release left the hotkey ready to act again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        targets->clear();
        key(VK_CONTROL, true);
        key(VK_SHIFT, true);
        key(VK_F7, true);
        pump(300ms);
        EXPECT_EQ(calls(), 0u) << "the press alone does nothing";
        key(VK_F7, false);
        key(VK_SHIFT, false);
        key(VK_CONTROL, false);
        pump(2s, [&] { return calls() >= 1; });
        // The pump above stops at the first call; this extra wait gives an unwanted second one
        // time to show up in the comparison below.
        pump(200ms);
        EXPECT_EQ(targets->calls(), Strings{"switch_tool hotkey_tool_text"});
    }
}

TEST_F(RealHotkeys, AHeldKeyActsOnceWhenFinallyReleased) {
    ASSERT_FALSE(hk::register_hotkey(*app, "hotkey_tool_magnifier", "Ctrl+Shift+F8")->conflict);
    key(VK_CONTROL, true);
    key(VK_SHIFT, true);
    key(VK_F8, true);
    // Auto-repeat sends the key down again and again while it is held.
    for (int i = 0; i < 15; ++i) {
        // Fifteen rounds of 40 ms hold the key for at least 600 ms, with 16 key-down events in all
        // and no key-up.
        pump(40ms);
        key(VK_F8, true);
    }
    pump(100ms);
    EXPECT_EQ(calls(), 0u);
    key(VK_F8, false);
    key(VK_SHIFT, false);
    key(VK_CONTROL, false);
    pump(2s, [&] { return calls() >= 1; });
    pump(300ms);
    EXPECT_EQ(targets->calls(), Strings{"switch_tool hotkey_tool_magnifier"});
}

TEST_F(RealHotkeys, AKeypadDigitAlsoFiresThroughItsNumLockOffKey) {
    ASSERT_FALSE(hk::register_hotkey(*app, "hotkey_tool_note", "Ctrl+Shift+Numpad1")->conflict);
    key(VK_CONTROL, true);
    key(VK_SHIFT, true);
    // With NumLock off, the keypad's 1 key arrives as VK_END, so the press is injected under that
    // code although the binding names Numpad1.
    key(VK_END, true);
    key(VK_END, false);
    key(VK_SHIFT, false);
    key(VK_CONTROL, false);
    pump(2s, [&] { return calls() >= 1; });
    EXPECT_EQ(targets->calls(), Strings{"switch_tool hotkey_tool_note"});
}

// Has a second process take a combination, since a conflict needs an owner outside this one. The
// constructor returns once the holder signals ready or 10 seconds pass, so check holding() before
// relying on it. The destructor lets go, which frees the combination even when a failed ASSERT
// leaves the test early.
class HeldElsewhere {
public:
    HeldElsewhere(UINT modifiers, UINT vk) {
        // The process id keeps test programs running side by side off each other's events. Two
        // instances within one process would share them.
        const std::string tag = std::to_string(::GetCurrentProcessId());
        ready_name_ = "tamberlo_hotkey_ready_" + tag;
        quit_name_ = "tamberlo_hotkey_quit_" + tag;
        // Both events are created before the process starts, so their names already exist when it
        // receives them. They are manual-reset and stay set once signalled.
        ready_ = ::CreateEventA(nullptr, TRUE, FALSE, ready_name_.c_str());
        quit_ = ::CreateEventA(nullptr, TRUE, FALSE, quit_name_.c_str());
        const char* holder = std::getenv("HOTKEY_HOLDER");
        // Without a holder program nothing is started, and holding() stays false.
        if (!holder) return;
        std::wstring command = L"\"" + base::widen(holder) + L"\" " + std::to_wstring(modifiers) + L" " +
                               std::to_wstring(vk) + L" " + base::widen(ready_name_) + L" " + base::widen(quit_name_);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            started_ = ::WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0;
    }
    ~HeldElsewhere() { let_go(); }
    bool holding() const { return started_; }
    void let_go() {
        if (quit_) ::SetEvent(quit_);
        // Waiting for the process to end matters because Windows releases a hotkey when its owner
        // exits; the wait gives up after 10 seconds.
        if (pi_.hProcess) {
            ::WaitForSingleObject(pi_.hProcess, 10000);
            ::CloseHandle(pi_.hProcess);
            ::CloseHandle(pi_.hThread);
            // Clearing the handles makes a repeated call skip the wait and the closing, as when
            // the destructor follows an explicit let_go().
            pi_ = {};
        }
        started_ = false;
    }

private:
    std::string ready_name_, quit_name_;
    HANDLE ready_ = nullptr;
    HANDLE quit_ = nullptr;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

TEST_F(RealHotkeys, ACombinationHeldByAnotherProcessIsAConflict) {
    ASSERT_NE(std::getenv("HOTKEY_HOLDER"), nullptr);
    HeldElsewhere other(MOD_CONTROL | MOD_SHIFT, VK_F9);
    ASSERT_TRUE(other.holding()) << "the holder process did not take Ctrl+Shift+F9";

    auto stored = hk::command::hotkey_register(*app, "hotkey_tool_line", "Ctrl+Shift+F9");
    ASSERT_TRUE(stored.has_value()) << stored.error();
    // A refused combination is not an error: the command succeeds and returns the binding with its
    // conflict flag set.
    EXPECT_EQ(*stored, (tamberlo_desktop_lib::Hotkey{"hotkey_tool_line", "Ctrl+Shift+F9", true}));

    nlohmann::json file;
    {
        // Reading the file itself shows that the conflict was saved to disk and not just returned.
        std::ifstream in(dir / "hotkeys.json", std::ios::binary);  // closed again before the next save
        file = nlohmann::json::parse(in);
    }
    EXPECT_EQ(file["hotkey_tool_line"]["conflict"], true);
    EXPECT_EQ(file["hotkey_tool_line"]["value"], "Ctrl+Shift+F9");

    auto listed = hk::command::hotkey_list(*app);
    ASSERT_TRUE(listed.has_value());
    auto line = std::ranges::find(*listed, std::string("hotkey_tool_line"), &tamberlo_desktop_lib::Hotkey::name);
    ASSERT_NE(line, listed->end());
    EXPECT_TRUE(line->conflict);

    // At start-up the same refusal makes register_all report a conflict.
    ASSERT_TRUE(hk::store::set(*stores, {"hotkey_screenshot", "Ctrl+Shift+F9", false}));
    // The result has two levels: has_value() says the run itself worked, while the false inside
    // says that not every hotkey was granted.
    auto all = hk::register_all(*app);
    ASSERT_TRUE(all.has_value());
    EXPECT_FALSE(*all);
    // The entry was stored with conflict false just above, so a true here was written by
    // register_all.
    EXPECT_TRUE(hk::store::get(*stores, "hotkey_screenshot")->conflict);

    // Once the other process lets go, the same binding holds.
    other.let_go();
    // Registering the same name and value again clears the earlier conflict, without the app being
    // restarted.
    EXPECT_FALSE(hk::command::hotkey_register(*app, "hotkey_tool_line", "Ctrl+Shift+F9")->conflict);
}

}  // namespace
