/*
 * Runs a screen zoom session from its opening to the canvas restore. begin_session claims the
 * single slot, open_prepared_session asks the canvas page to prepare and then schedules the
 * preview, and PreviewLogic turns ticks and input into views. The canvas link holds the view
 * shared with the page; a close hides the preview, sends the page an empty view and may wait for
 * its acknowledgement. Threads share State through several mutexes. Where two are held,
 * pending_open_mutex comes before the session and link mutexes, and canvas_link_mutex comes before
 * the preview window and restore waiter mutexes.
 */
#include "desktop/window/screenzoom/screenzoom.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

using std::chrono::milliseconds;

std::string flag(bool v) {
    return v ? "true" : "false";
}

std::string id(std::uint64_t v) {
    return std::to_string(v);
}

std::uint64_t elapsed_ms(Clock::time_point since) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// A conversion to i32 that saturates and maps NaN to 0.
std::int32_t saturate_i32(double v) {
    // Casting NaN or an out-of-range double to an integer is undefined in C++, so those cases are
    // settled before the cast. The cast itself drops the fraction: 1066.67 becomes 1066.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void stop_open(State& state, std::uint64_t session_id) {
    base::log::info(kTarget, "[screenzoom] open stopped during preparation: session=" +
                                 id(session_id) + ", cancelled=" + flag(state.closing.load()));
    // Zero means that no opening is pending, so this gives up the claim and lets begin_session
    // succeed again.
    state.pending_session.exchange(0);
}

bool same_page(const command::PowerPointState& a, const command::PowerPointState& b) {
    // Two disconnected states count as the same page whatever their other fields hold, so a zoom
    // without a slide show passes the check.
    if (a.connected != b.connected) return false;
    if (!a.connected) return true;
    return a.session_id == b.session_id && a.slide_id == b.slide_id &&
           a.page_epoch == b.page_epoch && a.end_screen == b.end_screen;
}

// Steps 13 to 16 of the handshake, after the wait.
void finish_open(State& state, std::uint64_t session_id, std::uint64_t request_id,
                 const command::PowerPointState& start, Clock::time_point started, bool empty) {
    std::optional<PendingOpen> dropped;
    {
        std::lock_guard lock(state.pending_open_mutex);
        // The request is moved out under the lock and destroyed after it, so the sender's
        // destructor does not run with the mutex held. A moved-from optional still has a value,
        // hence the reset.
        dropped = std::move(state.pending_open);
        state.pending_open.reset();
    }
    dropped.reset();
    const bool same = same_page(start, state.env->status_snapshot());
    base::log::info(kTarget, "[screenzoom] canvas preparation finished: session=" + id(session_id) +
                                 ", request=" + id(request_id) + ", empty=" + flag(empty) +
                                 ", same_page=" + flag(same) +
                                 ", elapsed_ms=" + id(elapsed_ms(started)));
    // The page must have answered that it is empty and the slide must not have changed during the
    // wait. A timeout, a failed event or a close leaves empty false and so ends in stop_open.
    if (empty && same) return schedule_preview(state, session_id);
    stop_open(state, session_id);
}

}  // namespace

std::string_view mode_name(ScreenZoomMode mode) {
    return mode == ScreenZoomMode::Realtime ? "Realtime" : "Normal";
}

double clamp_scale(double scale) {
    // std::clamp would return NaN unchanged, so non-finite input goes to the default; this
    // includes infinity, which does not become kMaxZoom.
    if (!std::isfinite(scale)) return kDefaultScale;
    return std::clamp(scale, kMinZoom, kMaxZoom);
}

// Each setting falls back on its own: a missing key or a value of the wrong type leaves that
// default and does not affect the others. A null collection or a store that fails to open gives
// all defaults.
Settings read_settings(shell::StoreCollection* stores) {
    Settings out;
    if (!stores) return out;
    shell::StoreOptions options;
    options.auto_save = false;
    auto store = stores->open(kStoreFile, options);
    if (!store) return out;
    // Only the exact string "realtime" selects that mode; any other value keeps the default.
    if (auto mode = (*store)->get("mode");
        mode && mode->is_string() && mode->get<std::string>() == "realtime")
        out.mode = ScreenZoomMode::Realtime;
    if (auto scale = (*store)->get("scale"); scale && scale->is_number())
        out.scale = clamp_scale(scale->get<double>());
    if (auto smooth = (*store)->get("smooth"); smooth && smooth->is_boolean())
        out.smooth = smooth->get<bool>();
    return out;
}

