#pragma once
// The cursor side of the main program: the managed CursorState and the only ways to the overlay
// program (queue a message, make a native skin request, the always-visible setting).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>

#include "base/result.h"
#include "cursor_protocol/timing.h"
#include "cursor_protocol/types.h"
#include "desktop/window/cursor/cursor_queue.h"

namespace tamberlo_desktop_lib::window::cursor {

using cursor_protocol::NativeSkinRequest;
using cursor_protocol::SkinData;

inline constexpr char kAlwaysVisibleLockFailed[] = "failed to lock cursor always visible state";
inline constexpr char kTemporaryLockFailed[] = "failed to lock temporary cursor visibility state";

struct CursorState {
    CursorState(std::shared_ptr<ActionQueue> queue, bool always_visible,
                Clock::duration native_skin_timeout = cursor_protocol::kNativeSkinDeadline)
        : queue(std::move(queue)), always_visible(always_visible), native_skin_timeout(native_skin_timeout) {}

    std::shared_ptr<ActionQueue> queue;
    std::mutex always_visible_mutex;
    bool always_visible;  // the user's setting, guarded by always_visible_mutex
    std::mutex temporary_mutex;
    // (window label, source); guarded by temporary_mutex
    std::set<std::pair<std::string, std::string>> temporary_visible_sources;
    std::atomic<std::uint64_t> next_request_id{0};
    // From queueing to the answer; tests shorten it.
    Clock::duration native_skin_timeout;
};

// Queues the action; never blocks. Errors are those of ActionQueue::push.
base::Status send_cursor_action(CursorState& state, Action action);

// How long a requester waits past its deadline for the pipe-server thread's own answer.
inline constexpr std::chrono::milliseconds kRequesterGrace{500};

// Queues a NativeSkin request and blocks until the pipe-server thread answers or the state's
// timeout passes; run it on the blocking pool. The outcome is the overlay program's answer or an
// error text.
base::Status request_native_skin(CursorState& state, NativeSkinRequest request);

base::Status set_permanent_always_visible(CursorState& state, bool visible);
// An empty or blank source counts as "unknown"; otherwise the name is kept as given. Each window's
// sources are its own (the native side uses no window label).
base::Status set_temporary_always_visible(CursorState& state, const std::string& source, bool visible,
                                          const std::string& window = {});
// Drops every source the window set, and sends the result when that changed anything: a page that
// crashed or closed while it held one must not leave the skin always visible.
base::Status release_window_sources(CursorState& state, const std::string& window);
// Sends SetAlwaysVisible with (permanent flag or any temporary source), on every call.
base::Status sync_always_visible(CursorState& state);

}  // namespace tamberlo_desktop_lib::window::cursor
