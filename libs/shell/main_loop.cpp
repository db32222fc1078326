#include "shell/main_loop.h"

namespace shell {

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
    for (;;) {
        wake_.wait(lock, [&] { return !queue_.empty() || exit_code_; });
        if (exit_code_) break;
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        fn();
        lock.lock();
    }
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
            if (queue_.empty()) return;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
    }
}

void QueueLoop::quit(int exit_code) {
    std::lock_guard lock(mutex_);
    if (!exit_code_) exit_code_ = exit_code;
    wake_.notify_one();
}

bool QueueLoop::on_loop_thread() const {
    std::lock_guard lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

}  // namespace shell
