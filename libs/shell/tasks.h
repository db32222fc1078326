#pragma once
// The task runtime: a fixed worker pool for command tasks and a growable blocking pool for waits,
// file work and diagnostics. A task that throws is reported as a panic; its pool goes on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>

namespace shell {

class TaskPool {
public:
    // `max_threads` 0: no limit. Threads start on demand and leave after `idle` without work.
    TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads,
             std::chrono::milliseconds idle = std::chrono::seconds(10));
    ~TaskPool();  // waits for queued tasks
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void spawn(std::function<void()> task, std::source_location where = std::source_location::current());
    std::size_t thread_count() const;

private:
    struct Item {
        std::function<void()> fn;
        std::source_location where;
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
};

}  // namespace shell
