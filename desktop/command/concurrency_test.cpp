// Tasks that wait, calls that end their waits, arrival order of setters, sync calls on the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/command/bodies.h"
#include "desktop/command/test_harness.h"
#include "shell/caller_runs.h"

namespace tamberlo_desktop_lib::command::testing {
namespace {

using nlohmann::json;

// More waiting calls than there are workers: the confirmation still gets through and every call
// is answered once (none by the 20 s timeout).
TEST(CommandConcurrency, WaitingCallsNeverHoldTheWorkers) {
    Harness h;
    const int waiting = 4 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    std::mutex order_mutex;
    std::vector<std::string> order;
    std::vector<std::future<base::Result<json>>> closes;
    for (int i = 0; i < waiting; ++i) {
        auto promise = std::make_shared<std::promise<base::Result<json>>>();
        closes.push_back(promise->get_future());
        h.app->invoke_handler()(*h.app, shell::InvokeRequest{"canvas", "screenzoom_close", nlohmann::json{{"clearInk", true}}, std::nullopt},
                                [promise, &order, &order_mutex](base::Result<json> r) {
                                    {
                                        std::lock_guard lock(order_mutex);
                                        order.push_back("close");
                                    }
                                    promise->set_value(std::move(r));
                                });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (h.overlay->closing.load() < waiting && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(h.overlay->closing.load(), waiting) << "the waiting calls did not all start";

    auto promise = std::make_shared<std::promise<base::Result<json>>>();
    auto ready = promise->get_future();
    h.app->invoke_handler()(
        *h.app,
        shell::InvokeRequest{"canvas", "screenzoom_canvas_ready",
                             json{{"sessionId", 1}, {"revision", 2}, {"active", false}},
                             std::nullopt},
        [promise, &order, &order_mutex](base::Result<json> r) {
            {
                std::lock_guard lock(order_mutex);
                order.push_back("ready");
            }
            promise->set_value(std::move(r));
        });
    EXPECT_EQ(h.wait(ready), base::Result<json>(json(nullptr)));
    for (auto& close : closes) EXPECT_EQ(h.wait(close), base::Result<json>(json(nullptr)));
    std::lock_guard lock(order_mutex);
    EXPECT_EQ(order.size(), static_cast<std::size_t>(waiting + 1));
    EXPECT_EQ(std::count(order.begin(), order.end(), "ready"), 1);
}

// A tutorial start waits for the last try-out's window to go (up to ten seconds): more starts
// waiting than there are workers still leave the workers to the other commands.
TEST(CommandConcurrency, TutorialStartsThatWaitHoldNoWorker) {
    Harness h;
    const int waiting = 4 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool release = false;
    h.onboarding->during_start = [&] {
        std::unique_lock lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    };
    std::vector<std::future<base::Result<json>>> starts;
    for (int i = 0; i < waiting; ++i)
        starts.push_back(h.send("onboarding_start_tool", {{"sessionId", 7}, {"tool", "spotlight"}}));
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside == waiting; }))
            << inside << " of " << waiting << " starts began";
    }
    auto other = h.send("set_toolbar_layout", {{"layout", "b"}, {"previousLayout", "a"}});
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a worker command waited behind the tutorial's starts";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (auto& s : starts) EXPECT_TRUE(h.wait(s));
    EXPECT_TRUE(h.wait(other));
}

TEST(CommandConcurrency, RepliesArriveInCompletionOrder) {
    Harness h;
    // A close that waits, then a quick call: the quick one is answered first.
    std::vector<std::string> order;
    std::mutex mutex;
    auto note = [&](std::string what) {
        return [&, what](base::Result<json>) {
            std::lock_guard lock(mutex);
            order.push_back(what);
        };
    };
    h.app->invoke_handler()(*h.app, shell::InvokeRequest{"canvas", "screenzoom_close", json::object(), std::nullopt},
                            note("close"));
    while (h.overlay->closing.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto quick = h.send("hotkey_get", {{"name", "a"}});
    ASSERT_TRUE(h.wait(quick));
    {
        std::lock_guard lock(mutex);
        order.push_back("quick");
    }
    EXPECT_TRUE(h.call("screenzoom_canvas_ready", {{"sessionId", 1}, {"revision", 1}, {"active", false}}, "canvas"));
    while (h.overlay->finished_closes.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"quick", "close"}));
}

