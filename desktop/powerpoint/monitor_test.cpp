/*
 * Checks the monitor loop without COM, PowerPoint or a real clock. A scripted driver and the
 * fixture's event recorder write into one journal, so a test compares the order of requests,
 * broadcasts, polls and probes as a single list. The MonitorLoop tests call `turn` by hand and
 * move the fake clock between turns, which makes the intervals exact. The MonitorThread tests run
 * the whole `monitor_loop` on the test's own thread, where the scripted wait or the dropped
 * senders decide when it returns.
 */
#include "desktop/powerpoint/monitor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/log.h"
#include "desktop/powerpoint/test_support.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using testing::BridgeApp;

// Moves only when a test or a scripted step adds to it, so what is due never depends on how fast
// the test runs.
struct FakeClock {
    Instant now = Instant{} + 1000s;
};

// Records what the loop asked of it, in order; each step can be made to fail or throw.
struct ScriptedDriver final : MonitorDriver {
    std::vector<std::string>* journal;
    FakeClock* clock;
    bool bound = false;
    base::Status result;
    bool throw_in_handle = false, throw_in_poll = false, throw_in_probe = false;
    std::chrono::milliseconds handle_takes{0};
    ScriptedDriver(std::vector<std::string>* j, FakeClock* c) : journal(j), clock(c) {}
    bool session_bound() const override { return bound; }
    base::Status handle(MonitorState&, const BridgeRequest& request) override {
        // Noted before the throw, so a call that fails still shows in the journal.
        journal->push_back("handle " + std::string(request_name(request)));
        // Time passes inside the request, which lets a deadline set ahead of the turn fall due
        // while the turn runs.
        clock->now += handle_takes;
        if (throw_in_handle) throw std::runtime_error("handler broke");
        return result;
    }
    void poll(MonitorState&) override {
        journal->push_back("poll");
        if (throw_in_poll) throw std::runtime_error("poll broke");
    }
    void probe(MonitorState&) override {
        journal->push_back("probe");
        if (throw_in_probe) throw std::runtime_error("probe broke");
    }
    void idle_release(MonitorState&) override { journal->push_back("idle release"); }
    void shut_down(MonitorState&) override { journal->push_back("shut down"); }
};

// The monitor is the last member and so is destroyed first, while the journal and clock its driver
// points to still exist. The lambdas capture `this`, so a Loop must stay where it was built.
struct Loop {
    BridgeApp fixture;
    FakeClock clock;
    std::vector<std::string> journal;
    ScriptedDriver* driver = nullptr;
    std::unique_ptr<Monitor> monitor;

    Loop() {
        MonitorEnvironment env;
        env.now = [this] { return clock.now; };
        auto d = std::make_unique<ScriptedDriver>(&journal, &clock);
        // Taken before the move: the monitor owns the driver from then on, and this pointer only
        // serves to script it.
        driver = d.get();
        auto& b = fixture.bridge();
        monitor = std::make_unique<Monitor>(
            *fixture.app, env,
            MonitorHandles{b.state, b.page_ready, b.canvas_binding, b.controls_layouts},
            std::move(d));
        // The fixture's recorder notes every broadcast in the same journal.
        fixture.events->on_deliver = [this] { journal.push_back("broadcast"); };
    }
    // A request with a reply channel; the receiver is handed back to watch the answer.
    std::pair<RequestItem, shell::Receiver<BridgeReply>> asked(BridgeRequest request) {
        auto [tx, rx] = shell::unbounded_channel<BridgeReply>();
        return {RequestItem{std::move(tx), std::move(request)}, std::move(rx)};
    }
};

