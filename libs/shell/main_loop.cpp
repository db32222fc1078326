/*
 * Runs posted functions and timers on the thread that calls run or drain. Each pass of run looks
 * first for an exit code, then takes one queued function, then due timers, and otherwise sleeps
 * until the next due time or a wake-up. post, quit and start_timer change state under a mutex and
 * wake the loop. Callbacks run with neither mutex held, so they can call back into the loop or its
 * timers.
 */
#include "shell/main_loop.h"

#include <algorithm>
#include <vector>

namespace shell {

TimerId TimerQueue::add(Clock::time_point now, std::chrono::milliseconds delay, bool repeat,
                        std::function<void()> fn) {
    if (delay < std::chrono::milliseconds(0)) delay = std::chrono::milliseconds(0);
    // With a zero interval a repeating timer would stay due forever, and run_due would never
    // return.
    if (repeat && delay < std::chrono::milliseconds(1)) delay = std::chrono::milliseconds(1);
    std::lock_guard lock(mutex_);
    const TimerId id = ++last_id_;
    entries_.emplace(id, Entry{now + delay, delay, repeat, std::make_shared<std::function<void()>>(std::move(fn))});
    return id;
}

bool TimerQueue::cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    // False for a one-shot timer that has already been taken to run, as run_due erases it first.
    return entries_.erase(id) != 0;
}

std::optional<TimerQueue::Clock::time_point> TimerQueue::next_due() const {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> next;
    for (const auto& [id, entry] : entries_)
        if (!next || entry.due < *next) next = entry.due;
    return next;
}

bool TimerQueue::empty() const {
    std::lock_guard lock(mutex_);
    return entries_.empty();
}

std::size_t TimerQueue::run_due(Clock::time_point now) {
    TimerId newest;
    {
        std::lock_guard lock(mutex_);
        // Ids only grow, so timers added by the callbacks are above this mark and wait for a later
        // call.
        newest = last_id_;
    }
    std::size_t ran = 0;
    // Each pass takes the earliest due timer afresh, so a callback that cancels a later timer
    // keeps it from running.
    for (;;) {
        std::shared_ptr<std::function<void()>> fn;
        {
            std::lock_guard lock(mutex_);
            auto earliest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if (it->first > newest || it->second.due > now) continue;
                if (earliest == entries_.end() || it->second.due < earliest->second.due) earliest = it;
            }
            if (earliest == entries_.end()) return ran;
            // This shared copy keeps the function alive if the entry is erased, even by the
            // callback itself.
            fn = earliest->second.fn;
            if (earliest->second.repeat) {
                auto& entry = earliest->second;
                entry.due += entry.interval;
                // Missed turns are skipped: due at 100 with interval 10 and now 135, 110 is still
                // past, so the next is 145.
                if (entry.due <= now) entry.due = now + entry.interval;
            } else {
                entries_.erase(earliest);
            }
        }
        (*fn)();
        ++ran;
    }
}

bool QueueLoop::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    queue_.push_back(std::move(fn));
    wake_.notify_one();
    return true;
}

int QueueLoop::run() {
    std::unique_lock lock(mutex_);
    thread_ = std::this_thread::get_id();
    // One wait per pass, so that a timer added meanwhile with an earlier due time is seen.
    for (;;) {
        if (exit_code_) break;
        if (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
            continue;
        }
        // Reached only with an empty queue, so posted functions go ahead of timers.
        const auto due = timers_.next_due();
        if (due && *due <= TimerQueue::Clock::now()) {
            lock.unlock();
            timers_.run_due(TimerQueue::Clock::now());
            lock.lock();
        } else if (due) {
            wake_.wait_until(lock, *due);
        } else {
            wake_.wait(lock);
        }
    }
    // From here post refuses; functions still queued are not run.
    ended_ = true;
    return *exit_code_;
}

void QueueLoop::drain() {
    {
        std::lock_guard lock(mutex_);
        thread_ = std::this_thread::get_id();
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            // Functions posted by the ones being run are taken too; those posted by the timers
            // below wait.
            if (queue_.empty()) break;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
    timers_.run_due(TimerQueue::Clock::now());
}

void QueueLoop::quit(int exit_code) {
    std::lock_guard lock(mutex_);
    // The first exit code stays; later calls change nothing.
    if (!exit_code_) exit_code_ = exit_code;
    wake_.notify_one();
}

bool QueueLoop::on_loop_thread() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

TimerId QueueLoop::start_timer(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) {
    const TimerId id = timers_.add(TimerQueue::Clock::now(), delay, repeat, std::move(fn));
    // Taking the lock means the loop is either waiting or yet to read next_due, so the wake-up
    // cannot fall between the two.
    std::lock_guard lock(mutex_);
    wake_.notify_one();
    return id;
}

bool QueueLoop::cancel_timer(TimerId id) { return timers_.cancel(id); }

}  // namespace shell
