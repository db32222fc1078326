/*
 * Asks the canvas window by event to save, reset or prepare a capture, and blocks the caller until
 * the page answers or the wait runs out. A request parks its id and a channel sender in a slot of
 * the bridge, emits the event and waits on the receiver; the page's answer comes in on another
 * call, which matches the id and sends the value through. Saves and resets share one slot and
 * captures have another, so a newer request displaces an older one of its kind. The page's own
 * reports are checked against the current state under the state lock, which is taken before the
 * lock of the value they update.
 */
#include "desktop/powerpoint/canvas_link.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/session.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using PendingSlot = Slot<std::optional<PendingCanvasRequest>>;

bool is_canvas(std::string_view caller) { return caller == kCanvasLabel; }

// Turns an exception from the emit into a failed status, so a request still gets to empty its slot
// and return an error.
base::Status emit_to_canvas(shell::App& app, const char* event, const std::string& payload) {
    try {
        app.emit_to(kCanvasLabel, event, payload);
    } catch (const std::exception& e) {
        return base::fail(e.what());
    }
    return {};
}

// Parks (id, sender) in the slot; a request still parked there is dropped, so its waiter finds its
// channel closed at once.
template <class T>
void park(PendingSlot& slot, const std::string& id, shell::Sender<T> sender) {
    // Declared outside the locked block, so the displaced sender is destroyed, and its channel
    // closed, after the mutex is released.
    std::optional<PendingCanvasRequest> dropped;
    {
        std::lock_guard lock(slot.mutex);
        dropped = std::move(slot.value);
        slot.value = PendingCanvasRequest{id, std::move(sender)};
    }
}

// Empties the slot if it still holds the request with this id (a newer one keeps its place).
void unpark(PendingSlot& slot, const std::string& id) {
    // Declared before the lock so that it is destroyed after the unlock. After a normal answer
    // `deliver` has already emptied the slot; this matters after a timeout or a failed emit.
    std::optional<PendingCanvasRequest> dropped;
    std::lock_guard lock(slot.mutex);
    if (slot.value && slot.value->request_id == id) dropped = std::exchange(slot.value, std::nullopt);
}

// A save or a reset: true when the page answered true in time.
bool page_request(shell::App& app, const char* event, const std::string& session_id,
                  std::int32_t slide_id, std::uint64_t page_epoch,
                  const std::optional<std::string>& scope,
                  std::chrono::steady_clock::duration wait) {
    auto& bridge = app.state<Bridge>();
    const auto id = canvas_request_id();
    auto [tx, rx] = shell::unbounded_channel<bool>();
    // Must come before the emit: an answer that arrived before the sender was parked would match
    // nothing and be lost.
    park(bridge.pending_saved, id, std::move(tx));
    bool done = false;
    {
        // The receiver goes before the slot is emptied, so a late answer finds nobody waiting.
        auto waiter = std::move(rx);
        if (emit_to_canvas(app, event,
                           page_request_json(id, session_id, slide_id, page_epoch, scope))) {
            auto reply = waiter.recv_timeout(wait);
            // `reply` tells whether an answer came and `*reply` what it was. A timeout, a
            // displaced request and an answer of false all end as false, as does a failed emit,
            // which skips the wait.
            done = reply && *reply;
        }
    }
    unpark(bridge.pending_saved, id);
    return done;
}

// Hands an answer to the request waiting under this id. The slot is emptied before sending, so a
// second answer with the same id is refused. False also means that the parked sender carries
// another type or that the receiver is already gone.
template <class T>
bool deliver(PendingSlot& slot, const std::string& request_id, T value) {
    std::lock_guard lock(slot.mutex);
    if (!slot.value || slot.value->request_id != request_id) return false;
    auto taken = std::move(*slot.value);
    slot.value.reset();
    auto* sender = std::get_if<shell::Sender<T>>(&taken.reply);
    // Sent while the lock is held; the send never waits.
    return sender && sender->try_send(std::move(value)).has_value();
}

}  // namespace

std::string canvas_request_id() { return session_id_at(std::chrono::system_clock::now()); }

std::string page_request_json(const std::string& request_id, const std::string& session_id,
                              std::int32_t slide_id, std::uint64_t page_epoch,
                              const std::optional<std::string>& scope) {
    // ordered_json writes the keys in the order they are assigned here; plain json would sort
    // them.
    nlohmann::ordered_json payload;
    payload["requestId"] = request_id;
    payload["sessionId"] = session_id;
    payload["slideId"] = slide_id;
    payload["pageEpoch"] = page_epoch;
    if (scope) payload["scope"] = *scope;
    return payload.dump();
}

std::string capture_request_json(const std::string& request_id, const std::string& session_id,
                                 std::int32_t slide_id, std::uint64_t page_epoch,
                                 bool only_with_ink) {
    nlohmann::ordered_json payload;
    payload["requestId"] = request_id;
    payload["sessionId"] = session_id;
    payload["slideId"] = slide_id;
    payload["pageEpoch"] = page_epoch;
    payload["onlyWithInk"] = only_with_ink;
    return payload.dump();
}

