/*
 * Exercises shell::App and shell::TaskPool with fakes in place of a real window, transport and
 * tray. The App tests build a new App on a QueueLoop, which stands still until a test calls run(),
 * so what happens before and after that call is under the test's control. Recorder and BalloonTray
 * keep what the App hands them as plain strings, to be compared in full. The panic hook is shared
 * by the process, so the tests that set it put back nullptr before they end.
 */
#include "shell/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/log.h"
#include "shell/panic.h"
#include "shell/tray.h"
#include "shell/webview/null_window.h"

namespace demo {
struct Counter {
    int value = 0;
};
// Is never passed to manage(), so that looking it up must throw and name the type.
struct Unregistered {};
}  // namespace demo

namespace {


std::unique_ptr<shell::App> make_app() {
    return std::make_unique<shell::App>(shell::Identity{"Product", "1.0.0", "com.example.app"}, shell::Paths{},
                                        std::make_unique<shell::QueueLoop>());
}

TEST(ManagedStates, LookedUpByTypeInRegistrationOrder) {
    auto app = make_app();
    // manage() returns a reference to the stored state; the 7 written through it is what state()
    // must find later.
    app->manage<demo::Counter>().value = 7;
    app->manage<int>(3);
    EXPECT_EQ(app->state<demo::Counter>().value, 7);
    EXPECT_EQ(app->state<int>(), 3);
    EXPECT_EQ(app->managed_types(), (std::vector<std::string>{"demo::Counter", "int"}));
    try {
        app->state<demo::Unregistered>();
        FAIL() << "no throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "state() called before manage() for demo::Unregistered");
    }
    EXPECT_THROW(app->manage<demo::Counter>(), std::logic_error);
    EXPECT_EQ(app->state<demo::Counter>().value, 7) << "a second registration must not replace the first";
}

TEST(MainThread, RunOnMainRunsOnTheLoopThreadAndAnswers) {
    auto app = make_app();
    std::thread::id loop_thread;
    std::atomic<bool> ran_on_loop{false};
    // The test thread has to be free to run the loop, so the call comes from a second thread,
    // which blocks in get() until the loop has produced the 42.
    std::thread caller([&] {
        auto answer = app->run_on_main([&] {
            ran_on_loop = app->on_main_thread();
            return 42;
        });
        EXPECT_EQ(answer.get(), 42);
        app->exit(5);
    });
    // Returns the code given to exit(), which the caller sends only after it has its answer; so
    // the task has run by then.
    EXPECT_EQ(app->loop().run(), 5);
    caller.join();
    EXPECT_TRUE(ran_on_loop);
}

TEST(MainThread, ExitRunsHooksOnceInOrderEvenWhenOneThrows) {
    auto app = make_app();
    std::vector<int> order;
    app->on_exit([&] { order.push_back(1); });
    app->on_exit([&] { throw std::runtime_error("broken hook"); });
    app->on_exit([&] { order.push_back(3); });
    // The throwing hook is reported as a panic; an empty hook keeps that report quiet.
    shell::set_panic_hook([](const shell::PanicInfo&) {});
    app->exit(0);
    // If this second call ran the hooks again, order would be 1, 3, 1, 3.
    app->exit(0);
    shell::set_panic_hook(nullptr);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    // The exit was asked for before the loop ever ran, so run() must return at once with its code.
    EXPECT_EQ(app->loop().run(), 0);
}

TEST(TaskPools, BlockingPoolGrowsSoWaitsNeverQueueBehindEachOther) {
    shell::TaskPool pool("blocking", 0, 0);
    std::atomic<int> waiting{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < 8; ++i)
        pool.spawn([&] {
            ++waiting;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    // Each task holds its thread until release is set, so the count reaches 8 only with eight
    // threads at once. The bound of 2000 steps of 1 ms makes a pool that stays smaller fail here
    // instead of hanging.
    for (int i = 0; i < 2000 && waiting < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(waiting.load(), 8);
    release = true;
}

TEST(TaskPools, AThrowingTaskIsReportedAndThePoolGoesOn) {
    std::vector<std::string> reports;
    std::mutex mutex;
    // Runs on the thread whose task threw, hence the mutex. The pool's block closes before the
    // reports are read without it.
    shell::set_panic_hook([&](const shell::PanicInfo& info) {
        std::lock_guard lock(mutex);
        reports.push_back(info.message.value_or("?"));
    });
    {
        shell::TaskPool pool("worker", 1, 1);
        pool.spawn([] { throw std::runtime_error("task failed"); });
        std::atomic<bool> later{false};
        pool.spawn([&] { later = true; });
        for (int i = 0; i < 2000 && !later; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(later);
    }
    shell::set_panic_hook(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "task failed");
}

struct Recorder : shell::EventTransport {
    std::vector<std::string> seen;
    void deliver(const std::optional<std::string>& label, const std::string& event, const std::string& payload) override {
        // An event for everyone has no label and is written with "*", as in "*
        // magnifier-state-changed true".
        seen.push_back(label.value_or("*") + " " + event + " " + payload);
    }
};

TEST(Events, ToAllAndToOneLabel) {
    auto app = make_app();
    app->emit("ignored-without-transport", "null");
    app->add_window(std::make_shared<shell::webview::NullWebviewWindow>("settings"));
    // The window exists here, so the missing transport is the only reason left to fail.
    EXPECT_EQ(app->emit_to("settings", "early", "null").error(), "no event transport");
    auto recorder = std::make_shared<Recorder>();
    app->set_event_transport(recorder);
    app->emit("magnifier-state-changed", "true");
    EXPECT_TRUE(app->emit_to("settings", "onboarding-spotlight-closed", "null"));
    // The exact list also shows that the two events sent before the transport was set are not
    // delivered late.
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"* magnifier-state-changed true",
                                                        "settings onboarding-spotlight-closed null"}));
}

TEST(Events, ToALabelNoWindowHasReportsThatItReachedNone) {
    auto app = make_app();
    auto recorder = std::make_shared<Recorder>();
    app->set_event_transport(recorder);
    const auto sent = app->emit_to("whiteboard", "canvas-clear-requested", "{}");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "no window with label whiteboard");
}

// An empty id means that there is no icon: create() sets it, remove() clears it, and notify()
// refuses while it is empty.
struct BalloonTray final : shell::TrayHost {
    base::Status create(shell::TrayIconSpec spec) override {
        id = spec.id;
        return {};
    }
    bool exists(const std::string& icon) const override { return !id.empty() && icon == id; }
    base::Status set_menu(const std::string&, shell::Menu) override { return {}; }
    void remove(const std::string&) override { id.clear(); }
    base::Status notify(const std::string& title, const std::string& body) override {
        if (id.empty()) return base::fail("no tray icon to show a notification on");
        shown.push_back(title + "|" + body);
        return {};
    }
    std::string id;
    std::vector<std::string> shown;
};

TEST(Notification, ShownOnTheTrayIconElseLoggedAndRefused) {
    base::log::Capture capture;
    auto app = make_app();
    auto no_tray = app->notify("Title", "Body");
    ASSERT_FALSE(no_tray.has_value()) << "no tray must not pass for a shown notification";
    EXPECT_EQ(no_tray.error(), "no tray to show a notification on");

    auto tray = std::make_unique<BalloonTray>();
    // The App takes ownership of the tray, so this plain pointer is kept to read what was shown;
    // it is used only while the App lives.
    auto* seen = tray.get();
    app->set_tray(std::move(tray));
    auto no_icon = app->notify("Title", "Body");
    ASSERT_FALSE(no_icon.has_value());
    EXPECT_EQ(no_icon.error(), "no tray icon to show a notification on");
    EXPECT_EQ(capture.lines().size(), 2u) << "one line per refused notification";
    EXPECT_TRUE(capture.contains("notification not shown: no tray icon to show a notification on"));

    ASSERT_TRUE(app->tray()->create({"main", "tip", {}, false, {}, {}, {}}).has_value());
    EXPECT_TRUE(app->notify("截图已保存", "Saved").has_value());
    EXPECT_EQ(seen->shown, (std::vector<std::string>{"截图已保存|Saved"}));
    // Still the two lines of the earlier refusals: a notification that was shown logs nothing.
    EXPECT_EQ(capture.lines().size(), 2u);
}

}  // namespace