// Synchronous commands run on the main thread even when a transport hands them over elsewhere.
TEST(CommandConcurrency, SyncCommandsRunOnTheMainThreadOnly) {
    Harness h;
    std::vector<std::future<base::Result<json>>> answers;
    std::thread transport([&] {
        for (int i = 0; i < 20; ++i) answers.push_back(h.send("onboarding_begin", json::object()));
    });
    transport.join();
    for (auto& a : answers) EXPECT_EQ(h.wait(a), base::Result<json>(json(7)));
    EXPECT_EQ(h.call("set_toolbar_tool_metrics",
                     {{"horizontalDoubleLineWidth", 300}, {"frameVisible", true}, {"opacityPanelVisible", false}}),
              base::Result<json>(json(nullptr)));
    const auto on_main = h.journal.on_main();
    ASSERT_EQ(on_main.size(), 21u);
    for (bool m : on_main) EXPECT_TRUE(m);
    // An asynchronous body runs off the main thread.
    EXPECT_TRUE(h.call("hotkey_get", {{"name", "x"}}));
    EXPECT_FALSE(h.journal.on_main().back());
}

// A transport thread that waits for its calls' answers anyway (the development host's connection
// threads) runs the asynchronous bodies that may run off the main thread itself, and only once the
// dispatcher has returned; a read-only synchronous row is answered there before it returns;
// main-thread commands and setters kept in order still go where they run.
TEST(CommandConcurrency, ATransportThreadThatWaitsRunsItsOwnWorkerBlockingAndReadOnlyCalls) {
    Harness h;
    struct Case {
        const char* cmd;
        json payload;
        const char* entry;
        bool runs_here;
        bool sync = false;
    };
    const std::vector<Case> cases = {
        {"set_toolbar_layout",
         {{"layout", "b"}, {"previousLayout", "a"}},
         "layout a -> b",
         true},                                                                       // worker
        {"hotkey_get", {{"name", "k"}}, "get k", true},                               // blocking
        {"set_spotlight_size", {{"size", 120}}, "spotlight_size 120.000000", false},  // ordered
        {"onboarding_begin", json::object(), "begin settings", false},                // main thread
        {"onboarding_guide_state", json::object(), "guide_state", true, true},        // read-only
        {"screenzoom_canvas_state", json::object(), "canvas_state", true, true},      // read-only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        const auto before = h.journal.size();
        std::thread::id transport;
        bool answered_at_return = true;
        std::size_t entries_at_return = 0;
        std::future<base::Result<json>> answer;
        std::thread([&] {
            transport = std::this_thread::get_id();
            shell::CallerRuns caller;
            answer = h.send(c.cmd, c.payload);
            answered_at_return = answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            entries_at_return = h.journal.size();
            caller.run();
        }).join();
        EXPECT_TRUE(h.wait(answer)) << error_of(h.wait(answer));
        const auto entries = h.journal.entries();
        const auto threads = h.journal.threads();
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back(), c.entry);
        EXPECT_EQ(threads.back() == transport, c.runs_here);
        if (c.runs_here && c.sync) {
            EXPECT_TRUE(answered_at_return)
                << "the read-only row was not answered before the dispatcher returned";
        } else if (c.runs_here) {
            EXPECT_FALSE(answered_at_return) << "the body ran before the dispatcher returned";
            EXPECT_EQ(entries_at_return, before);
        }
    }
}

// A hotkey read that does what a bridge request does on its way: it starts work of its own and
// waits for it. The wait has a ceiling so that a call that never comes fails the test, not hangs it.
struct WaitingHotkeys : FakeHotkeys {
    using FakeHotkeys::FakeHotkeys;
    std::function<std::future<std::string>(App&)> start;
    Result<Hotkey> get(App& app, const std::string& name) override {
        auto done = start(app);
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return base::fail("the work this read waits for never ran");
        return Hotkey{name, done.get(), false};
    }
};

