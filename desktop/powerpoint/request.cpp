/*
 * Carries requests from callers to the monitor over a channel and turns each way of getting no
 * answer into an error text. A caller goes through the blocking pool, where the item is queued
 * with its own reply channel and the wait is bounded. A Sync sent without a reply channel skips
 * the pool and the wait.
 */
#include "desktop/powerpoint/request.h"

#include <future>

#include "shell/app.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::powerpoint {

std::chrono::seconds request_wait(const BridgeRequest& request) {
    return std::holds_alternative<requests::Connect>(request) ? std::chrono::seconds(15)
                                                              : std::chrono::seconds(5);
}

BridgeReply send_request_blocking(const shell::Sender<RequestItem>& sender, BridgeRequest request,
                                  std::chrono::steady_clock::duration wait) {
    auto [reply_tx, reply_rx] = shell::unbounded_channel<BridgeReply>();
    auto queue = sender;
    // A full channel or a monitor that has ended: answered at once.
    if (!queue.try_send(RequestItem{std::move(reply_tx), std::move(request)}))
        return base::fail(kBusy);
    // No value comes back either when the wait ends or when the monitor drops its reply sender
    // unanswered; both become TIMEOUT.
    auto reply = reply_rx.recv_timeout(wait);
    // Dropping the reply receiver here tells the monitor that nobody waits any more.
    if (!reply) return base::fail(kTimeout);
    return std::move(*reply);
}

base::Status on_blocking_pool(shell::App& app, std::function<base::Status()> body) {
    auto done = std::make_shared<std::promise<base::Status>>();
    auto answer = done->get_future();
    app.blocking().spawn([done, body = std::move(body)]() mutable {
        try {
            // A result or an exception both fulfil the promise, so the caller waiting on the
            // future is released either way.
            done->set_value(body());
        } catch (...) {
            done->set_value(
                base::fail("the request task failed: " +
                           shell::current_exception_text().value_or("unknown exception")));
        }
    });
    return answer.get();
}

BridgeReply request(shell::App& app, BridgeRequest request) {
    if (auto started = ensure_monitor(app); !started) return base::fail(started.error());
    auto sender = app.state<Bridge>().requests;
    const auto wait = request_wait(request);
    // Capturing locals by reference works because this call returns only after the task has
    // finished with them.
    return on_blocking_pool<PowerPointState>(
        app, [&sender, &request, wait]() -> BridgeReply {
            return send_request_blocking(sender, std::move(request), wait);
        });
}

void send_sync(shell::App& app) {
    auto sender = app.state<Bridge>().requests;
    (void)sender.try_send(RequestItem{std::nullopt, requests::Sync{}});
}

}  // namespace tamberlo_desktop_lib::powerpoint
