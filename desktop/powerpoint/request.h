#pragma once
// Requests to the monitor thread: put one into the request channel with a reply channel of its
// own, and wait a bounded time for the answer. Back-pressure is "BUSY" at once, never a wait.

#include <chrono>
#include <functional>

#include "desktop/powerpoint/bridge.h"

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr char kBusy[] = "BUSY";
inline constexpr char kTimeout[] = "TIMEOUT";

// 15 s for Connect, 5 s for every other request.
std::chrono::seconds request_wait(const BridgeRequest& request);

// Blocking: runs on the blocking pool only. `wait` is the longest wait for the reply.
BridgeReply send_request_blocking(const shell::Sender<RequestItem>& sender, BridgeRequest request,
                                  std::chrono::steady_clock::duration wait);

// Starts the monitor if needed, then sends the request from the blocking pool and waits for its
// reply. Called from a task that may wait (a worker of the blocking pool or a command body).
BridgeReply request(shell::App& app, BridgeRequest request);

// Runs `body` on the blocking pool and waits for it: the waits of a request never hold the
// caller's thread's pool. A body that throws answers its caller with the runtime's text.
base::Status on_blocking_pool(shell::App& app, std::function<base::Status()> body);
template <class T>
base::Result<T> on_blocking_pool(shell::App& app, std::function<base::Result<T>()> body) {
    base::Result<T> out = base::fail("the blocking task did not run");
    auto status = on_blocking_pool(app, [&]() -> base::Status {
        out = body();
        return {};
    });
    if (!status) return base::fail(status.error());
    return out;
}

// Fire-and-forget Sync: makes the monitor take a turn at once; a full channel loses it.
void send_sync(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint
