/*
 * Runs queued functions on threads started as demand grows. spawn() queues a task and starts a
 * thread when too few are idle; each thread loops in thread_main(), running tasks with the mutex
 * released. A thread-local pointer shows spawn() that its caller belongs to the pool, which puts
 * the task in front and lifts the cap. One mutex guards the queue and the counters.
 */
#include "shell/tasks.h"
#include "shell/pool_member.h"

#include "base/log.h"
#include "shell/panic.h"
#include "shell/thread.h"

namespace shell {

TaskPool::TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads,
                   std::chrono::milliseconds idle)
    : name_(std::move(name)), min_threads_(min_threads), max_threads_(max_threads), idle_(idle) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < min_threads_; ++i) start_thread_locked();
}

TaskPool::~TaskPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    // Queued tasks still run, since threads leave only once the queue is empty. A task must not
    // destroy its own pool: its thread would never be counted out.
    done_.wait(lock, [&] { return threads_ == 0; });
}

void TaskPool::start_thread_locked() {
    auto thread = spawn_thread(name_ + "-" + std::to_string(++counter_), 0, [this] { thread_main(); });
    if (!thread) {
        base::log::error("shell::tasks", "could not start a thread of " + name_ + ": " + thread.error());
        return;
    }
    ++threads_;
}

namespace {
// The pool whose thread this is, if any.
thread_local const TaskPool* current_pool = nullptr;
}  // namespace

PoolMember::PoolMember(const TaskPool& pool) : outer_(current_pool) { current_pool = &pool; }
PoolMember::~PoolMember() { current_pool = outer_; }

std::string TaskPool::cap_reached_text() const {
    return name_ + " pool reached its limit of " + std::to_string(max_threads_) +
           " threads; further tasks wait in its queue";
}

void TaskPool::spawn(std::function<void()> task, std::source_location where) {
    std::unique_lock lock(mutex_);
    // A child of one of our own tasks may be what its parent waits for: it never queues.
    const bool child = current_pool == this;
    if (child) {
        queue_.push_front({std::move(task), where, true});
    } else {
        queue_.push_back({std::move(task), where, false});
    }
    bool warn = false;
    // Woken threads count as idle until they get the mutex, so the queue length matters: with one
    // idle thread, a second quick spawn sees 1 < 2 and starts another.
    if (idle_threads_ < queue_.size()) {
        if (child || max_threads_ == 0 || threads_ < max_threads_) {
            start_thread_locked();
        } else if (!at_cap_) {
            at_cap_ = warn = true;
        }
    }
    wake_.notify_one();
    lock.unlock();
    if (warn) base::log::warn("shell::tasks", cap_reached_text());
}

std::size_t TaskPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

std::size_t TaskPool::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void TaskPool::thread_main() {
    current_pool = this;
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_threads_;
        const bool got = wake_.wait_for(lock, idle_, [&] { return stopping_ || !queue_.empty(); });
        --idle_threads_;
        if (queue_.empty() && (stopping_ || (!got && threads_ > min_threads_))) break;
        if (queue_.empty()) continue;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (queue_.empty()) at_cap_ = false;
        lock.unlock();
        run_catching(item.fn, item.where);
        lock.lock();
        // A thread started past the cap for a child leaves once no child is waiting.
        if (max_threads_ != 0 && threads_ > max_threads_ && (queue_.empty() || !queue_.front().child)) break;
    }
    // Still under the mutex, so the destructor cannot see zero and free the members before
    // notify_all() is done.
    --threads_;
    done_.notify_all();
}

}  // namespace shell
