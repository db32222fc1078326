#pragma once
// The main thread's loop. On Windows it is the message loop of the process (main_loop_win.cpp);
// QueueLoop runs the same contract on any thread for portable tests.

#include <cassert>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace shell {

class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Queues fn to run on the loop's thread; false when the loop has ended.
    virtual bool post(std::function<void()> fn) = 0;
    // Runs until quit; returns the exit code given to quit.
    virtual int run() = 0;
    virtual void quit(int exit_code) = 0;
    virtual bool on_loop_thread() const = 0;
};

class QueueLoop final : public MainLoop {
public:
    bool post(std::function<void()> fn) override;
    int run() override;
    void quit(int exit_code) override;
    bool on_loop_thread() const override;
    // Runs what is queued now, without waiting; for tests that drive the loop by hand.
    void drain();

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::optional<int> exit_code_;
    std::thread::id thread_;
    bool ended_ = false;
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