// Takes no lock itself, so the caller must hold the state's mutex while `state` refers to the
// shared record. A report for epoch 6 is refused once the state is at epoch 7, even on the same
// slide.
bool names_current_page(const PowerPointState& state, const std::string& session_id,
                        std::int32_t slide_id, std::uint64_t page_epoch) {
    return state.connected && state.session_id == session_id && state.slide_id == slide_id &&
           state.page_epoch == page_epoch;
}

bool is_document_id(std::string_view text) {
    // The exact length also rules out the dashed UUID form, which has 36 characters.
    if (text.size() != 32) return false;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

base::Status request_save(shell::App& app, const std::string& session_id, std::uint64_t page_epoch,
                          std::int32_t slide_id, const CanvasWaits& waits) {
    // No canvas, no ink to secure: waiting 3 s for nobody would stop every leave and end of show.
    if (!app.window(kCanvasLabel)) return {};
    if (page_request(app, kSaveRequestedEvent, session_id, slide_id, page_epoch, std::nullopt,
                     waits.save))
        return {};
    return base::fail(kSaveFailed);
}

base::Status request_reset(shell::App& app, const std::string& session_id, const std::string& scope,
                           const std::optional<CaptureHint>& expected_hint,
                           std::uint64_t page_epoch, std::int32_t slide_id,
                           const CanvasWaits& waits) {
    // A failed reset returns here and leaves the capture hint alone, since the ink may still be on
    // the page.
    if (!page_request(app, kResetRequestedEvent, session_id, slide_id, page_epoch, scope,
                      waits.reset))
        return base::fail(kResetFailed);
    // The ink that hint described is gone; a hint the page sent meanwhile stays.
    auto& hint = app.state<Bridge>().capture_hint;
    std::lock_guard lock(hint.mutex);
    // Example: the caller saw a hint with revision "a" and the page has since set one with
    // revision "b"; they differ, so the newer hint stays. Without an expected hint nothing is
    // cleared.
    if (hint.value && expected_hint && *hint.value == *expected_hint) hint.value.reset();
    return {};
}

base::Result<std::optional<std::string>> request_capture(shell::App& app,
                                                         const std::string& session_id,
                                                         std::uint64_t page_epoch,
                                                         std::int32_t slide_id, bool only_with_ink,
                                                         const CanvasWaits& waits) {
    auto& bridge = app.state<Bridge>();
    const auto id = "capture-" + canvas_request_id();
    // The value sent is itself optional: an answer holding none means there is nothing to capture,
    // which differs from no answer at all.
    auto [tx, rx] = shell::unbounded_channel<std::optional<std::string>>();
    park(bridge.pending_capture, id, std::move(tx));
    // Starts as the timeout error, which stands unless an answer or an emit error replaces it. A
    // request displaced by a newer capture therefore reports a timeout too, though it returns
    // early.
    base::Result<std::optional<std::string>> result = base::fail(kCapturePrepareTimeout);
    {
        // Scoped as in `page_request`, so the receiver is gone before the slot is emptied.
        auto waiter = std::move(rx);
        if (auto sent = emit_to_canvas(
                app, kCaptureRequestedEvent,
                capture_request_json(id, session_id, slide_id, page_epoch, only_with_ink));
            !sent) {
            result = base::fail(sent.error());
        } else if (auto reply = waiter.recv_timeout(waits.capture)) {
            result = std::move(*reply);
        }
    }
    unpark(bridge.pending_capture, id);
    return result;
}

// Answers resets as well as saves, since both park in `pending_saved`. The result tells whether a
// waiter received the answer, not whether the save worked: a delivered `saved` of false still
// returns true.
bool annotations_saved(shell::App& app, std::string_view caller, const std::string& request_id,
                       bool saved) {
    if (!is_canvas(caller)) return false;
    return deliver(app.state<Bridge>().pending_saved, request_id, saved);
}

bool capture_prepared(shell::App& app, std::string_view caller, const std::string& request_id,
                      const std::optional<std::string>& document_id) {
    if (!is_canvas(caller)) return false;
    std::optional<std::string> kept;
    // A malformed id is passed on as none instead of being refused, so the waiter gets its answer
    // at once and does not sit out the timeout.
    if (document_id && is_document_id(*document_id)) kept = *document_id;
    return deliver(app.state<Bridge>().pending_capture, request_id, std::move(kept));
}

bool canvas_ready(shell::App& app, std::string_view caller, const std::string& session_id,
                  std::int32_t slide_id, std::uint64_t page_epoch,
                  const std::optional<command::CanvasReadyTiming>& timing) {
    if (!is_canvas(caller)) return false;
    auto& bridge = app.state<Bridge>();
    // Held to the end of the function, so the page that was checked is still the current one when
    // the binding and the time are written.
    std::lock_guard state_lock(bridge.state->mutex);
    if (!names_current_page(bridge.state->value, session_id, slide_id, page_epoch)) return false;
    const PageBinding page{session_id, slide_id, page_epoch};
    bool changed = false;
    {
        std::lock_guard lock(bridge.canvas_binding->mutex);
        // A repeated report for the same page leaves the binding as it is and so asks for no
        // further sync.
        if (bridge.canvas_binding->value != page) {
            bridge.canvas_binding->value = page;
            changed = true;
        }
    }
    // Never waits: a full channel or an ended monitor loses the turn.
    if (changed) (void)bridge.requests.try_send(RequestItem{std::nullopt, requests::Sync{}});
    {
        // Done for repeated reports too, so the time is that of the latest report, not the first.
        std::lock_guard lock(bridge.canvas_ready_at.mutex);
        bridge.canvas_ready_at.value = CanvasReadyAt{page, std::chrono::steady_clock::now()};
    }
    if (timing)
        base::log::info(kTarget, "powerpoint.canvas_ready slide_id=" + std::to_string(slide_id) +
                                     " epoch=" + std::to_string(page_epoch) +
                                     " bind_ms=" + std::to_string(timing->bind_ms) +
                                     " listener_ms=" + std::to_string(timing->listener_ms));
    return true;
}

std::string ink_load_json(const command::InkLoadTiming& timing) {
    // Indexed by the numeric value of the enum, so the order here must follow its declaration, and
    // a new source needs an entry here or the lookup runs past the end.
    static constexpr const char* kSources[] = {"cache", "file", "legacy", "empty"};
    nlohmann::ordered_json out;
    out["source"] = kSources[static_cast<int>(timing.source)];
    out["settleMs"] = timing.settle_ms;
    out["pendingSaveMs"] = timing.pending_save_ms;
    out["readMs"] = timing.read_ms;
    out["penIdleMs"] = timing.pen_idle_ms;
    out["mergeMs"] = timing.merge_ms;
    out["restoreMs"] = timing.restore_ms;
    out["readyMs"] = timing.ready_ms;
    out["updatedRecords"] = timing.updated_records;
    return out.dump();
}

bool page_ready(shell::App& app, std::string_view caller, const std::string& session_id,
                std::int32_t slide_id, std::uint64_t page_epoch,
                const std::optional<command::InkLoadTiming>& timing) {
    if (!is_canvas(caller)) return false;
    auto& bridge = app.state<Bridge>();
    std::lock_guard state_lock(bridge.state->mutex);
    // Kept in a variable instead of returning early, so that the log line below is reached for
    // refused reports as well.
    const bool accepted = names_current_page(bridge.state->value, session_id, slide_id, page_epoch);
    if (accepted) {
        std::lock_guard lock(bridge.page_ready->mutex);
        bridge.page_ready->value = PageBinding{session_id, slide_id, page_epoch};
    }
    // Written for refused reports too: a late page shows in the log.
    if (timing)
        base::log::info(kTarget, "powerpoint.ink_load slide_id=" + std::to_string(slide_id) +
                                     " epoch=" + std::to_string(page_epoch) +
                                     " accepted=" + (accepted ? "true" : "false") + " " +
                                     ink_load_json(*timing));
    return accepted;
}

// All checks come before the write, so a refused report leaves the previous hint in place.
bool set_capture_hint(shell::App& app, std::string_view caller, const std::string& session_id,
                      std::int32_t slide_id, std::uint64_t page_epoch,
                      const std::optional<std::string>& document_id,
                      const std::optional<std::string>& ink_revision) {
    if (!is_canvas(caller)) return false;
    auto& bridge = app.state<Bridge>();
    std::lock_guard state_lock(bridge.state->mutex);
    if (!names_current_page(bridge.state->value, session_id, slide_id, page_epoch)) return false;
    // Stricter than `capture_prepared`: a malformed id refuses the whole hint instead of counting
    // as none.
    if (document_id && !is_document_id(*document_id)) return false;
    if (ink_revision) {
        // An absent revision is allowed, but one that is given must have 1 to 96 bytes, all of
        // them ASCII.
        if (ink_revision->empty() || ink_revision->size() > 96) return false;
        // The unsigned type matters: where char is signed, a byte such as 0xC3 would be negative
        // and pass the comparison below.
        for (unsigned char c : *ink_revision)
            if (c >= 0x80) return false;
    }
    std::lock_guard lock(bridge.capture_hint.mutex);
    // Replaces the hint as a whole, so an id or revision left out of this report does not survive
    // from the last one.
    bridge.capture_hint.value = CaptureHint{session_id, document_id, ink_revision, page_epoch, slide_id};
    return true;
}

}  // namespace tamberlo_desktop_lib::powerpoint