// ---- the session record

std::optional<std::uint64_t> begin_session(State& state) {
    // Held across all the checks and the claim, so two callers cannot both find the slot free and
    // start a session.
    std::lock_guard start_lock(state.pending_open_mutex);
    if (state.pending_session.load() != 0) return std::nullopt;
    {
        std::lock_guard lock(state.session_mutex);
        if (state.session) return std::nullopt;
    }
    {
        std::lock_guard lock(state.canvas_link_mutex);
        // The link can outlast its preview until the page acknowledges the restore. A new session
        // has to wait for that, or its view would mix with the old one.
        if (state.canvas_link) return std::nullopt;
    }
    const std::uint64_t session_id = state.next_session_id.fetch_add(1);
    // close_screen_zoom sets this flag under the same mutex, so a close from before this point
    // does not cancel the new session, while a later one does.
    state.closing.store(false);
    state.pending_session.store(session_id);
    return session_id;
}

void schedule_preview(State& state, std::uint64_t session_id) {
    // On success the claim stays in place until setup_finished. On failure it is dropped here, or
    // no later zoom could begin.
    if (auto scheduled = state.env->schedule_setup(session_id); !scheduled) {
        state.pending_session.store(0);
        base::log::warn(kTarget, "[screenzoom] could not schedule preview: session=" +
                                     id(session_id) + ", error=" + scheduled.error());
    }
}

void start_from_tutorial(State& state) {
    // Skips the canvas handshake and does nothing when a zoom is already pending, shown or still
    // linked to the canvas.
    if (auto session_id = begin_session(state)) schedule_preview(state, *session_id);
}

// Covers the whole life of a zoom, from the pending claim to a canvas link still waiting for its
// restore. The locks are taken one after another, so the answer is not a single snapshot.
bool is_active(State& state) {
    {
        std::lock_guard lock(state.session_mutex);
        if (state.session) return true;
    }
    {
        std::lock_guard lock(state.canvas_link_mutex);
        if (state.canvas_link) return true;
    }
    return state.pending_session.load() != 0;
}

// The window handle is stored before the session, so code that finds the session set by this call
// can also find its window.
void preview_installed(State& state, Handle window, std::uint64_t session_id) {
    {
        std::lock_guard lock(state.preview_window_mutex);
        state.preview_window = window;
    }
    std::lock_guard lock(state.session_mutex);
    state.session = std::make_pair(window, session_id);
}

// The canvas link is left alone: it ends when the page acknowledges the restore, or when
// close_and_restore gives up waiting.
void preview_released(State& state) {
    {
        std::lock_guard lock(state.preview_window_mutex);
        state.preview_window.reset();
    }
    std::lock_guard lock(state.session_mutex);
    state.session.reset();
}

void setup_finished(State& state) {
    state.frozen_setup.store(false);
    // The claim must outlast the setup: once it is zero, only an installed session or a canvas
    // link keeps begin_session from starting another zoom.
    state.pending_session.store(0);
}

// ---- the opening handshake

std::string open_request_json(std::uint64_t request_id, const command::PowerPointState* page) {
    nlohmann::ordered_json payload;
    payload["requestId"] = request_id;
    // Without a page the key is still written, as in {"requestId":7,"page":null}.
    if (page) {
        payload["page"] = {{"sessionId", page->session_id},
                           {"slideId", page->slide_id},
                           {"pageEpoch", page->page_epoch}};
    } else {
        payload["page"] = nullptr;
    }
    return payload.dump();
}

// Decides whether the canvas must prepare before the preview opens. Each exit either schedules the
// preview, gives up the claim through stop_open, or leaves finish_open to do one of the two.
void open_prepared_session(State& state, std::uint64_t session_id) {
    {
        std::lock_guard lock(state.session_mutex);
        if (state.session) return stop_open(state, session_id);
    }
    {
        std::lock_guard lock(state.canvas_link_mutex);
        if (state.canvas_link) return stop_open(state, session_id);
    }
    Env& env = *state.env;
    if (env.trial_uses_canvas_tool()) return stop_open(state, session_id);
    const command::PowerPointState start = env.status_snapshot();
    // The end screen has no slide to match, so it is treated like no slide show and canvas
    // visibility decides.
    const bool ppt_connected = start.connected && !start.end_screen;
    if (ppt_connected) {
        if (!env.is_current_page(start)) return stop_open(state, session_id);
    } else if (!env.is_canvas_visible()) {
        // With no slide and a hidden canvas there is nothing for the page to prepare, so the
        // handshake is skipped.
        return schedule_preview(state, session_id);
    }

    const std::uint64_t request_id = state.next_open_request_id.fetch_add(1);
    const Clock::time_point started = Clock::now();
    // Room for one value lets open_prepared leave its answer even if the worker has not started to
    // wait.
    auto [reply, answer] = shell::bounded_channel<bool>(1);
    {
        std::optional<PendingOpen> replaced;
        std::unique_lock lock(state.pending_open_mutex);
        // Checked under the mutex that close_screen_zoom holds when it sets the flag. Either the
        // close finds the request stored below and drops it, or this line sees the flag; otherwise
        // the worker could wait out the full timeout.
        if (state.closing.load()) {
            lock.unlock();
            return stop_open(state, session_id);
        }
        replaced = std::move(state.pending_open);
        // Stored before the event goes out, so a fast answer finds its request id.
        state.pending_open = PendingOpen{request_id, std::move(reply)};
        lock.unlock();
    }
    base::log::info(kTarget, "[screenzoom] canvas preparation started: session=" + id(session_id) +
                                 ", request=" + id(request_id) +
                                 ", ppt_connected=" + flag(ppt_connected));
    auto emitted = env.emit_to_canvas(
        kOpenRequestedEvent, open_request_json(request_id, ppt_connected ? &start : nullptr));
    if (!emitted) {
        base::log::warn(kTarget,
                        "[screenzoom] canvas preparation failed: session=" + id(session_id) +
                            ", request=" + id(request_id) + ", error=" + emitted.error());
        // Passing false removes the stored request and gives up the claim, as a refusal by the
        // page would.
        return finish_open(state, session_id, request_id, start, started, false);
    }
    // The lambda is not mutable, so a receiver captured directly would be const; through the
    // pointer it can still be received from.
    auto receiver = std::make_shared<shell::Receiver<bool>>(std::move(answer));
    // The worker keeps a plain pointer, so State must outlive the task.
    State* target = &state;
    env.spawn_blocking([target, session_id, request_id, start, started, receiver] {
        State& s = *target;
        bool empty = false;
        try {
            auto got = s.env->receive(*receiver, kOpenWait);
            if (got) {
                empty = *got;
            } else if (got.error() == shell::RecvTimeoutError::Timeout || !s.closing.load()) {
                // A close drops the request and so ends the wait: that one is not a failure.
                base::log::warn(kTarget,
                                "[screenzoom] canvas preparation ACK failed: session=" +
                                    id(session_id) + ", request=" + id(request_id) +
                                    ", error=" + std::string(shell::error_text(got.error())));
            }
        } catch (const std::exception& e) {
            // Caught here so that finish_open still runs; otherwise the claim would stay and block
            // every later zoom.
            base::log::warn(
                kTarget, "[screenzoom] canvas preparation wait failed: session=" + id(session_id) +
                             ", request=" + id(request_id) + ", error=" + e.what());
        }
        finish_open(s, session_id, request_id, start, started, empty);
    });
}

void open_prepared(State& state, const std::string& caller_label, std::uint64_t request_id,
                   bool empty) {
    // Answers from other windows are ignored, and the id check below drops a late answer to an
    // earlier request.
    if (caller_label != kCanvasLabel) return;
    // Held during the send, so a close cannot destroy the sender meanwhile. The request stays
    // stored; finish_open or a close removes it.
    std::lock_guard lock(state.pending_open_mutex);
    if (state.pending_open && state.pending_open->request_id == request_id)
        (void)state.pending_open->reply.try_send(empty);  // the waiter may be gone already
}

