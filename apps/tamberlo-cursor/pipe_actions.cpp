/*
 * Decodes pipe messages and carries them out by writing the cells shared with the rest of the
 * overlay. handle_message decodes the bytes, hands the action to apply_action and then calls
 * on_message; bytes that do not decode end the conversation with no cell written. Most actions
 * store values and return no reply. A native-skin request is instead parked in a shared slot, and
 * the calling thread blocks until it is answered, dropped or out of time. Where several cells
 * belong together, the order of writes and the locks held matter to readers on other threads.
 */
#include "pipe_actions.h"

#include <type_traits>
#include <utility>

#include "base/log.h"
#include "cursor_protocol/debug.h"
#include "mouse_hook.h"

namespace tamberlo_cursor {
namespace {

using cursor_protocol::Action;
using cursor_protocol::SkinData;

std::string flag(bool value) { return value ? "true" : "false"; }
std::string number(double value) { return cursor_protocol::display_float(value); }

void set_dirty(const Cells& cells) { cells.dirty->set(true); }

// The arrival time goes in first, so a reader that has seen this skin does not then find the time
// of an earlier one. A missing skin is stored as an empty SkinData, and it too updates the time.
void set_skin(const Cells& cells, const std::optional<SkinData>& skin) {
    cells.skin_received->set(Clock::now());
    cells.skin->set(skin.value_or(SkinData{}));
}

std::optional<cursor_protocol::Bytes> serve_native_skin(PipeContext& context, const Action::NativeSkin& message) {
    auto [sender, receiver] = make_reply_channel();
    {
        // The lock covers the parking alone. Held during the wait below, it would keep the tick
        // from taking the request. The sender moves into the slot, so whoever takes the request
        // owns the only way to answer it.
        auto slot = context.cells.pending_native_request->lock();
        *slot = PendingNativeRequest{message.request, std::move(sender)};
    }
    // Comes back without an outcome in two cases: the time ran out, or the request was destroyed
    // unanswered, which ends the wait early. Both are answered with the timeout text.
    auto outcome = receiver.receive_for(context.native_wait);
    if (!outcome) {
        // Withdraw it, so that a request the tick has not reached yet is never carried out later.
        std::optional<PendingNativeRequest> withdrawn = std::exchange(*context.cells.pending_native_request->lock(), std::nullopt);
        // The lock taken in the statement above has been released by now, so the request and its
        // sender are destroyed outside it. If the tick had already taken the request, there is
        // nothing here to destroy.
        withdrawn.reset();
        outcome = base::fail(kNativeSkinTimedOut);
    }
    // Sends the request's own id back, so that the other side can match the answer to its
    // question.
    return cursor_protocol::encode_native_skin_result({message.id, std::move(*outcome)});
}

}  // namespace

std::optional<cursor_protocol::Bytes> apply_action(PipeContext& context, Action action) {
    const Cells& c = context.cells;
    const std::string_view target = context.identity.target;
    const auto log = [&](const std::string& line) { base::log::info(target, line); };
    return std::visit(
        [&](auto&& a) -> std::optional<cursor_protocol::Bytes> {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Action::Init>) {
                if (context.identity.topmost) {
                    log("Init: skin=" + flag(a.skin.has_value()) + ", size=" + number(a.size) +
                        ", opacity=" + number(a.opacity));
                    log(a.skin ? "SkinData: encrypted=" + flag(a.skin->encrypted) + ", normal=" + a.skin->normal
                               : std::string("SkinData: None"));
                }
                set_skin(c, a.skin);
                c.size->set(a.size);
                c.opacity->set(a.opacity);
                c.position->set(a.position);
                c.always_visible->set(a.always_visible);
                c.three_tap->set(a.three_tap);
                c.system_cursor_visible->set(a.system_cursor_visible);
                c.click_effect->set(a.click_effect);
                set_dirty(c);
                // Written last: this cell is empty until Init or ChangeNativeCursorMode fills it,
                // so a reader that waits for a value finds the other settings already in place.
                c.native_cursor_mode->set(a.native_cursor_mode);
            } else if constexpr (std::is_same_v<T, Action::ChangeSkin>) {
                log("ChangeSkin: " + cursor_protocol::debug_form(a.skin));
                set_skin(c, a.skin);
            } else if constexpr (std::is_same_v<T, Action::ChangeSize>) {
                log("ChangeSize: " + number(a.size));
                c.size->set(a.size);
            } else if constexpr (std::is_same_v<T, Action::SetOpacity>) {
                log("SetOpacity: " + number(a.opacity));
                c.opacity->set(a.opacity);
                set_dirty(c);
            } else if constexpr (std::is_same_v<T, Action::SetPosition>) {
                log("SetPosition: " + a.position);
                c.position->set(a.position);
                set_dirty(c);
            } else if constexpr (std::is_same_v<T, Action::SetAlwaysVisible>) {
                log("SetAlwaysVisible: " + flag(a.visible));
                c.always_visible->set(a.visible);
                // Turning the setting off does not ask for a redraw; turning it on does.
                if (a.visible) set_dirty(c);
            } else if constexpr (std::is_same_v<T, Action::SetThreeTap>) {
                log("SetThreeTap: " + flag(a.enabled));
                // Holding the count's lock across both writes means that code under the same lock
                // sees either the old switch with the old count or the new switch with zero. Taps
                // counted before the change cannot complete a gesture after it.
                auto count = c.three_tap_count->lock();
                c.three_tap->set(a.enabled);
                *count = 0;
            } else if constexpr (std::is_same_v<T, Action::SetSystemCursorVisible>) {
                log("SetSystemCursorVisible: " + flag(a.visible));
                c.system_cursor_visible->set(a.visible);
            } else if constexpr (std::is_same_v<T, Action::SetContentProtected>) {
                log("SetContentProtected: " + flag(a.enabled));
                // The callback is optional; without one the request is logged and has no other
                // effect.
                if (context.set_content_protected) context.set_content_protected(a.enabled);
            } else if constexpr (std::is_same_v<T, Action::SetClickEffect>) {
                log("SetClickEffect: " + flag(a.enabled));
                c.click_effect->set(a.enabled);
                set_dirty(c);
            } else if constexpr (std::is_same_v<T, Action::ToggleVisible>) {
                const bool now_visible = toggle_visible(*c.visible);
                log("ToggleVisible: " + flag(now_visible));
                if (now_visible) set_dirty(c);
            } else if constexpr (std::is_same_v<T, Action::ChangeNativeCursorMode>) {
                log("ChangeNativeCursorMode: native=" + flag(a.native) + ", skin=" + flag(a.skin.has_value()) +
                    ", size=" + number(a.size));
                // Both locks stay held until the skin, size, count and mode are written, so a
                // reader holding the mode's lock never sees the new mode with the old skin. Other
                // code that takes both must also lock the count first, or the two threads can
                // block each other.
                auto count = c.three_tap_count->lock();
                auto mode = c.native_cursor_mode->lock();
                set_skin(c, a.skin);
                c.size->set(a.size);
                *count = 0;
                set_dirty(c);
                *mode = a.native;
            } else if constexpr (std::is_same_v<T, Action::NativeSkin>) {
                // The one branch that returns a reply, and the one that waits; the pipe's next
                // message is not handled meanwhile.
                return serve_native_skin(context, a);
            }
            return std::nullopt;
        },
        std::move(action.value));
}

MessageOutcome handle_message(PipeContext& context, std::span<const std::uint8_t> message) {
    if (context.identity.topmost)
        base::log::info(context.identity.target, "Received " + std::to_string(message.size()) + " bytes from pipe");
    auto action = cursor_protocol::decode_action(message);
    if (!action) {
        // Nothing has been applied at this point. The caller is told to end the conversation
        // rather than go on to the next message.
        base::log::error(context.identity.target, "Invalid cursor message: " + action.error());
        return {.end = true, .reply = std::nullopt};
    }
    MessageOutcome outcome{.end = false, .reply = apply_action(context, std::move(*action))};
    // Runs after the cells are written, so a loop woken by it finds the new values. For a
    // native-skin request that is after the answer or timeout, so this call cannot be what wakes
    // the tick to serve it.
    if (context.on_message) context.on_message();
    return outcome;
}

}  // namespace tamberlo_cursor