TEST(MonitorLoop,
     AFailedRequestWhileDisconnectedBroadcastsItsErrorBeforeTheReplyAndASuccessClearsIt) {
    Loop loop;
    loop.driver->result = base::fail("NO_SHOW");
    auto [item, reply] = loop.asked(requests::Connect{});
    bool replied_before_broadcast = false;
    // Replaces the fixture's journal-only callback and looks for the reply at the moment of
    // delivery. A reply sent too early would be taken here and set the flag.
    loop.fixture.events->on_deliver = [&, &rx = reply] {
        replied_before_broadcast = rx.try_recv().has_value();
        loop.journal.push_back("broadcast");
    };
    base::log::Capture log;
    loop.monitor->turn(std::move(item));
    EXPECT_FALSE(replied_before_broadcast);
    auto answer = reply.try_recv();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error(), "NO_SHOW");
    EXPECT_TRUE(log.contains("powerpoint.operation failed: NO_SHOW"));
    // The probe comes after the reply in a turn that answered while disconnected.
    EXPECT_EQ(loop.journal, (std::vector<std::string>{"handle Connect", "broadcast", "probe"}));
    auto states = loop.fixture.events->states();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["error"], "NO_SHOW");
    EXPECT_EQ(states[0]["connected"], false);

    // Back to success: the handled Disconnect must wipe the stored NO_SHOW, and that change is
    // what the second broadcast carries.
    loop.driver->result = {};
    auto [again, reply2] = loop.asked(requests::Disconnect{});
    loop.monitor->turn(std::move(again));
    auto ok = reply2.try_recv();
    ASSERT_TRUE(ok);
    ASSERT_TRUE(*ok);
    EXPECT_EQ((*ok)->error, std::nullopt);
    EXPECT_EQ((*ok)->revision, 2u);  // the reply is the state after the broadcast
    states = loop.fixture.events->states();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[1]["error"].is_null());
}

TEST(MonitorLoop, SyncWhileDisconnectedBroadcastsNothingAndLetsTheProbeRun) {
    Loop loop;
    loop.monitor->turn(RequestItem{std::nullopt, requests::Sync{}});
    EXPECT_EQ(loop.journal, std::vector<std::string>{"probe"});  // Sync asks nothing of the driver
    EXPECT_TRUE(loop.fixture.events->events().empty());
}

TEST(MonitorLoop, ProbesOncePerSecondWhileDisconnectedAndPollsEveryTurnWhileBound) {
    Loop loop;
    int probes_at_second[3] = {0, 0, 0};
    // Turns run at 0, 150, ... 2850 ms. The first one probes at once; the next probes fall on the
    // first turn at least a second after the one before, at 1050 and 2100 ms, so the three
    // one-second slots get one each.
    for (int turn = 0; turn < 20; ++turn) {  // 150 ms turns over 3 s
        loop.monitor->turn(std::nullopt);
        const auto elapsed = loop.clock.now - (Instant{} + 1000s);
        if (!loop.journal.empty() && loop.journal.back() == "probe") {
            ++probes_at_second[std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()];
            // Without this the same entry would be counted again on the next quiet turn.
            loop.journal.clear();
        }
        loop.clock.now += kMonitorWait;
    }
    EXPECT_EQ(probes_at_second[0], 1);
    EXPECT_EQ(probes_at_second[1], 1);
    EXPECT_EQ(probes_at_second[2], 1);

    loop.journal.clear();
    loop.driver->bound = true;
    // Far past the one-second probe interval, so a probe would be due if being bound did not rule
    // it out.
    loop.clock.now += 5s;
    for (int turn = 0; turn < 3; ++turn) loop.monitor->turn(std::nullopt);
    EXPECT_EQ(loop.journal, (std::vector<std::string>{"poll", "poll", "poll"}));
}

TEST(MonitorLoop, ARequestWhileBoundIsPolledBeforeItsReplyAndBroadcastsNothingItself) {
    Loop loop;
    loop.driver->bound = true;
    auto [item, reply] = loop.asked(requests::Navigate{"s", 1});
    loop.monitor->turn(std::move(item));
    // The scripted poll broadcasts nothing, so a broadcast in this list could come only from the
    // turn itself.
    EXPECT_EQ(loop.journal, (std::vector<std::string>{"handle Navigate", "poll"}));
    EXPECT_TRUE(reply.try_recv().has_value());
}

