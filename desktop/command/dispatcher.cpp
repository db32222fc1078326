#include "desktop/command/dispatcher.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "desktop/command/table.h"
#include "shell/panic.h"
#include "shell/caller_runs.h"
#include "shell/pool_member.h"

namespace tamberlo_desktop_lib::command {

namespace {

// Calls of one command that must apply in arrival order: run one after the other, in the order
// the dispatcher received them, on the pool given.
class Strand : public std::enable_shared_from_this<Strand> {
public:
    void push(shell::TaskPool& pool, std::function<void()> fn) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
            if (running_) return;
            running_ = true;
        }
        // The drain keeps the strand alive: the app's states may go before its pools.
        pool.spawn([self = shared_from_this()] { self->drain(); });
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    running_ = false;
                    return;
                }
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            shell::run_catching(fn, std::source_location::current());
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
};

struct Strands {
    std::mutex mutex;
    std::map<const Row*, std::shared_ptr<Strand>> by_row;

    std::shared_ptr<Strand> of(const Row* row) {
        std::lock_guard lock(mutex);
        auto& slot = by_row[row];
        if (!slot) slot = std::make_shared<Strand>();
        return slot;
    }
};

Strands& strands(shell::App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<Strands>()) return *found;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<Strands>()) return *found;
    return app.manage<Strands>();
}

}  // namespace

std::string not_found_text(std::string_view name) {
    std::string out = "Command ";
    out.append(name).append(" not found");
    return out;
}

bool dispatch(shell::App& app, shell::InvokeRequest request, shell::Responder respond) {
    const Row* row = find_row(request.cmd);
    if (row == nullptr) return false;
    // Here, on the stack, while it is served on this thread; a call handed to another thread (or to
    // this one, after this returns) moves into its task.
    Call call(app, std::move(request), std::move(respond));
    const auto run_here = [row](Call& moved) { row->run(*row, moved, nullptr); };

    if (row->mode == Mode::Sync) {
        if (row->thread == Thread::Any || app.on_main_thread()) {
            row->run(*row, call, nullptr);
        } else {
            // Refused, the task is dropped with the call in it, and the call answers so; as it
            // does should the loop end before it runs.
            call.if_dropped("the main loop has ended");
            app.loop().post(call_task(std::move(call), run_here));
        }
        return true;
    }

    switch (row->exec) {
        case Exec::Worker:
        case Exec::Blocking:
            // A transport thread that waits for this answer anyway runs the task itself, once
            // this returns: no pool thread to wake, and no wake-up back.
            if (auto* caller = shell::CallerRuns::current()) {
                caller->defer(call_task(std::move(call), [row, &app](Call& moved) {
                    // In the pool's stead, so as one of its threads: what the body spawns there and
                    // waits for (every bridge request does) still never queues behind the pool's cap.
                    const shell::PoolMember member(row->exec == Exec::Worker ? app.workers() : app.blocking());
                    row->run(*row, moved, nullptr);
                }));
            } else if (row->exec == Exec::Worker) {
                app.workers().spawn(call_task(std::move(call), run_here));
            } else {
                // Arguments are read on the worker; the body, which may wait, moves to the
                // blocking pool so that no worker is held while it waits.
                app.workers().spawn(call_task(std::move(call), [row, &app](Call& moved) {
                    const Schedule to_blocking = [&app](std::function<void()> body) { app.blocking().spawn(std::move(body)); };
                    row->run(*row, moved, &to_blocking);
                }));
            }
            break;
        case Exec::Ordered:
        case Exec::OrderedBlocking: {
            auto& pool = row->exec == Exec::Ordered ? app.workers() : app.blocking();
            strands(app).of(row)->push(pool, call_task(std::move(call), run_here));
            break;
        }
    }
    return true;
}

void invoke_handler(shell::App& app, shell::InvokeRequest request, shell::Responder respond) {
    // dispatch takes the responder only for known names; for others the shell's text answers.
    if (find_row(request.cmd) == nullptr) {
        respond(base::fail(not_found_text(request.cmd)));
        return;
    }
    dispatch(app, std::move(request), std::move(respond));
}

void install(shell::App& app, std::shared_ptr<shell::StoreCollection> stores) {
    if (stores) ports(app).set(std::move(stores));
    (void)rows();  // the table is built before the first call arrives
    app.set_invoke_handler(&invoke_handler);
}

}  // namespace tamberlo_desktop_lib::command
