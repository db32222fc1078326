/*
 * Turns cursor requests into actions on the queue held by CursorState. The always-visible flag
 * sent out combines the user's setting with a set of temporary sources, each under its own mutex.
 * The setters release their lock before they call sync_always_visible, which locks both mutexes in
 * turn; std::mutex is not recursive, so calling it with one held would deadlock.
 */
#include "desktop/window/cursor/cursor.h"

#include <new>
#include <string_view>

#include "base/utf.h"

namespace tamberlo_desktop_lib::window::cursor {

base::Status send_cursor_action(CursorState& state, Action action) {
    return state.queue->push(QueuedAction{std::move(action), std::nullopt});
}

base::Status request_native_skin(CursorState& state, NativeSkinRequest request) {
    // fetch_add gives the value before the increment, so concurrent requests get different ids,
    // starting at 0.
    const std::uint64_t id = state.next_request_id.fetch_add(1);
    Timer& timer = state.queue->timer();
    const Clock::time_point deadline = timer.now() + state.native_skin_timeout;
    // Shared because the queued item gets the channel too and may outlive this call when the wait
    // times out.
    auto channel = std::make_shared<ReplyChannel>();
    QueuedAction item{Action(Action::NativeSkin{id, std::move(request)}), Reply{deadline, ReplySender(channel)}};
    if (auto queued = state.queue->push(std::move(item)); !queued) return queued;
    // The pipe-server thread answers at the deadline itself; the grace lets its answer (the
    // overlay's or its own timeout text) arrive rather than racing it with our own timeout.
    auto outcome = channel->receive_until(deadline + kRequesterGrace, timer);
    // An error here means that the wait itself failed; the answer below may still hold an error of
    // its own.
    if (!outcome) return std::unexpected(outcome.error());
    return *outcome;
}

base::Status set_permanent_always_visible(CursorState& state, bool visible) {
    {
        std::lock_guard lock(state.always_visible_mutex);
        state.always_visible = visible;
    }
    return sync_always_visible(state);
}

namespace {

// White space as Unicode defines it; every such character lies in the Basic Multilingual Plane.
bool white_space(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool blank(std::string_view text) {
    // Surrogate halves match no white space, so a character outside the basic plane makes the text
    // non-blank. An empty text is blank.
    for (char16_t c : base::utf8_to_utf16(text))
        if (!white_space(c)) return false;
    return true;
}

}  // namespace

base::Status set_temporary_always_visible(CursorState& state, const std::string& source, bool visible,
                                          const std::string& window) {
    // Blank names share one key, so a source set as " " can be cleared as "unknown". Sources are
    // not counted: after two inserts one erase removes the entry.
    auto key = std::pair(window, blank(source) ? std::string("unknown") : source);
    try {
        std::lock_guard lock(state.temporary_mutex);
        if (visible)
            state.temporary_visible_sources.insert(std::move(key));
        else
            state.temporary_visible_sources.erase(key);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(kTemporaryLockFailed));
    }
    return sync_always_visible(state);
}

base::Status release_window_sources(CursorState& state, const std::string& window) {
    std::size_t released;
    {
        std::lock_guard lock(state.temporary_mutex);
        released = std::erase_if(state.temporary_visible_sources, [&](const auto& key) { return key.first == window; });
    }
    // A window that held no source sends nothing.
    return released ? sync_always_visible(state) : base::Status{};
}

base::Status sync_always_visible(CursorState& state) {
    bool permanent;
    {
        std::lock_guard lock(state.always_visible_mutex);
        permanent = state.always_visible;
    }
    bool any_source;
    {
        std::lock_guard lock(state.temporary_mutex);
        any_source = !state.temporary_visible_sources.empty();
    }
    // With the setting off and one source left this sends true; once that source is erased it
    // sends false.
    return send_cursor_action(state, Action(Action::SetAlwaysVisible{permanent || any_source}));
}

}  // namespace tamberlo_desktop_lib::window::cursor