// ---- closing and the restore

std::string canvas_state_json(const command::ScreenZoomCanvasState& s) {
    nlohmann::ordered_json payload;
    payload["sessionId"] = s.session_id;
    payload["revision"] = s.revision;
    if (s.view) {
        const auto& v = *s.view;
        payload["view"] = {{"scale", v.scale},        {"sourceX", v.source_x},
                           {"sourceY", v.source_y},   {"canvasX", v.canvas_x},
                           {"canvasY", v.canvas_y},   {"monitorX", v.monitor_x},
                           {"monitorY", v.monitor_y}, {"pixelRatio", v.pixel_ratio}};
    } else {
        // A null view tells the page to leave the zoom. Its acknowledgement must then carry
        // active=false, because canvas_ready compares that flag with the presence of a view.
        payload["view"] = nullptr;
    }
    payload["clearInk"] = s.clear_ink;
    return payload.dump();
}

// Starts the close without waiting for the page; close_and_restore adds the wait. The session
// record is not cleared here but by preview_released.
void close_screen_zoom(State& state, bool clear_ink) {
    Env& env = *state.env;
    std::optional<PendingOpen> dropped;
    {
        std::lock_guard lock(state.pending_open_mutex);
        state.closing.store(true);
        dropped = std::move(state.pending_open);
        state.pending_open.reset();
    }
    // Dropping the sender ends the handshake's wait at once.
    dropped.reset();

    std::optional<Handle> preview;
    {
        std::lock_guard lock(state.preview_window_mutex);
        preview = state.preview_window;
    }
    // Hidden before the restore event, so the preview no longer covers the canvas when the page
    // redraws.
    if (preview) env.hide_window(*preview);

    std::optional<std::pair<Handle, std::uint64_t>> session;
    {
        std::lock_guard lock(state.session_mutex);
        session = state.session;
    }
    // The id is for the log only: the installed session first, then the link, then a pending
    // opening. Zero means that nothing is open, and no line is written.
    std::uint64_t log_id = 0;
    if (session) {
        log_id = session->second;
    } else {
        std::lock_guard lock(state.canvas_link_mutex);
        log_id = state.canvas_link ? state.canvas_link->session_id : state.pending_session.load();
    }
    if (log_id != 0)
        base::log::info(kTarget, "[screenzoom] close requested: session=" + id(log_id) +
                                     ", clear_ink=" + flag(clear_ink));

    emit_canvas_restore(state, clear_ink);

    {
        std::lock_guard lock(state.session_mutex);
        // Read again because the preview may have been installed or released since the first copy;
        // the handle to destroy must be the current one.
        session = state.session;
    }
    if (!session) return;
    if (auto asked = env.destroy_window(session->first); !asked)
        base::log::warn(kTarget, "[screenzoom] window close failed: session=" +
                                     id(session->second) + ", error=" + asked.error());
}

void emit_canvas_restore(State& state, bool clear_ink) {
    command::ScreenZoomCanvasState copy;
    {
        std::unique_lock lock(state.canvas_link_mutex);
        if (!state.canvas_link) {
            lock.unlock();
            // No link means that the page holds no zoom view, so the ink request is all that is
            // left to send.
            if (clear_ink) state.env->request_canvas_clear(true);
            return;
        }
        auto& link = *state.canvas_link;
        // The revision rises only when a view is really removed. With a view at revision 4, the
        // first close sends 5 and a second close sends 5 again, so an acknowledgement of either
        // event matches.
        if (link.view) ++link.revision;
        link.view.reset();
        // Once asked for, clearing stays asked for: a later close without it does not cancel it.
        link.clear_ink = link.clear_ink || clear_ink;
        // Copied so that the event is sent without the lock, which canvas_ready needs when the
        // page answers.
        copy = link;
    }
    if (auto emitted = state.env->emit_to_canvas(kCanvasChangedEvent, canvas_state_json(copy));
        !emitted)
        base::log::warn(kTarget, "[screenzoom] restore event failed: session=" +
                                     id(copy.session_id) + ", error=" + emitted.error());
}