// Runs one call as a development-host connection thread does: offered to it, then run there.
base::Result<json> call_on_transport_thread(Harness& h, const std::string& cmd, const json& payload) {
    std::future<base::Result<json>> answer;
    std::thread([&] {
        shell::CallerRuns caller;
        answer = h.send(cmd, payload);
        caller.run();
    }).join();
    return h.wait(answer);
}

// A body run on its transport thread may make a call of its own and wait for it: that call goes
// where it would from any thread, not behind the body that waits for it.
TEST(CommandConcurrency, ACallMadeByABodyOnItsTransportThreadIsAnsweredWhileTheBodyWaits) {
    Harness h;
    auto hotkeys = std::make_shared<WaitingHotkeys>(h.journal);
    hotkeys->start = [&h](App&) {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto inner = h.send("get_toolbar_expanded", json::object());
        std::thread([promise, inner = std::move(inner)]() mutable {
            auto r = inner.get();
            promise->set_value(r ? r->dump() : r.error());
        }).detach();
        return promise->get_future();
    };
    ports(*h.app).set(std::shared_ptr<HotkeyPort>(hotkeys));
    auto reply = call_on_transport_thread(h, "hotkey_get", {{"name", "k"}});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["value"], "false");
}

// A blocking body run on its transport thread instead of the blocking pool keeps that pool's
// promise: work it spawns there and waits for runs even while every thread of the pool is taken
// by tasks that wait for this very call.
TEST(CommandConcurrency, ABlockingBodyOnItsTransportThreadGetsItsOwnBlockingWorkWhenThePoolIsFull) {
    Harness h;
    auto hotkeys = std::make_shared<WaitingHotkeys>(h.journal);
    hotkeys->start = [](App& app) {
        auto promise = std::make_shared<std::promise<std::string>>();
        auto done = promise->get_future();
        app.blocking().spawn([promise] { promise->set_value("ran"); });
        return done;
    };
    ports(*h.app).set(std::shared_ptr<HotkeyPort>(hotkeys));
    std::promise<void> answered;
    std::shared_future<void> released = answered.get_future().share();
    std::atomic<std::size_t> holding{0};
    for (std::size_t i = 0; i < shell::kBlockingPoolThreads; ++i)
        h.app->blocking().spawn([&holding, released] {
            ++holding;
            released.wait();
        });
    while (holding.load() < shell::kBlockingPoolThreads) std::this_thread::yield();
    auto reply = call_on_transport_thread(h, "hotkey_get", {{"name", "k"}});
    answered.set_value();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["value"], "ran");
}

// Slider values and drag positions sent back to back apply in the order they were sent.
TEST(CommandConcurrency, OrderedSettersApplyInArrivalOrder) {
    Harness h;
    constexpr int kCalls = 300;
    std::vector<std::future<base::Result<json>>> answers;
    for (int i = 0; i < kCalls; ++i) {
        answers.push_back(h.send("set_skin_opacity", {{"opacity", i / 1000.0}}));
        answers.push_back(h.send("set_toolbar_drag_position",
                                 {{"x", i}, {"y", -i}, {"dragId", 1}, {"sequence", i}, {"sentAtMs", 0}}, "toolbar"));
        answers.push_back(h.send("set_spotlight_size", {{"size", 100 + i}}));
    }
    for (auto& a : answers) ASSERT_TRUE(h.wait(a));
    std::vector<double> opacities;
    for (const auto& action : h.cursor->actions) {
        opacities.push_back(std::get<cursor_protocol::Action::SetOpacity>(action.value).opacity);
    }
    ASSERT_EQ(opacities.size(), static_cast<std::size_t>(kCalls));
    EXPECT_TRUE(std::is_sorted(opacities.begin(), opacities.end()));
    std::vector<int> drags;
    std::vector<int> sizes;
    for (const auto& e : h.journal.entries()) {
        if (e.starts_with("drag ")) drags.push_back(std::stoi(e.substr(e.rfind(' ') + 1)));
        if (e.starts_with("spotlight_size ")) sizes.push_back(static_cast<int>(std::stof(e.substr(15))));
    }
    ASSERT_EQ(drags.size(), static_cast<std::size_t>(kCalls));
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(kCalls));
    EXPECT_TRUE(std::is_sorted(drags.begin(), drags.end()));
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    EXPECT_EQ(sizes.back(), 100 + kCalls - 1);
}