TEST(MonitorLoop, AnIdleDeadlineThatFallsDueDuringARequestReleasesInThatTurn) {
    Loop loop;
    // Uses up the probe that is due at once. The two turns below end 200 and 350 ms later, short
    // of the next one, so no probe gets into their journal.
    loop.monitor->turn(std::nullopt);  // the first probe
    loop.journal.clear();
    // Not due when the turn starts but due before it ends: the deadline is 100 ms away and the
    // handler takes 200 ms. A check made only at the start of the turn would leave the release to
    // the next one.
    loop.monitor->state().controls_idle.deadline = loop.clock.now + 100ms;
    loop.driver->handle_takes = 200ms;
    auto [item, reply] = loop.asked(requests::Pause{"s"});
    loop.monitor->turn(std::move(item));
    // The disconnected state is unchanged: no broadcast.
    EXPECT_EQ(loop.journal, (std::vector<std::string>{"handle Pause", "idle release"}));
    // The scripted driver does not touch the deadline, so the loop itself has cleared it; left
    // set, it would still be past due in the turn 150 ms later.
    EXPECT_FALSE(loop.monitor->state().controls_idle.deadline);
    loop.journal.clear();
    loop.clock.now += 150ms;
    loop.monitor->turn(std::nullopt);
    EXPECT_TRUE(loop.journal.empty());  // released once
}

// Each closing window is a receiver in `closing`, and a turn drops those that have reported or
// lost their sender: the list goes from 3 to 2 to 0. The finished line belongs to the turn that
// empties the list; turns that find it already empty stay silent.
TEST(MonitorLoop, ThreeClosingWindowsLogFinishedOnceAfterTheLastReports) {
    Loop loop;
    std::vector<shell::Sender<Unit>> windows;
    for (int i = 0; i < 3; ++i) {
        auto [tx, rx] = shell::unbounded_channel<Unit>();
        windows.push_back(std::move(tx));
        loop.monitor->state().controls_idle.closing.push_back(std::move(rx));
    }
    base::log::Capture log;
    auto finished = [&] {
        int n = 0;
        for (const auto& l : log.lines())
            n += l.message == "powerpoint.controls idle release finished";
        return n;
    };
    ASSERT_TRUE(windows[1].try_send(Unit{}));
    loop.monitor->turn(std::nullopt);
    EXPECT_EQ(loop.monitor->state().controls_idle.closing.size(), 2u);
    { auto gone = std::move(windows[0]); }  // a window whose sender went away counts as done
    ASSERT_TRUE(windows[2].try_send(Unit{}));
    EXPECT_EQ(finished(), 0);
    loop.monitor->turn(std::nullopt);
    EXPECT_EQ(finished(), 1);
    loop.monitor->turn(std::nullopt);
    loop.monitor->turn(std::nullopt);
    EXPECT_EQ(finished(), 1);
}

TEST(MonitorLoop, AnExceptionFromTheHandlerPollOrProbeAnswersOrIsReportedAndTheLoopGoesOn) {
    std::vector<std::string> reports;
    // The hook holds a reference to `reports`, so it is removed before the list goes out of scope.
    shell::set_panic_hook(
        [&](const shell::PanicInfo& info) { reports.push_back(info.message.value_or("")); });
    {
        Loop loop;
        // Two failures in one turn: the handler's exception becomes the reply, and the probe still
        // runs and is reported separately.
        loop.driver->throw_in_handle = true;
        loop.driver->throw_in_probe = true;
        auto [item, reply] = loop.asked(requests::EndShow{"s"});
        loop.monitor->turn(std::move(item));
        auto answer = reply.try_recv();
        ASSERT_TRUE(answer);
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error(), kMonitorFailed);

        loop.driver->throw_in_handle = false;
        // Bound now, so the turn polls instead of probing, and `throw_in_probe`, still set, has no
        // effect.
        loop.driver->bound = true;
        loop.driver->throw_in_poll = true;
        auto [next, reply2] = loop.asked(requests::Disconnect{});
        loop.monitor->turn(std::move(next));
        auto second = reply2.try_recv();
        ASSERT_TRUE(second);
        EXPECT_TRUE(*second);  // the poll's failure is not the request's
    }
    shell::set_panic_hook(nullptr);
    EXPECT_EQ(reports,
              (std::vector<std::string>{"powerpoint.monitor EndShow panicked: handler broke",
                                        "powerpoint.monitor probe panicked: probe broke",
                                        "powerpoint.monitor poll panicked: poll broke"}));
}

// The whole thread body against a scripted wait: what it waits for, and how it ends.
struct ScriptedWait {
    std::vector<std::chrono::milliseconds> waits;
    // Timeouts to hand out before the wait reports that the senders are gone; 3 gives four waits
    // in all.
    int timeouts_left = 0;
};