// Closes the zoom and waits for the page to acknowledge the restore. With no canvas link there is
// nothing to wait for, and it returns success once the close is done.
base::Status close_and_restore(State& state, bool clear_ink) {
    std::optional<shell::Receiver<bool>> signal;
    std::uint64_t waiter_id = 0, session_id = 0;
    {
        std::lock_guard link_lock(state.canvas_link_mutex);
        if (state.canvas_link) {
            auto [tx, rx] = shell::bounded_channel<bool>(1);
            signal = std::move(rx);
            waiter_id = state.next_restore_waiter_id.fetch_add(1);
            session_id = state.canvas_link->session_id;
            std::lock_guard waiters_lock(state.restore_waiters_mutex);
            // Registered before the close sends its event, so even an immediate acknowledgement
            // finds the waiter. Doing it under the link lock also means that no waiter can be
            // added for a link that canvas_ready has just removed.
            state.restore_waiters.push_back(RestoreWaiter{session_id, waiter_id, std::move(tx)});
        }
    }
    close_screen_zoom(state, clear_ink);
    if (!signal) return {};

    const milliseconds timeout = clear_ink ? kRestoreWaitClear : kRestoreWait;
    base::Status outcome;
    try {
        if (auto got = state.env->receive(*signal, timeout); !got)
            outcome = base::fail(kRestoreTimeout);
    } catch (const std::exception& e) {
        outcome = base::fail(e.what());
    }
    // Declared outside the lock's block, so the removed sender is destroyed after the mutex is
    // free.
    std::vector<RestoreWaiter> removed;
    {
        std::lock_guard lock(state.restore_waiters_mutex);
        // Needed after success too, because canvas_ready signals waiters but does not remove them.
        // Matching by waiter id leaves other closes of the same session in the list.
        auto keep =
            std::stable_partition(state.restore_waiters.begin(), state.restore_waiters.end(),
                                  [&](const RestoreWaiter& w) { return w.waiter_id != waiter_id; });
        removed.assign(std::make_move_iterator(keep),
                       std::make_move_iterator(state.restore_waiters.end()));
        state.restore_waiters.erase(keep, state.restore_waiters.end());
    }
    if (outcome) return outcome;
    base::log::warn(kTarget, "[screenzoom] restore ACK failed: session=" + id(session_id) +
                                 ", clear_ink=" + flag(clear_ink) + ", timeout_ms=" +
                                 id(timeout.count()) + ", error=" + outcome.error());
    if (outcome.error() == kRestoreTimeout) {
        // A page that never acknowledges would otherwise hold the link for good: no zoom for the
        // rest of the run, and every Escape would wait and fail again.
        bool dropped = false;
        {
            std::lock_guard lock(state.canvas_link_mutex);
            // Only the link that was waited for is dropped: one from a newer session, or one that
            // has a view again, stays.
            if (state.canvas_link && state.canvas_link->session_id == session_id &&
                !state.canvas_link->view) {
                state.canvas_link.reset();
                dropped = true;
            }
        }
        if (dropped)
            base::log::warn(
                kTarget,
                "[screenzoom] canvas link dropped after an unacknowledged restore: session=" +
                    id(session_id));
    }
    return outcome;
}

base::Status spawn_close(State& state) {
    // Runs on the calling thread and can block as long as close_and_restore does.
    return close_and_restore(state, false);
}

base::Result<bool> dismiss_zoom_on_escape(State& state) {
    // An active zoom takes the Escape and loses its ink; the magnifier gets it only when there is
    // no zoom. If the restore fails, the error is returned and the magnifier is not tried.
    if (is_active(state)) {
        if (auto closed = close_and_restore(state, true); !closed)
            return base::fail(closed.error());
        return true;
    }
    return state.env->close_magnifier_if_open();
}

