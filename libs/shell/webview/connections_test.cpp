#include "shell/webview/connections.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace shell::webview::devhost;
using Phase = ConnectionTable::Phase;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::now();
Clock::time_point at(int ms) { return t0 + milliseconds(ms); }

TEST(ConnectionTable, AFullTableEvictsTheLongestWaitingIdleOrHeadConnectionForANewOne) {
    ConnectionTable table(3, 2);
    EXPECT_TRUE(table.admit(1, at(0)).start);
    EXPECT_TRUE(table.admit(2, at(1)).start);
    EXPECT_TRUE(table.admit(3, at(2)).start);
    ASSERT_TRUE(table.set_phase(1, Phase::Busy, at(3)));   // answering a call: kept
    ASSERT_TRUE(table.set_phase(2, Phase::Head, at(10)));  // dripping a head since 10
    // 3 has been idle since 2, longer than 2 has been reading its head: 3 goes.
    auto admitted = table.admit(4, at(20));
    EXPECT_TRUE(admitted.start);
    EXPECT_EQ(admitted.close, std::vector<ConnectionTable::Id>{3});
    EXPECT_TRUE(table.expired(3, at(20)));
    EXPECT_FALSE(table.set_phase(3, Phase::Busy, at(21)));  // too late to start a request
    // Next in line is the dripping one.
    EXPECT_EQ(table.admit(5, at(30)).close, std::vector<ConnectionTable::Id>{2});
    EXPECT_EQ(table.active(), 3u);
    // The evicted ones' removal frees nothing more: their slots went to 4 and 5.
    EXPECT_TRUE(table.remove(3).empty());
    EXPECT_TRUE(table.remove(2).empty());
    EXPECT_EQ(table.active(), 3u);
}

TEST(ConnectionTable, WhenEveryConnectionIsBusyNewOnesWaitInABoundedQueue) {
    ConnectionTable table(2, 1);
    table.admit(1, at(0));
    table.admit(2, at(0));
    table.set_phase(1, Phase::Busy, at(0));
    table.set_phase(2, Phase::Stream, at(0));
    auto waiting = table.admit(3, at(5));
    EXPECT_FALSE(waiting.start);
    EXPECT_TRUE(waiting.close.empty());
    EXPECT_EQ(table.queued(), 1u);
    // The queue is full: the newest is closed, nothing admitted is touched.
    EXPECT_EQ(table.admit(4, at(6)).close, std::vector<ConnectionTable::Id>{4});
    EXPECT_FALSE(table.expired(1, at(100000)));
    EXPECT_FALSE(table.expired(2, at(100000)));
    // A slot frees: the queued one starts, its wait counted from when it came.
    EXPECT_EQ(table.remove(1), std::vector<ConnectionTable::Id>{3});
    EXPECT_EQ(table.queued(), 0u);
    EXPECT_FALSE(table.expired(3, at(6)));
    ASSERT_TRUE(table.set_phase(3, Phase::Head, at(7)));
    EXPECT_TRUE(table.expired(3, at(7) + kHeadDeadline));
}

TEST(ConnectionTable, DeadlinesDependOnThePhase) {
    struct Case {
        Phase phase;
        milliseconds waited;
        bool expired;
    };
    const Case cases[] = {
        {Phase::Head, kHeadDeadline - milliseconds(1), false},
        {Phase::Head, kHeadDeadline, true},
        {Phase::Idle, kHeadDeadline, false},
        {Phase::Idle, kKeepAliveIdle, true},
        {Phase::Busy, kKeepAliveIdle * 10, false},
        {Phase::Stream, kKeepAliveIdle * 10, false},
    };
    for (const auto& c : cases) {
        ConnectionTable table;
        table.admit(1, at(0));
        table.set_phase(1, c.phase, at(0));
        EXPECT_EQ(table.expired(1, at(0) + c.waited), c.expired)
            << static_cast<int>(c.phase) << " after " << c.waited.count() << " ms";
    }
    ConnectionTable table;
    EXPECT_TRUE(table.expired(42, at(0))) << "an unknown connection has no business going on";
}

TEST(StreamQueue, HandsOverFramesInOrderAndClosesWhenTheReaderFallsBehind) {
    StreamQueue queue(3, 100);
    EXPECT_TRUE(queue.push("a"));
    EXPECT_TRUE(queue.push("b"));
    EXPECT_EQ(queue.take(milliseconds(0)), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(queue.take(milliseconds(1)).empty());
    EXPECT_TRUE(queue.push("c"));
    EXPECT_TRUE(queue.push("d"));
    EXPECT_TRUE(queue.push("e"));
    // A fourth unsent frame: the stream is dropped, and what it held with it.
    EXPECT_FALSE(queue.push("f"));
    EXPECT_TRUE(queue.closed());
    EXPECT_TRUE(queue.take(milliseconds(0)).empty());
    EXPECT_FALSE(queue.push("g"));

    StreamQueue bytes(100, 10);
    EXPECT_TRUE(bytes.push(std::string(10, 'x')));
    EXPECT_FALSE(bytes.push("y"));
}

TEST(StreamQueue, ATakeWakesForAPushOrAClose) {
    // Takes whose wait no run outlasts: each returns only when woken.
    constexpr auto kLongerThanAnyRun = std::chrono::hours(24);
    StreamQueue queue;
    std::thread pusher([&] {
        std::this_thread::sleep_for(milliseconds(20));  // most often, after the take began to wait
        queue.push("late");
    });
    EXPECT_EQ(queue.take(kLongerThanAnyRun), std::vector<std::string>{"late"});
    pusher.join();
    std::thread closer([&] {
        std::this_thread::sleep_for(milliseconds(20));
        queue.close();
    });
    EXPECT_TRUE(queue.take(kLongerThanAnyRun).empty());
    closer.join();
}

}  // namespace
