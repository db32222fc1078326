/*
 * Exercises the request path against a real monitor whose driver can be held inside a request, and
 * against bare channels where the far end misbehaves. Holding the driver fills the channel or
 * outlasts a short wait on demand. Where a prompt answer is expected, the wait is mostly set to a
 * day, so returning at all proves that the answer did not come from the wait running out.
 */
#include "desktop/powerpoint/request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "base/log.h"
#include "desktop/powerpoint/monitor.h"
#include "desktop/powerpoint/test_support.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace std::chrono_literals;
using testing::BridgeApp;

// A wait no run outlasts: a case that gets its answer at all did not wait for the wait to end.
constexpr auto kLongerThanAnyRun = 24h;

// A driver whose handling of a request can be held up, and that counts what it handled.
struct HeldDriver final : MonitorDriver {
    // Shared by the test and the driver, which the monitor owns, so the test can steer and inspect
    // the driver from outside. The mutex guards all the other fields.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        int entered = 0;
        std::vector<std::string> handled;
    };
    std::shared_ptr<Shared> shared;
    explicit HeldDriver(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    bool session_bound() const override { return false; }
    // The entry is counted before the hold and the name recorded after it. A held request
    // therefore shows up in wait_entered but not yet in handled.
    base::Status handle(MonitorState&, const BridgeRequest& request) override {
        std::unique_lock lock(shared->mutex);
        ++shared->entered;
        shared->changed.notify_all();
        shared->changed.wait(lock, [&] { return !shared->hold; });
        shared->handled.emplace_back(request_name(request));
        return {};
    }
    void poll(MonitorState&) override {}
    void probe(MonitorState&) override {}
    void idle_release(MonitorState&) override {}
    void shut_down(MonitorState&) override {}
};

// Member order matters: shared is built before fixture, whose launcher takes a copy of the
// pointer.
struct RunningMonitor {
    std::shared_ptr<HeldDriver::Shared> shared = std::make_shared<HeldDriver::Shared>();
    BridgeApp fixture;
    RunningMonitor() : fixture(launcher(shared)) {
        auto started = ensure_monitor(*fixture.app);
        EXPECT_TRUE(started);
    }
    // Runs before the members are destroyed, so the fixture is never torn down with the driver
    // still held.
    ~RunningMonitor() { release(); }
    static MonitorLauncher launcher(std::shared_ptr<HeldDriver::Shared> shared) {
        MonitorEnvironment env;
        env.make_driver = [shared](shell::App&) {
            return std::unique_ptr<MonitorDriver>(new HeldDriver(shared));
        };
        return monitor_launcher(env);
    }
    void hold() {
        std::lock_guard lock(shared->mutex);
        shared->hold = true;
    }
    void release() {
        std::lock_guard lock(shared->mutex);
        shared->hold = false;
        shared->changed.notify_all();
    }
    // Waits for a count of at least n, since the monitor may already have gone further by the time
    // the test looks.
    void wait_entered(int n) {
        std::unique_lock lock(shared->mutex);
        ASSERT_TRUE(shared->changed.wait_for(lock, 5s, [&] { return shared->entered >= n; }));
    }
    std::vector<std::string> handled() {
        std::lock_guard lock(shared->mutex);
        return shared->handled;
    }
    const shell::Sender<RequestItem>& sender() { return fixture.bridge().requests; }
};

TEST(BridgeRequests, ConnectWaitsFifteenSecondsEveryOtherRequestFive) {
    // Connect appears with both values of its flag, so the longer wait is shown not to depend on
    // its arguments.
    const std::vector<std::pair<BridgeRequest, std::chrono::seconds>> cases = {
        {requests::Sync{}, 5s},
        {requests::Connect{false, 0}, 15s},
        {requests::Connect{true, 42}, 15s},
        {requests::Navigate{"s", 1}, 5s},
        {requests::Capture{"s", "d", 1, 2}, 5s},
        {requests::Disconnect{}, 5s},
        {requests::Pause{"s"}, 5s},
        {requests::EndShow{"s"}, 5s},
    };
    for (const auto& [req, wait] : cases) {
        SCOPED_TRACE(std::string(request_name(req)));
        EXPECT_EQ(request_wait(req), wait);
    }
}

TEST(BridgeRequests, AFifthRequestWhileTheMonitorIsStuckIsBusyAtOnce) {
    RunningMonitor m;
    m.hold();
    auto stuck = std::async(std::launch::async, [&] {
        return send_request_blocking(m.sender(), requests::Connect{}, 10s);
    });
    // The first request must have left the channel before it is filled; otherwise it would take
    // one of the four places and the fourth Sync below would fail.
    m.wait_entered(1);
    // Four more wait in the channel while the monitor is held inside the first.
    auto queue = m.sender();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(queue.try_send(RequestItem{std::nullopt, requests::Sync{}}));
    // The channel is now full, so this fifth request is refused without using any of its very long
    // wait.
    auto busy = send_request_blocking(m.sender(), requests::Navigate{"s", 1}, kLongerThanAnyRun);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), "BUSY");
    m.release();
    // The refusal did no harm to the request already in hand, which succeeds once the driver is
    // let go.
    EXPECT_TRUE(stuck.get());
}

