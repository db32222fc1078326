/*
 * Checks grouping, order and failure of the press queue with real threads. The first turn is held
 * inside its callback until the test releases it, so everything pressed meanwhile must queue. The
 * waiting count is polled after each queued press, which makes the order of arrival certain
 * although each press runs on its own thread.
 */
#include "desktop/powerpoint/press_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using Reply = PressQueue::Reply;

Reply at(std::int32_t slide_index) {
    command::PowerPointState s;
    s.slide_index = slide_index;
    return s;
}

// The first press's turn runs until `release`; the presses sent meanwhile queue behind it.
struct HeldTurn {
    PressQueue queue;
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    std::vector<std::string> turns;  // "session net/presses", in the order run
    std::mutex mutex;

    // Each press blocks on a thread of its own. A future from std::async joins its thread when
    // destroyed, so a test declares its futures after the HeldTurn they use.
    std::future<Reply> press(
        std::string session, std::int32_t direction,
        std::function<Reply()> answer = [] { return at(1); }) {
        return std::async(std::launch::async, [this, session, direction, answer] {
            return queue.press(session, direction, [&](std::int32_t net, std::size_t presses) {
                {
                    std::lock_guard lock(mutex);
                    turns.push_back(session + " " + std::to_string(net) + "/" +
                                    std::to_string(presses));
                }
                // Only the first turn finds the flag still false and spins here; later turns pass
                // straight through.
                if (!running.exchange(true))
                    while (!release) std::this_thread::yield();
                return answer();
            });
        });
    }
    void wait_for(std::size_t waiting) {
        while (queue.waiting() != waiting) std::this_thread::yield();
    }
};

TEST(PressQueue, PressesOfAnotherShowNeverJoinAGroupAndEachGroupKeepsItsOrder) {
    HeldTurn held;
    auto first = held.press("s1", 1);
    while (!held.running) std::this_thread::yield();
    std::vector<std::future<Reply>> rest;
    rest.push_back(held.press("s1", 1));
    held.wait_for(1);
    rest.push_back(held.press("s1", 1));
    held.wait_for(2);
    rest.push_back(held.press("s2", -1));  // a new show began: its own group, after the first
    held.wait_for(3);
    rest.push_back(held.press("s2", -1));
    held.wait_for(4);
    rest.push_back(held.press("s1", -1));  // the old show again: behind the new one's group
    held.wait_for(5);
    held.release = true;
    EXPECT_TRUE(first.get());
    for (auto& r : rest) EXPECT_TRUE(r.get());
    // The first press runs alone because its group had already started. The next two s1 presses
    // add up to 2/2, the two s2 presses to -2/2, and the last s1 press cannot reach back past the
    // s2 group.
    EXPECT_EQ(held.turns, (std::vector<std::string>{"s1 1/1", "s1 2/2", "s2 -2/2", "s1 -1/1"}));
    EXPECT_EQ(held.queue.waiting(), 0u);
}

TEST(PressQueue, ATurnThatThrowsStillAnswersItsGroupAndTheGroupBehindRuns) {
    HeldTurn held;
    auto first = held.press("s1", 1, []() -> Reply { throw std::runtime_error("gone"); });
    while (!held.running) std::this_thread::yield();
    auto second = held.press("s1", 1, [] { return at(7); });
    held.wait_for(1);
    held.release = true;
    // The opener gets the exception itself, while the second press, in a group of its own, gets
    // its own answer of 7.
    EXPECT_THROW(first.get(), std::runtime_error);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the press behind a failed turn waited for ever";
    auto reply = second.get();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->slide_index, 7);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
