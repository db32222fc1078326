#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tamberlo_desktop_lib::powerpoint {

// A lock for slide turns that is handed over in the order it was asked for: quick arrow presses
// turn the slides in the order pressed. Each waiter has its own wait; unlock gives the lock to
// the oldest waiter directly, so no newcomer can take it in between. Lockable, for std::lock_guard
// and std::unique_lock.
class TurnQueue {
public:
    void lock();
    bool try_lock();
    void unlock();
    // Requests waiting behind the holder.
    std::size_t waiting() const;

private:
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
    };
    mutable std::mutex mutex_;
    bool held_ = false;
    std::deque<Waiter*> waiters_;
};

// Inline: the zoom's slide keys take this lock from the window library too.

inline void TurnQueue::lock() {
    std::unique_lock lock(mutex_);
    if (!held_ && waiters_.empty()) {
        held_ = true;
        return;
    }
    Waiter me;
    waiters_.push_back(&me);
    me.wake.wait(lock, [&] { return me.granted; });
}

inline bool TurnQueue::try_lock() {
    std::lock_guard lock(mutex_);
    if (held_ || !waiters_.empty()) return false;
    held_ = true;
    return true;
}

inline void TurnQueue::unlock() {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    // The lock passes straight to the oldest waiter; `held_` stays set.
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    next->wake.notify_one();
}

inline std::size_t TurnQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace tamberlo_desktop_lib::powerpoint
