#pragma once
// A thread that waits for the answers of its own calls anyway (a transport's connection thread)
// runs their tasks itself, rather than wake a pool thread and then be woken by it in turn. While a
// CallerRuns lives on a thread, tasks offered to it are kept and run by run(), after the handler
// that offered them has returned; so the handler still returns before the work has begun. Such a
// thread may wait, so it takes blocking work too.

#include <functional>
#include <source_location>
#include <vector>

namespace shell {

class CallerRuns {
public:
    CallerRuns();
    ~CallerRuns();  // runs what is still kept: no task offered is ever dropped
    CallerRuns(const CallerRuns&) = delete;
    CallerRuns& operator=(const CallerRuns&) = delete;

    // The one of the calling thread, if it has one.
    static CallerRuns* current();
    void defer(std::function<void()> task);
    // Runs the kept tasks in the order offered, each reported as a panic if it throws. While one
    // runs, current() is null: the thread offers itself only while it would otherwise just wait.
    void run(std::source_location where = std::source_location::current());

private:
    CallerRuns* outer_;
    // One is made for every page call, which mostly offers one task: that one is kept in place,
    // with no queue to allocate; the rest, in order, after it.
    std::function<void()> first_;
    std::vector<std::function<void()>> more_;
};

}  // namespace shell
