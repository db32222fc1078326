/*
 * Checks the rules of the timer schedule by passing made-up times to it, then a loop that runs the
 * same schedule on the real clock. The fixture's tests add timers relative to one origin, call
 * run_due at chosen offsets and compare the names that the callbacks appended to a shared list, so
 * order and count are exact without sleeping. The last test uses a second thread and short real
 * delays.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = shell::TimerQueue::Clock;

// The schedule driven by hand: times are offsets from a fixed origin.
struct TimerFixture : ::testing::Test {
    shell::TimerQueue timers;
    Clock::time_point origin = Clock::time_point() + 1h;
    std::vector<std::string> ran;
    auto at(std::chrono::milliseconds offset) const { return origin + offset; }
    auto record(std::string name) {
        // The name is copied into the closure, but the list is reached through the fixture, so the
        // closure must not run after the test ends.
        return [this, name] { ran.push_back(name); };
    }
};

TEST_F(TimerFixture, OneShotRunsOnceWhenDueAndRepeatingKeepsItsRhythm) {
    timers.add(origin, 16ms, true, record("frame"));
    timers.add(origin, 40ms, false, record("once"));
    EXPECT_EQ(timers.run_due(at(15ms)), 0u) << "nothing is due before its time";
    EXPECT_EQ(timers.run_due(at(16ms)), 1u);
    EXPECT_EQ(timers.next_due(), at(32ms)) << "the next frame counts from the due time, not from the run";
    timers.run_due(at(33ms));
    // The frame is due at 48 ms here, not at 49 ms, although it last ran at 33 ms. The one-shot,
    // due at 40 ms, comes before it.
    timers.run_due(at(48ms));
    // The frame was due at 64 ms and 80 ms has passed too, yet it runs once and is next due at 100
    // + 16 = 116 ms.
    timers.run_due(at(100ms));
    EXPECT_EQ(ran, (std::vector<std::string>{"frame", "frame", "once", "frame", "frame"}));
    EXPECT_EQ(timers.next_due(), at(116ms)) << "a timer that fell behind runs once, then one interval from now";
}

TEST_F(TimerFixture, DueTimersRunEarliestFirstAndTiesInOrderOfAdding) {
    timers.add(origin, 30ms, false, record("c"));
    timers.add(origin, 10ms, false, record("a"));
    timers.add(origin, 10ms, false, record("b"));
    EXPECT_EQ(timers.run_due(at(30ms)), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(timers.empty());
}

TEST_F(TimerFixture, CancelStopsATimerEvenFromAnEarlierCallbackOrItsOwn) {
    shell::TimerId later = 0, self = 0;
    timers.add(origin, 5ms, false, [&] {
        ran.push_back("first");
        // The later timer (6 ms) is itself due in this run at 10 ms, so a cancel has to take
        // effect in the middle of a run.
        EXPECT_TRUE(timers.cancel(later));
    });
    later = timers.add(origin, 6ms, false, record("later"));
    self = timers.add(origin, 5ms, true, [&] {
        ran.push_back("self");
        timers.cancel(self);
    });
    timers.run_due(at(10ms));
    timers.run_due(at(50ms));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "self"}));
    EXPECT_FALSE(timers.cancel(later)) << "a second cancel reports that the timer is gone";
    EXPECT_FALSE(timers.cancel(0));
    EXPECT_TRUE(timers.empty());
}

TEST_F(TimerFixture, ATimerAddedByACallbackWaitsForTheNextRunAndZeroIntervalsCannotSpin) {
    timers.add(origin, 0ms, false, [&] {
        ran.push_back("outer");
        timers.add(origin, 0ms, false, record("inner"));
    });
    timers.add(origin, 0ms, true, record("repeat"));
    EXPECT_EQ(timers.run_due(at(0ms)), 1u) << "the repeating timer got 1 ms and is not due yet";
    EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
    EXPECT_EQ(timers.run_due(at(1ms)), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner", "repeat"})) << "inner was due at 0 ms, earlier";
}

TEST(QueueLoopTimers, CallbacksRunOnTheLoopThreadAndATimerStartedElsewhereWakesTheLoop) {
    shell::QueueLoop loop;
    std::vector<bool> on_loop;
    int ticks = 0;
    std::thread other;
    loop.post([&] {
        other = std::thread([&] {
            loop.start_timer(1ms, true, [&] {
                // Callbacks run on the thread inside run(), which is the test's own, so ticks and
                // on_loop need no lock.
                on_loop.push_back(loop.on_loop_thread());
                if (++ticks == 3) loop.quit(4);
            });
        });
    });
    // If the timer from the other thread did not wake the loop, it would sleep until this one at
    // 10 s and return 99 instead of 4.
    const auto never = loop.start_timer(10s, false, [&] { loop.quit(99); });
    EXPECT_EQ(loop.run(), 4);
    other.join();
    EXPECT_EQ(on_loop, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(loop.cancel_timer(never));
}

}  // namespace
