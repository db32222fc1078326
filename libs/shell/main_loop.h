#pragma once
// The main thread's loop. On Windows it is the message loop of the process (main_loop_win.cpp);
// QueueLoop runs the same contract on any thread for portable tests.

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <thread>

namespace shell {

// Identifies a timer for cancel; 0 is never handed out.
using TimerId = std::uint64_t;

// The schedule behind the loops' timers, kept apart from any clock so that it can be driven by
// hand. Thread-safe; callbacks run on the thread that calls run_due, outside the lock.
class TimerQueue {
public:
    using Clock = std::chrono::steady_clock;
    // A repeating timer with an interval under 1 ms gets 1 ms, so it cannot spin the loop.
    TimerId add(Clock::time_point now, std::chrono::milliseconds delay, bool repeat, std::function<void()> fn);
    // False when the timer has already ended (a one-shot that ran, or an earlier cancel).
    bool cancel(TimerId id);
    std::optional<Clock::time_point> next_due() const;
    // Runs every timer due at `now`, earliest first, ties in the order they were added. A
    // repeating timer that fell behind runs once and is due again one interval from now, not
    // once per missed interval. Timers added by a callback wait for the next call. Returns the
    // number of callbacks run.
    std::size_t run_due(Clock::time_point now);
    bool empty() const;

private:
    struct Entry {
        Clock::time_point due;
        std::chrono::milliseconds interval;
        bool repeat;
        std::shared_ptr<std::function<void()>> fn;
    };
    mutable std::mutex mutex_;
    std::map<TimerId, Entry> entries_;
    TimerId last_id_ = 0;
};

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Queues fn to run on the loop's thread; false when the loop has ended.
    virtual bool post(std::function<void()> fn) = 0;
    // Runs until quit; returns the exit code given to quit.
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;
    virtual bool on_loop_thread() const = 0;
    // Timers whose callbacks run on the loop's thread; callable from any thread.
    virtual TimerId start_timer(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) = 0;
    virtual bool cancel_timer(TimerId id) = 0;
};

class QueueLoop final : public MainLoop {
public:
    bool post(std::function<void()> fn) override;
    int run() override;
    void quit(int exit_code) override;
    bool on_loop_thread() const override;
    TimerId start_timer(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) override;
    bool cancel_timer(TimerId id) override;
    // Runs what is queued now and the timers due now, without waiting; for tests that drive the loop by hand.
    void drain();

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::optional<int> exit_code_;
    std::thread::id thread_;
    bool ended_ = false;
    TimerQueue timers_;
};

// The result of a closure run on the main thread. Waiting for it on the main thread would wait
// forever, so get() asserts that it is called elsewhere.
template <class T>
class MainFuture {
public:
    MainFuture(std::future<T> future, const MainLoop* loop) : future_(std::move(future)), loop_(loop) {}
    T get() {
        assert(!loop_->on_loop_thread() && "MainFuture::get() on the main thread would deadlock");
        return future_.get();
    }
    bool valid() const { return future_.valid(); }
    std::future<T>& inner() { return future_; }

private:
    std::future<T> future_;
    const MainLoop* loop_;
};

}  // namespace shell