void canvas_ready(State& state, std::uint64_t session_id, std::uint64_t revision, bool active) {
    std::lock_guard link_lock(state.canvas_link_mutex);
    const auto& link = state.canvas_link;
    // All four must agree. If the link is at revision 4, an answer for revision 3 is stale, and so
    // is one for 4 with active=false while a view is still set.
    const bool match = link && link->session_id == session_id && link->revision == revision &&
                       active == link->view.has_value();
    const std::string what =
        "session=" + id(session_id) + ", revision=" + id(revision) + ", active=" + flag(active);
    if (!match) {
        base::log::debug(kTarget, "[screenzoom] stale canvas ACK: " + what);
        return;
    }
    // Logs the first acknowledgement and the restore, so a run of view changes in between does not
    // fill the log.
    if (revision == 1 || !active)
        base::log::info(kTarget, "[screenzoom] canvas ACK received: " + what);
    if (!active) {
        // The link goes first, which lets a new session begin, and then each waiter of this
        // session is woken, as several closes may be waiting at once.
        state.canvas_link.reset();
        std::lock_guard waiters_lock(state.restore_waiters_mutex);
        for (auto& w : state.restore_waiters)
            if (w.session_id == session_id) (void)w.signal.try_send(true);
        return;
    }
    std::optional<Handle> preview;
    {
        std::lock_guard lock(state.preview_window_mutex);
        preview = state.preview_window;
    }
    if (!preview) {
        base::log::warn(
            kTarget, "[screenzoom] canvas ACK without preview window: session=" + id(session_id));
        return;
    }
    // The message carries the session and revision so that accept_ack can check them again when
    // the preview handles it; the link may have moved on by then.
    if (!state.env->post_to_preview(*preview, kCanvasAckMessage, session_id,
                                    static_cast<std::int64_t>(revision)))
        base::log::warn(kTarget,
                        "[screenzoom] forwarding canvas ACK failed: session=" + id(session_id) +
                            ", error=the preview window did not take the message");
}

std::optional<command::ScreenZoomCanvasState> canvas_state(State& state) {
    std::lock_guard lock(state.canvas_link_mutex);
    return state.canvas_link;
}

void canvas_wheel(State& state, std::uint64_t session_id, std::int32_t steps) {
    // The page can send steps late, so they count only while the same session still has a view on
    // the canvas.
    if (steps == 0) return;
    {
        std::lock_guard lock(state.canvas_link_mutex);
        if (!state.canvas_link || !state.canvas_link->view ||
            state.canvas_link->session_id != session_id)
            return;
    }
    std::optional<Handle> preview;
    {
        std::lock_guard lock(state.preview_window_mutex);
        preview = state.preview_window;
    }
    // Limits one message to 40 steps in either direction: 100 becomes 40 and -100 becomes -40.
    if (preview)
        (void)state.env->post_to_preview(*preview, kCanvasWheelMessage, session_id,
                                         std::clamp(steps, -40, 40));
}

// ---- the preview's decisions and maths

double round3(double v) {
    return std::round(v * 1000.0) / 1000.0;
}

double wheel_zoom(double zoom, std::int32_t delta) {
    // A wheel notch is 120, so one notch changes the zoom by 0.1: 2.0 becomes 2.1, and a delta of
    // -240 gives 1.8, within the limits. Rounding to three decimals keeps floating-point errors
    // from building up over many notches.
    return round3(std::clamp(zoom + delta / 120.0 * 0.1, kMinZoom, kMaxZoom));
}

SourceRectF frozen_source(double z, PointF p, std::int32_t w, std::int32_t h) {
    // Keeps the image point under the pointer in place. At zoom 2 with the pointer at (400, 300)
    // on 1920 by 1080, the source starts at (200, 150) and measures 960 by 540; the pointer's
    // point then appears at (400 - 200) * 2 = 400 across. The zoom must not be zero.
    const float left = static_cast<float>((z - 1) * p.x / z);
    const float top = static_cast<float>((z - 1) * p.y / z);
    return {left, top, left + static_cast<float>(w / z), top + static_cast<float>(h / z)};
}