// Two setters of one stored record that overlap keep each other's change.
TEST(CommandConcurrency, RecordSettersKeepEachOthersFields) {
    for (int round = 0; round < 20; ++round) {
        Harness h;
        auto shape = h.send("set_spotlight_shape", {{"shape", "square"}});
        auto wheel = h.send("set_spotlight_wheel_shortcuts", {{"enabled", false}});
        auto middle = h.send("set_spotlight_middle_button_invoke", {{"enabled", false}});
        auto lens = h.send("set_magnifier_shape", {{"shape", "rectangle"}});
        auto lens_wheel = h.send("set_magnifier_wheel_shortcuts", {{"enabled", false}});
        for (auto* f : {&shape, &wheel, &middle, &lens, &lens_wheel}) ASSERT_TRUE(h.wait(*f));
        const auto spotlight = config::spotlight_config(*h.stores);
        EXPECT_EQ(spotlight.shape, LensShape::Square);
        EXPECT_FALSE(spotlight.wheel_shortcuts);
        EXPECT_FALSE(spotlight.middle_button_invoke);
        EXPECT_EQ(spotlight.size, 200);
        const auto magnifier = config::magnifier_config(*h.stores);
        EXPECT_EQ(magnifier.shape, LensShape::Rectangle);
        EXPECT_FALSE(magnifier.wheel_shortcuts);
        EXPECT_TRUE(h.journal.contains("middle_button false"));
        EXPECT_TRUE(h.journal.contains("spotlight_shape square"));
    }
}

// Values that reach drawing and window sizes: non-finite ones are refused, the rest clamped (the
// spotlight) or kept to the range the pages send (the skin, see page_limits_test.cpp).
TEST(CommandConcurrency, SizesAndOpacitiesAreFiniteAndClamped) {
    Harness h;
    EXPECT_EQ(error_of(h.call("set_spotlight_size", {{"size", 1e39}})),
              "invalid args `size` for command `set_spotlight_size`: invalid value: floating point `inf`, expected a finite f32");
    EXPECT_EQ(error_of(h.call("set_spotlight_opacity", {{"opacity", -1e39}})),
              "invalid args `opacity` for command `set_spotlight_opacity`: invalid value: floating point `-inf`, expected a finite f32");
    EXPECT_TRUE(h.call("set_spotlight_size", {{"size", 5000}}));
    EXPECT_TRUE(h.call("set_spotlight_size", {{"size", 150.5}}));
    EXPECT_TRUE(h.call("set_spotlight_opacity", {{"opacity", 250}}));
    EXPECT_EQ(h.journal.entries(),
              (std::vector<std::string>{"spotlight_size 4096.000000", "spotlight_size 150.500000", "spotlight_opacity 100.000000"}));

    EXPECT_TRUE(h.call("set_skin_opacity", {{"opacity", 1}}));
    EXPECT_TRUE(h.call("set_skin_opacity", {{"opacity", 0.1}}));
    EXPECT_TRUE(h.call("set_skin_size", {{"size", 500}}));
    EXPECT_TRUE(h.call("set_skin_size", {{"size", 167}}));
    EXPECT_EQ(error_of(h.call("set_skin_position", {{"position", "centre"}})),
              "invalid args `position` for command `set_skin_position`: unknown variant `centre`, expected one of "
              "`top-left`, `top-right`, `bottom-left`, `bottom-right`");
    EXPECT_TRUE(h.call("set_skin_position", {{"position", "bottom-right"}}));
    namespace cp = cursor_protocol;
    const std::vector<cp::Action> expected = {cp::Action(cp::Action::SetOpacity{1.0}), cp::Action(cp::Action::SetOpacity{0.1}),
                                              cp::Action(cp::Action::ChangeSize{500.0}),
                                              cp::Action(cp::Action::ChangeSize{167.0}),
                                              cp::Action(cp::Action::SetPosition{"bottom-right"})};
    EXPECT_EQ(h.cursor->actions, expected);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::command::testing
