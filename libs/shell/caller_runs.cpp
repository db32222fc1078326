#include "shell/caller_runs.h"

#include "shell/panic.h"

namespace shell {
namespace {
thread_local CallerRuns* current_caller_runs = nullptr;
}  // namespace

CallerRuns::CallerRuns() : outer_(current_caller_runs) { current_caller_runs = this; }

CallerRuns::~CallerRuns() {
    run();
    current_caller_runs = outer_;
}

CallerRuns* CallerRuns::current() { return current_caller_runs; }

void CallerRuns::defer(std::function<void()> task) {
    if (!first_ && more_.empty())
        first_ = std::move(task);
    else
        more_.push_back(std::move(task));
}

void CallerRuns::run(std::source_location where) {
    // While a kept task runs the thread is not free: a call that task makes, and may wait for,
    // goes where it would from any other thread instead of behind the task itself.
    struct Busy {
        CallerRuns* self;
        explicit Busy(CallerRuns* s) : self(s) { current_caller_runs = nullptr; }
        ~Busy() { current_caller_runs = self; }
    } busy(this);
    while (first_ || !more_.empty()) {
        std::function<void()> task;
        if (first_) {
            task = std::move(first_);
            first_ = nullptr;
        } else {
            task = std::move(more_.front());
            more_.erase(more_.begin());
        }
        run_catching(task, where);
    }
}

}  // namespace shell