Transform realtime_transform(double z, std::int32_t left, std::int32_t top, std::uint32_t width,
                             std::uint32_t height, PointF pointer) {
    // Widened to 64 bits so that adding the monitor origin to a saturated pointer coordinate
    // cannot overflow.
    const std::int64_t W = width, H = height;
    // A zoom the stored settings could not give still leaves a view of at least one pixel.
    const std::int64_t w =
        std::clamp<std::int64_t>(saturate_i32(W / z), 1, std::max<std::int64_t>(W, 1));
    const std::int64_t h =
        std::clamp<std::int64_t>(saturate_i32(H / z), 1, std::max<std::int64_t>(H, 1));
    const std::int64_t cx = saturate_i32(pointer.x), cy = saturate_i32(pointer.y);
    // Centres the view on the pointer, given relative to the monitor, and holds it inside the
    // monitor. With width 1920, zoom 2 and left 0, pointer x 1000 gives 1000 - 480 = 520, while x
    // 100 gives -380, which is raised to 0. The inner max keeps the upper bound from falling below
    // the lower one.
    const std::int64_t x =
        std::clamp<std::int64_t>(left + cx - w / 2, left, left + std::max<std::int64_t>(W - w, 0));
    const std::int64_t y =
        std::clamp<std::int64_t>(top + cy - h / 2, top, top + std::max<std::int64_t>(H - h, 0));
    return {static_cast<float>(z), saturate_i32(static_cast<double>(x)),
            saturate_i32(static_cast<double>(y))};
}

// The step is a tenth of the way from 1 to the clamped scale, so a smooth opening takes about ten
// ticks whatever the scale: a scale of 3, where the limits allow it, gives steps of 0.2.
PreviewLogic::PreviewLogic(std::uint64_t session_id, const Settings& settings, PointF pointer,
                           std::int32_t client_width, std::int32_t client_height,
                           std::int32_t monitor_left, std::int32_t monitor_top,
                           std::uint32_t monitor_width, std::uint32_t monitor_height)
    : session_id_(session_id),
      realtime_(settings.mode == ScreenZoomMode::Realtime),
      smooth_(settings.smooth),
      pointer_(pointer),
      client_width_(client_width),
      client_height_(client_height),
      monitor_left_(monitor_left),
      monitor_top_(monitor_top),
      monitor_width_(monitor_width),
      monitor_height_(monitor_height),
      animation_target_(clamp_scale(settings.scale)),
      zoom_step_((clamp_scale(settings.scale) - 1) / 10) {}

SourceRectF PreviewLogic::source() const {
    return frozen_source(zoom_, pointer_, client_width_, client_height_);
}

// Advances the preview by one step and reports what the window must do. A requested close takes
// precedence over the opening animation, and a realtime preview returns before the drawing and
// prewarm parts.
TickOutput PreviewLogic::tick(bool closing, bool escape_down, std::optional<PointF> pointer,
                              Clock::time_point now) {
    TickOutput out;
    if (closing) return out;
    // Only records the request; the close branch below acts on it in this same tick.
    if (escape_down) {
        close_requested_ = true;
        close_clear_ink_ = true;
    }
    // Only the realtime mode takes its pointer from here; the frozen one gets it through
    // on_mouse_move.
    if (realtime_ && pointer && *pointer != pointer_) {
        pointer_ = *pointer;
        dirty_ = true;
    }
    if (close_requested_) {
        // A smooth close steps down to kMinZoom and reports the close on the following tick.
        // Without smoothing it is reported at once.
        if (smooth_ && zoom_ > kMinZoom) {
            zoom_ = std::clamp(zoom_ - zoom_step_, kMinZoom, kMaxZoom);
            dirty_ = true;
        } else {
            // Cleared so that the close is reported once.
            close_requested_ = false;
            out.close = true;
            out.close_clear_ink = close_clear_ink_;
            return out;
        }
    } else if (animation_target_ > zoom_) {
        // The frozen window is shown on the tick that first leaves kMinZoom; that tick also
        // produces a draw, so the first frame is ready with it.
        if (!realtime_ && zoom_ == kMinZoom) out.show = true;
        zoom_ = smooth_ ? std::min(animation_target_, std::max(kMinZoom, zoom_ + zoom_step_))
                        : animation_target_;
        dirty_ = true;
        // True on the one tick that reaches the target, since the next tick no longer enters this
        // branch.
        out.opened = zoom_ >= animation_target_;
    } else {
        // Forgets the target once it is reached, so the opening branch does not run again and the
        // prewarm below follows the actual zoom.
        animation_target_ = kMinZoom;
    }
    if (realtime_) {
        out.transform = realtime_transform(zoom_, monitor_left_, monitor_top_, monitor_width_,
                                           monitor_height_, pointer_);
        // The click-through window hears no moves: it reads the pointer on every tick.
        out.busy = true;
        return out;
    }
    if (dirty_) {
        out.draw = source();
        dirty_ = false;
    }
    // True while something was drawn, a close is running or the opening has not reached its
    // target.
    out.busy = out.draw.has_value() || close_requested_ || animation_target_ > zoom_;
    if (annotating_ || close_requested_) return out;
    // The canvas already has this view: nothing to send.
    const std::pair<double, PointF> view{std::max(zoom_, animation_target_), pointer_};
    if (prewarmed_ == view) return out;
    out.busy = true;
    // prewarmed_ is left unchanged here and busy stays true, so a later tick sends the view held
    // back by the throttle.
    if (last_prewarm_ && now - *last_prewarm_ < kPrewarmThrottle) return out;
    last_prewarm_ = now;
    prewarmed_ = view;
    out.prewarm_zoom = view.first;
    return out;
}