TEST(BridgeRequests, AnAnswerWithinTheWaitSucceedsALateOneIsTimeout) {
    {
        RunningMonitor m;
        auto reply = send_request_blocking(m.sender(), requests::Navigate{"s", 1}, kLongerThanAnyRun);
        ASSERT_TRUE(reply) << reply.error();
        // The held driver changes nothing in the state, so the revision is still zero.
        EXPECT_EQ(reply->revision, 0u);  // the state after the request
    }
    {
        // Held inside the request, the monitor cannot answer before the wait ends.
        RunningMonitor m;
        m.hold();
        auto reply = send_request_blocking(m.sender(), requests::Navigate{"s", 1}, 50ms);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "TIMEOUT");
    }
}

TEST(BridgeRequests, AnEndedMonitorIsBusyNotTimeout) {
    auto [tx, rx] = shell::bounded_channel<RequestItem>(kRequestCapacity);
    { auto gone = std::move(rx); }
    // The receiver was destroyed in the scope above, so the send itself fails and no reply is
    // waited for.
    auto reply = send_request_blocking(tx, requests::Disconnect{}, kLongerThanAnyRun);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "BUSY");
}

TEST(BridgeRequests, AMonitorThatDropsTheReplyUnansweredGivesTimeout) {
    auto [tx, rx] = shell::bounded_channel<RequestItem>(kRequestCapacity);
    std::thread monitor([rx = std::move(rx)]() mutable {
        auto item = rx.recv();
        ASSERT_TRUE(item);
        // The item and the request channel stay alive through the sleep, so what ends the wait is
        // the lost reply sender and nothing else.
        item->reply.reset();  // gone without an answer
        std::this_thread::sleep_for(50ms);
    });
    // Even with a wait of a day this returns as soon as the reply sender is gone.
    auto reply = send_request_blocking(tx, requests::Sync{}, kLongerThanAnyRun);
    monitor.join();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "TIMEOUT");
}

TEST(BridgeRequests, ARequestWhoseRequesterGaveUpIsNotCarriedOut) {
    RunningMonitor m;
    base::log::Capture log;
    m.hold();
    auto first = std::async(std::launch::async, [&] {
        return send_request_blocking(m.sender(), requests::Disconnect{}, 10s);
    });
    m.wait_entered(1);
    // This one sits in the channel behind the held Disconnect. After 30 ms its reply receiver is
    // dropped, which is how the monitor can later tell that the requester has gone.
    auto late = send_request_blocking(m.sender(), requests::Navigate{"s", 1}, 30ms);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "TIMEOUT");
    m.release();
    EXPECT_TRUE(first.get());
    // A Sync after it shows the monitor has passed the dropped item.
    auto after = send_request_blocking(m.sender(), requests::Sync{}, 5s);
    EXPECT_TRUE(after);
    // The expected list has no Sync although it was answered, because the monitor
    EXPECT_EQ(m.handled(), std::vector<std::string>{"Disconnect"});
    EXPECT_TRUE(log.contains("powerpoint.request dropped kind=Navigate reason=requester_gone"));
}

TEST(BridgeRequests, RequestStartsTheMonitorAndPassesItsAnswerThrough) {
    // The environment is left at its defaults here, so Connect gets an error, which must reach the
    // caller unchanged.
    BridgeApp fixture(monitor_launcher(MonitorEnvironment{}));
    auto synced = request(*fixture.app, requests::Sync{});
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(*synced, PowerPointState{});
    auto connect = request(*fixture.app, requests::Connect{});
    ASSERT_FALSE(connect);
    EXPECT_EQ(connect.error(), "the presentation bridge is not available yet");
    // The failed request left the disconnected state with its error, once.
    auto states = fixture.events->states();
    // One state in all also shows that the Sync before it published none.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["error"], "the presentation bridge is not available yet");
}

TEST(BridgeRequests, AFireAndForgetSyncThatDoesNotFitIsLost) {
    BridgeApp fixture(testing::inert_launcher());  // nobody receives: the channel fills
    // Six are sent and four fit, so the last two are lost without any error to the sender.
    for (int i = 0; i < 6; ++i) send_sync(*fixture.app);
    // The inert launcher leaves the receiver in the bridge, so the test can take it and count what
    // was queued.
    auto rx = std::move(*fixture.bridge().request_receiver);
    int received = 0;
    while (auto item = rx.try_recv()) {
        EXPECT_FALSE(item->reply);
        EXPECT_TRUE(std::holds_alternative<requests::Sync>(item->request));
        ++received;
    }
    EXPECT_EQ(received, 4);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