TEST(MonitorThread, WaitsAtMost150msPerTurnAndUninitialisesOnceWhenEverySenderIsGone) {
    BridgeApp fixture;
    auto& b = fixture.bridge();
    std::vector<std::string> journal;
    FakeClock clock;
    ScriptedWait script;
    script.timeouts_left = 3;
    int uninits = 0;
    MonitorEnvironment env;
    env.now = [&] { return clock.now; };
    env.wait =
        [&](shell::Receiver<RequestItem>& rx,
            std::chrono::milliseconds d) -> std::expected<RequestItem, shell::RecvTimeoutError> {
        script.waits.push_back(d);
        if (auto item = rx.try_recv()) return std::move(*item);
        if (script.timeouts_left-- > 0) {
            // A timeout moves the clock by its full length, so the turns come at 150, 300 and 450
            // ms and only the first is due a probe.
            clock.now += d;
            return std::unexpected(shell::RecvTimeoutError::Timeout);
        }
        return std::unexpected(shell::RecvTimeoutError::Disconnected);
    };
    env.com_uninit = [&] { ++uninits; };
    env.pump = [&] { journal.push_back("pump"); };
    env.make_driver = [&](shell::App&) {
        return std::unique_ptr<MonitorDriver>(new ScriptedDriver(&journal, &clock));
    };
    auto rx = std::move(*b.request_receiver);
    base::log::Capture log;
    monitor_loop(*fixture.app, env,
                 MonitorHandles{b.state, b.page_ready, b.canvas_binding, b.controls_layouts},
                 std::move(rx));
    EXPECT_EQ(script.waits, std::vector<std::chrono::milliseconds>(4, 150ms));
    EXPECT_EQ(uninits, 1);
    // One pump for each of the four waits, including the one that ends in the disconnect, and the
    // driver is shut down after the last.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"pump", "probe", "pump", "pump", "pump", "shut down"}));
    EXPECT_TRUE(log.contains("powerpoint.monitor started"));
}

TEST(MonitorThread, WithoutCOMEveryRequestIsAnsweredCOMInitAndNothingIsBroadcast) {
    BridgeApp fixture;
    auto& b = fixture.bridge();
    int uninits = 0, drivers = 0;
    MonitorEnvironment env;
    env.com_init = [] {
        return base::Status(base::fail("Cannot change thread mode after it is set. (0x80010106)"));
    };
    env.com_uninit = [&] { ++uninits; };
    env.make_driver = [&](shell::App&) {
        ++drivers;
        return std::unique_ptr<MonitorDriver>(new UnavailableDriver);
    };
    auto [r1, a1] = shell::unbounded_channel<BridgeReply>();
    auto [r2, a2] = shell::unbounded_channel<BridgeReply>();
    {
        // A copy of the sender that ends with this block; kept alive, it would hold the channel
        // open and the loop would not return.
        auto queue = b.requests;
        ASSERT_TRUE(queue.try_send(RequestItem{std::move(r1), requests::Connect{}}));
        ASSERT_TRUE(queue.try_send(RequestItem{std::nullopt, requests::Sync{}}));
        ASSERT_TRUE(queue.try_send(RequestItem{std::move(r2), requests::Disconnect{}}));
    }
    b.requests = {};  // every sender gone once the queue is read
    base::log::Capture log;
    monitor_loop(*fixture.app, env,
                 MonitorHandles{b.state, b.page_ready, b.canvas_binding, b.controls_layouts},
                 std::move(*b.request_receiver));
    for (auto* answer : {&a1, &a2}) {
        auto got = answer->try_recv();
        ASSERT_TRUE(got);
        ASSERT_FALSE(*got);
        EXPECT_EQ(got->error(),
                  "COM_INIT: Cannot change thread mode after it is set. (0x80010106)");
    }
    // The apartment was not entered, so there is no successful initialization for an uninit to
    // balance, and no driver is made that would need COM.
    EXPECT_EQ(uninits, 0);
    EXPECT_EQ(drivers, 0);
    EXPECT_TRUE(fixture.events->events().empty());
    EXPECT_TRUE(
        log.contains("powerpoint COM initialization failed: Cannot change thread mode after it is "
                     "set. (0x80010106)"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