std::optional<CloseNow> PreviewLogic::on_escape() {
    // Once the canvas is involved there is no closing animation: the caller is told to close now,
    // with the same clear-ink choice that tick would report. Otherwise the close is left to tick.
    if (waiting_for_canvas_ || annotating_) return CloseNow{true};
    close_requested_ = true;
    close_clear_ink_ = true;
    return std::nullopt;
}

std::optional<CloseNow> PreviewLogic::on_right_click() {
    if (realtime_) return std::nullopt;
    if (waiting_for_canvas_ || annotating_) return CloseNow{false};
    // close_clear_ink_ is not touched, so the ink stays unless an earlier Escape already asked to
    // clear it.
    close_requested_ = true;
    return std::nullopt;
}

void PreviewLogic::on_mouse_move(PointF pointer) {
    // The pointer is fixed once the view goes to the canvas; moving it would shift the frozen
    // image away from what the canvas was given.
    if (realtime_ || waiting_for_canvas_ || annotating_) return;
    // Windows repeats a move at the same place (a window shown or raised under the pointer):
    // nothing to redraw for it.
    if (pointer == pointer_) return;
    pointer_ = pointer;
    dirty_ = true;
}

bool PreviewLogic::on_wheel(std::int32_t delta) {
    if (realtime_ || annotating_ || waiting_for_canvas_) return false;
    zoom_ = wheel_zoom(zoom_, delta);
    // Ends an opening still in progress, which would otherwise pull the zoom back up to the stored
    // scale. The step is recomputed so that a smooth close again takes about ten ticks: from 2.4
    // one notch gives 2.5 and a step of 0.15.
    animation_target_ = kMinZoom;
    zoom_step_ = (zoom_ - 1) / 10;
    dirty_ = true;
    return true;
}

bool PreviewLogic::accept_ack(std::uint64_t wparam, std::int64_t lparam,
                              const std::optional<command::ScreenZoomCanvasState>& link) {
    // The message may have waited in the queue, so it must match both this preview's session and
    // the link as it is now, which must still have a view.
    if (!link || !link->view || link->session_id != wparam || wparam != session_id_) return false;
    // Negative values are refused before the cast, which would turn them into huge revisions.
    if (lparam < 0 || link->revision != static_cast<std::uint64_t>(lparam)) return false;
    acknowledged_revision_ = static_cast<std::uint64_t>(lparam);
    return true;
}

// ---- the app's zoom

State& register_state(shell::App& app, std::shared_ptr<Env> env) {
    // The code above uses state.env without a null check, so env must not be null.
    return app.manage<State>(std::move(env));
}

State& state_of(shell::App& app) {
    return app.state<State>();
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
