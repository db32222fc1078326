#pragma once
// A clock the test moves by hand: a wait ends when its deadline is reached by this clock, never by
// the wall clock, so a case can tell a deadline from one a millisecond away on any machine.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "desktop/window/cursor/cursor_queue.h"

namespace tamberlo_desktop_lib::window::cursor {

class ManualTimer final : public Timer {
public:
    static constexpr Clock::time_point kStart{std::chrono::hours(1)};
    // Milliseconds from kStart to `t`, fractions kept: what a failed comparison prints.
    static double ms_after_start(Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - kStart).count();
    }

    Clock::time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    Clock::time_point deadline) override {
        {
            std::lock_guard own(mutex_);
            if (deadlines_.empty() || deadlines_.back() != deadline) deadlines_.push_back(deadline);
            ++waits_;
        }
        // Moving this clock notifies no one: look at it again shortly.
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    // The waiting code's own sleep (a poll) moves the clock on.
    void sleep_for(Clock::duration span) override { advance(span); }

    void advance(Clock::duration span) {
        std::lock_guard lock(mutex_);
        now_ += span;
    }
    // Each deadline waited for, in order (a deadline waited for again counts once).
    std::vector<Clock::time_point> deadlines() {
        std::lock_guard lock(mutex_);
        return deadlines_;
    }
    // How often a waiter has gone (back) to waiting: two more after a move of the clock, and it
    // has looked at the moved clock and decided to wait on.
    long waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    std::mutex mutex_;
    Clock::time_point now_ = kStart;
    std::vector<Clock::time_point> deadlines_;
    long waits_ = 0;
};

}  // namespace tamberlo_desktop_lib::window::cursor
