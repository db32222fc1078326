#include "shell/tasks.h"
#include "shell/caller_runs.h"
#include "shell/pool_member.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.h"
#include "shell/panic.h"

namespace {

using namespace std::chrono_literals;

// A gate the tasks wait at until the test opens it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

TEST(TaskPool, TasksPastTheCapWaitInTheQueueAndAllRunInOrder) {
    base::log::Capture log;
    shell::TaskPool pool("blocking", 0, 3);
    Gate gate;
    std::atomic<int> running{0}, most{0};
    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 10; ++i) {
        auto finished = std::make_shared<std::promise<void>>();
        done.push_back(finished->get_future());
        pool.spawn([&, i, finished] {
            const int now = ++running;
            for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
            }
            if (i < 3) gate.opened.wait();
            {
                std::lock_guard lock(order_mutex);
                order.push_back(i);
            }
            --running;
            finished->set_value();
        });
    }
    EXPECT_EQ(pool.thread_count(), 3u);
    for (int i = 0; i < 1000 && running.load() < 3; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pool.queued(), 7u);
    ASSERT_EQ(log.lines().size(), 1u) << "the cap is told once, not for every queued task";
    EXPECT_EQ(log.lines()[0].level, base::log::Level::Warn);
    EXPECT_EQ(log.lines()[0].message, "blocking pool reached its limit of 3 threads; further tasks wait in its queue");
    gate.open.set_value();
    for (auto& f : done) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(pool.thread_count(), 3u);
    EXPECT_EQ(order.size(), 10u);

    // The queue keeps the order the tasks came in (one thread, so starts are not racing).
    shell::TaskPool single("blocking", 0, 1);
    std::vector<int> started;
    std::promise<void> last;
    for (int i = 0; i < 5; ++i)
        single.spawn([&, i] {
            started.push_back(i);
            if (i == 4) last.set_value();
        });
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Every thread at the cap runs a task that spawns a child on the same pool and waits for it, while
// more outside tasks queue: the children must not queue behind those, or nothing ever finishes.
TEST(TaskPool, WaitsForOwnChildrenCannotDeadlockAtTheCap) {
    base::log::Capture quiet;
    shell::TaskPool pool("blocking", 0, 2);
    std::atomic<int> timed_out{0}, children{0};
    std::vector<std::future<void>> done;
    auto parent = [&](std::shared_ptr<std::promise<void>> finished) {
        return [&, finished] {
            std::promise<int> answer;
            auto got = answer.get_future();
            pool.spawn([&] {
                // A grandchild too: nesting is as safe as one level.
                std::promise<void> inner;
                auto inner_done = inner.get_future();
                pool.spawn([&] { inner.set_value(); });
                if (inner_done.wait_for(5s) != std::future_status::ready) ++timed_out;
                ++children;
                answer.set_value(1);
            });
            if (got.wait_for(5s) != std::future_status::ready) ++timed_out;
            finished->set_value();
        };
    };
    for (int i = 0; i < 6; ++i) {
        auto finished = std::make_shared<std::promise<void>>();
        done.push_back(finished->get_future());
        pool.spawn(parent(finished));
    }
    for (auto& f : done) ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(timed_out.load(), 0) << "a child waited behind the cap";
    EXPECT_EQ(children.load(), 6);
}

// A thread that runs a pool's task in the pool's stead spawns there as the pool's own threads do:
// with every thread of the pool taken, what it spawns still runs.
TEST(TaskPool, AThreadStandingInForThePoolSpawnsChildrenThatNeverWaitAtTheCap) {
    base::log::Capture quiet;
    shell::TaskPool pool("blocking", 0, 1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    pool.spawn([&holding, released] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    std::thread([&] {
        const shell::PoolMember member(pool);
        pool.spawn([ran] { ran->set_value(); });
    }).join();
    const bool ran_at_cap = done.wait_for(10s) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(ran_at_cap) << "the stand-in's task waited behind the cap";
}

TEST(TaskPool, ThreadsStartedPastTheCapForChildrenLeaveAgain) {
    base::log::Capture quiet;
    // Idle threads would stay for a minute: only the rule for threads past the cap ends this one.
    shell::TaskPool pool("blocking", 0, 1, 60s);
    std::promise<void> finished;
    auto done = finished.get_future();
    pool.spawn([&] {
        std::promise<void> child;
        auto child_done = child.get_future();
        pool.spawn([&] { child.set_value(); });
        child_done.wait();
        finished.set_value();
    });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    for (int i = 0; i < 200 && pool.thread_count() > 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_LE(pool.thread_count(), 1u);
}

// A thread that runs its own calls' tasks: each runs on that thread, only when asked (or when the
// scope ends), in the order offered, those offered meanwhile too, and one that throws is reported
// without stopping the rest; while one runs, the thread is offered to no one.
TEST(CallerRuns, KeepsTasksForItsOwnThreadAndRunsThemInOrderWhenAsked) {
    EXPECT_EQ(shell::CallerRuns::current(), nullptr);
    std::vector<std::string> panics;
    shell::set_panic_hook([&](const shell::PanicInfo& info) { panics.push_back(info.message.value_or("")); });
    std::vector<int> ran;
    const auto me = std::this_thread::get_id();
    bool all_here = true;
    {
        shell::CallerRuns caller;
        ASSERT_EQ(shell::CallerRuns::current(), &caller);
        std::thread([&] { EXPECT_EQ(shell::CallerRuns::current(), nullptr); }).join();
        auto note = [&](int n) {
            return [&, n] {
                all_here = all_here && std::this_thread::get_id() == me;
                ran.push_back(n);
            };
        };
        caller.defer(note(1));
        caller.defer([&] { throw std::runtime_error("task exploded"); });
        caller.defer([&, note] {
            note(2)();
            // Busy with this task, the thread offers itself to no call the task makes.
            EXPECT_EQ(shell::CallerRuns::current(), nullptr);
            caller.defer(note(4));
        });
        caller.defer(note(3));
        EXPECT_TRUE(ran.empty());
        caller.run();
        EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(shell::CallerRuns::current(), &caller);
        caller.defer(note(5));
    }
    shell::set_panic_hook(nullptr);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5})) << "a task left when the scope ended was dropped";
    EXPECT_TRUE(all_here);
    ASSERT_EQ(panics.size(), 1u);
    EXPECT_NE(panics[0].find("task exploded"), std::string::npos);
    EXPECT_EQ(shell::CallerRuns::current(), nullptr);
}

}  // namespace
