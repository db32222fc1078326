/*
 * Builds the controller for each test from hooks that record their work or leave it waiting
 * instead of doing it. The fixture keeps the same state, capture count, desktop and stores that it
 * hands over, so a test can change or read them behind the controller's back. The window is looked
 * up at each call, which lets a test remove it with window_exists or have build_window replace it.
 */
#pragma once
// A toolbar controller over a fake window and desktop, with a toolbar.json of its own, a clock the
// test drives, and the main thread's posts and the timers kept for the test to run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "desktop/window/toolbar/toolbar.h"
#include "desktop/window/toolbar/toolbar_test_fakes.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::toolbar::fakes {

using Strings = std::vector<std::string>;

class ToolbarController : public ::testing::Test {
protected:
    // A test's own changes to the environment before the controller is built.
    virtual void configure(Env&) {}

    void SetUp() override {
        // The run's seed and the test's name keep the directories of different tests apart; what
        // an earlier run left there is removed first.
        dir = std::filesystem::temp_directory_path() /
              ("toolbar_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        stores = std::make_shared<shell::StoreCollection>(dir);
        window = std::make_shared<FakeWindow>();
        state = std::make_shared<State>([this] { return now; });
        capture = std::make_shared<CaptureHideCount>();
        Env env;
        env.state = state;
        env.capture = capture;
        env.desktop = desktop;
        env.stores = stores;
        env.find_window = [this]() -> std::shared_ptr<ToolbarWindow> {
            if (!window_exists) return nullptr;
            return window;
        };
        env.build_window = [this](bool protect, EventHandler handler) -> base::Result<std::shared_ptr<ToolbarWindow>> {
            // Noted before the failure check, so failed attempts count in built as well.
            built.push_back(protect);
            if (build_failures > 0) {
                --build_failures;
                return base::fail("CreateWindowExW failed");
            }
            window = std::make_shared<FakeWindow>();
            // Each attempt adds to built, so a rebuilt window gets a new id: 0x1001 for the first,
            // 0x1003 if a failed attempt came between. Ticks tell old windows from new ones by it.
            window->id = 0x1000 + built.size();
            window->rect = {10, 10, 800, 600};  // where the shell put it
            window->scale = next_scale;
            window_exists = true;
            this->handler = std::move(handler);
            return std::static_pointer_cast<ToolbarWindow>(window);
        };
        env.sync_hover_guide = [this] { ++guide_syncs; };
        env.post_main = [this](std::function<void()> fn) { posted.push_back(std::move(fn)); };
        env.after = [this](std::chrono::milliseconds delay, std::function<void()> fn) {
            delayed.push_back({delay, std::move(fn)});
        };
        // The body is dropped, so no thread runs beside the test.
        env.start_thread = [this](std::string name, std::function<void()>) -> base::Status {
            threads.push_back(name);
            return {};
        };
        env.sleep = [](std::chrono::milliseconds) {};
        // Last chance to change the hooks, as the controller takes the environment over in the
        // next step.
        configure(env);
        toolbar = std::make_unique<Controller>(std::move(env));
    }
    void TearDown() override {
        // The controller holds the stores too, so both are let go before the directory is deleted.
        toolbar.reset();
        stores.reset();
        std::filesystem::remove_all(dir);
    }

    std::shared_ptr<shell::Store> store() { return *stores->open(kStoreFile, shell::StoreOptions{{}, false}); }
    void run_posted() {
        // The queue is emptied before the calls, so whatever they post waits for the next run
        // instead of changing the list being walked.
        auto now_posted = std::move(posted);
        posted.clear();
        for (auto& fn : now_posted) fn();
    }
    std::size_t count(const Strings& calls, const std::string& prefix) {
        // Matches by prefix: "hide" does not count "native hide".
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); });
    }

    std::filesystem::path dir;
    std::shared_ptr<shell::StoreCollection> stores;
    std::shared_ptr<FakeWindow> window;
    bool window_exists = true;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<State> state;
    std::shared_ptr<CaptureHideCount> capture;
    // The state's clock reads this field, so guards run out only when a test adds to it.
    Clock::time_point now{};
    std::vector<bool> built;
    int build_failures = 0;
    double next_scale = 1.0;
    // Empty until build_window has run, so a test must create the toolbar before sending events.
    EventHandler handler;
    int guide_syncs = 0;
    std::vector<std::function<void()>> posted;
    struct Delayed {
        std::chrono::milliseconds delay;
        std::function<void()> fn;
    };
    std::vector<Delayed> delayed;
    Strings threads;
    std::unique_ptr<Controller> toolbar;
};

}  // namespace tamberlo_desktop_lib::window::toolbar::fakes
