#pragma once
// The task runtime: a fixed worker pool for command tasks and a growable blocking pool for waits,
// file work and diagnostics. A task that throws is reported as a panic; its pool goes on.
//
// Each pool has a thread cap; tasks beyond it wait in the queue, in order. A task spawned from a
// thread of the same pool never waits behind the cap: it gets a thread of its own at once. So a
// task may spawn work on its own pool and wait for it without a deadlock at the cap (every waiting
// task's child runs), and the pool still stays bounded, since only running tasks spawn such
// children. A task must not wait for an unrelated task spawned from outside the pool later.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>

namespace shell {

// Threads of the application's blocking pool: ample for waits on dialogs, files and the main
// thread, and a bound on what a flood of page calls can start.
inline constexpr std::size_t kBlockingPoolThreads = 64;

class TaskPool {
public:
    // `max_threads` 0: no limit. Threads start on demand and leave after `idle` without work.
    // Reaching the cap is logged once (Warn) until the queue has emptied again.
    TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads,
             std::chrono::milliseconds idle = std::chrono::seconds(10));
    ~TaskPool();  // waits for queued tasks
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> task, std::source_location where = std::source_location::current());
    std::size_t thread_count() const;
    std::size_t queued() const;
    // The line logged when the cap is reached.
    std::string cap_reached_text() const;

private:
    struct Item {
        std::function<void()> fn;
        std::source_location where;
        bool child = false;  // spawned from a thread of this pool
    };
    void start_thread_locked();
    void thread_main();

    std::string name_;
    std::size_t min_threads_;
    std::size_t max_threads_;
    std::chrono::milliseconds idle_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Item> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_threads_ = 0;
    std::size_t counter_ = 0;
    bool stopping_ = false;
    bool at_cap_ = false;
};

}  // namespace shell
