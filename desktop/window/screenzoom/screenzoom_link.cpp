/*
 * Joins the frozen zoom picture to the canvas page, so that a click turns the preview into a
 * drawing surface with the same view. The view is published in the shared canvas link under a
 * session and a revision, and the canvas is revealed only once the page has acknowledged that
 * revision. Prewarming does the publishing ahead of the click, which can then reveal at once; a
 * readiness timer closes the zoom when no answer comes. While drawing, wheel steps publish new
 * views and the picture is redrawn after each accepted acknowledgement. Slide keys close the zoom,
 * wait for the canvas to be restored and then turn the slide.
 */
#include "desktop/window/screenzoom/screenzoom_link.h"

#include "desktop/powerpoint/turn_queue.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/log.h"
#include "base/shortest.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

std::string flag(bool v) {
    return v ? "true" : "false";
}

std::string id(std::uint64_t v) {
    return std::to_string(v);
}

}  // namespace

std::string log_number(double v) {
    return base::shortest_text(v);
}

command::ScreenZoomView make_view(double z, PointF pointer, const CanvasPlacement& canvas,
                                  std::int32_t monitor_x, std::int32_t monitor_y) {
    command::ScreenZoomView v;
    v.scale = z;
    // The left edge of the visible part, chosen so that the point under the pointer stays put: at
    // zoom 2 with the pointer at 400 it is 200, and (400 - 200) * 2 is 400 again. Zoom 1 gives 0.
    // z must not be 0.
    v.source_x = (z - 1) * pointer.x / z;
    v.source_y = (z - 1) * pointer.y / z;
    // Canvas and monitor origin are both passed on because they can differ: in a slide show the
    // canvas is not moved onto the monitor.
    v.canvas_x = canvas.x;
    v.canvas_y = canvas.y;
    v.monitor_x = monitor_x;
    v.monitor_y = monitor_y;
    v.pixel_ratio = canvas.pixel_ratio;
    return v;
}

// False means the revision stands, so an acknowledgement already received for it still holds.
// Called with canvas_link_mutex held, as it changes the shared record.
bool update_canvas_view(command::ScreenZoomCanvasState& link, const command::ScreenZoomView& view) {
    // The record's == compares each number with ==, so a NaN never counts as unchanged.
    if (link.view && *link.view == view) return false;
    link.view = view;
    // A new number for each changed view lets an acknowledgement of an older one be told apart.
    ++link.revision;
    return true;
}

double annotation_zoom(double zoom, double steps) {
    // Zoom 2 with 3 steps gives 2.3, and 4.9 with 40 steps stops at 5. Rounding keeps the small
    // errors of repeated 0.1 steps from piling up, which the exact comparison in emit_canvas_view
    // relies on.
    return round3(std::clamp(zoom + 0.1 * steps, kMinZoom, kMaxZoom));
}

std::optional<std::int32_t> slide_key_direction(std::uint32_t vk, bool ctrl, bool alt,
                                                bool shift) {
    // With a modifier held the key is no slide key: Ctrl+PageDown gives none.
    if (ctrl || alt || shift) return std::nullopt;
    switch (vk) {
        case 0x21:  // PageUp
        case 0x25:  // Left
        case 0x26:  // Up
            return -1;
        case 0x22:  // PageDown
        case 0x27:  // Right
        case 0x28:  // Down
            return 1;
        default:
            return std::nullopt;
    }
}

AnnotationLink::AnnotationLink(State& state, PreviewLogic& logic, LinkHost& host,
                               std::int32_t monitor_x, std::int32_t monitor_y,
                               std::uint32_t monitor_width, std::uint32_t monitor_height)
    : state_(state),
      logic_(logic),
      host_(host),
      monitor_x_(monitor_x),
      monitor_y_(monitor_y),
      monitor_width_(monitor_width),
      monitor_height_(monitor_height) {}

std::optional<std::uint64_t> AnnotationLink::elapsed_ms() const {
    // None until a click has started the wait, so a reveal that goes to the whiteboard logs
    // "none".
    if (!wait_started_) return std::nullopt;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *wait_started_)
            .count());
}

void AnnotationLink::show_hidden_again() {
    // The flag is 1 for a canvas that was visible when hidden here, 0 for one already hidden, 2
    // once settled. Setting 2 in either case means a later call, such as the one in release, does
    // not show the window a second time.
    if (hidden_.flag == 1) host_.show_quietly(hidden_.window);
    hidden_.flag = 2;
}

// Gives the revision the page has to acknowledge, or none when the canvas could not be prepared.
// The window part runs until it succeeds once; after that only the view is updated.
std::optional<std::uint64_t> AnnotationLink::prepare_canvas_view(double z) {
    const std::uint64_t session = logic_.session_id();
    if (state_.closing.load()) return std::nullopt;
    if (!host_.canvas_exists()) {
        base::log::warn(kTarget, "[screenzoom] annotation failed: canvas window missing, session=" +
                                     id(session));
        return std::nullopt;
    }
    if (!placement_) {
        const auto handle = host_.canvas_handle();
        if (!handle) {
            base::log::warn(kTarget,
                            "[screenzoom] annotation failed: canvas HWND unavailable, session=" +
                                id(session));
            return std::nullopt;
        }
        // Read before hiding, as both the failure path and the later reveal need to know whether
        // the user had the canvas on screen. It is hidden first so that the move below is not
        // seen.
        const bool was_visible = host_.window_visible(*handle);
        host_.hide_quietly(*handle);
        // A connected slide show holds the canvas where it is.
        if (!host_.slide_show()) {
            if (host_.canvas_fullscreen()) host_.leave_canvas_fullscreen();
            host_.place_canvas(monitor_x_, monitor_y_, monitor_width_, monitor_height_);
        }
        // The place is read back instead of taken from the monitor, since a canvas held by a slide
        // show has not moved.
        const auto position = host_.canvas_position();
        if (!position)
            base::log::warn(kTarget,
                            "[screenzoom] annotation failed: canvas position unavailable, session=" +
                                id(session));
        std::optional<double> ratio;
        if (position) {
            if (auto read = host_.canvas_scale_factor())
                ratio = *read;
            else
                base::log::warn(kTarget,
                                "[screenzoom] annotation failed: canvas DPI unavailable, session=" +
                                    id(session));
        }
        if (!position || !ratio) {
            // placement_ is still empty here, so the next prewarm or click tries everything again.
            if (was_visible) host_.show_quietly(*handle);
            return std::nullopt;
        }
        // Settles an earlier hidden window before its record is overwritten; otherwise that window
        // would stay hidden.
        show_hidden_again();
        hidden_ = HiddenCanvas{*handle, was_visible ? 1 : 0};
        placement_ = CanvasPlacement{position->first, position->second, *ratio};
    }
    const auto view = make_view(z, logic_.pointer(), *placement_, monitor_x_, monitor_y_);

    command::ScreenZoomCanvasState copy;
    {
        std::lock_guard lock(state_.canvas_link_mutex);
        // Asked again under the lock, because a close may have begun during the window calls above
        // and must not find a new link made behind it.
        if (state_.closing.load()) return std::nullopt;
        auto& link = state_.canvas_link;
        // A link of another session is replaced, and revisions start again at 1.
        if (!link || link->session_id != session) {
            link = command::ScreenZoomCanvasState{session, 1, view, false};
        } else if (!update_canvas_view(*link, view)) {
            // Same view, nothing sent: a click where the pointer already rested gets the prewarmed
            // revision back, and its acknowledgement may already be in.
            return link->revision;
        }
        // Copied so that the emission runs without the lock.
        copy = *link;
    }
    if (copy.revision == 1)
        base::log::info(kTarget, "[screenzoom] preparing canvas: session=" + id(session) +
                                     ", scale=" + log_number(z) + ", canvas_position=(" +
                                     std::to_string(placement_->x) + ", " +
                                     std::to_string(placement_->y) +
                                     "), pixel_ratio=" + log_number(placement_->pixel_ratio));
    // A failed emission is only logged and the revision still returned. After a click, the
    // readiness timer ends a wait that gets no answer.
    if (auto emitted = state_.env->emit_to_canvas(kCanvasChangedEvent, canvas_state_json(copy));
        !emitted)
        base::log::warn(kTarget, "[screenzoom] canvas event failed: session=" + id(session) +
                                     ", error=" + emitted.error());
    return copy.revision;
}

void AnnotationLink::prewarm(double z) {
    // Preparing hides a visible canvas, so it is not done ahead of time in these cases. In a slide
    // show the click itself then prepares the canvas and waits for the page.
    if (host_.slide_show() || host_.whiteboard_exists() || host_.trial_tool_is(kZoomTrialTool))
        return;
    (void)prepare_canvas_view(z);
}

void AnnotationLink::begin_annotation(Clock::time_point now) {
    const std::uint64_t session = logic_.session_id();
    // The start time is not cleared by the reveal, so this turns away clicks during the wait and
    // after it.
    if (wait_started_) {
        base::log::info(kTarget, "[screenzoom] annotation click ignored: session=" + id(session) +
                                     ", annotating=" + flag(logic_.annotating()) +
                                     ", elapsed_ms=" + id(elapsed_ms().value_or(0)));
        return;
    }
    if (host_.whiteboard_exists()) {
        base::log::info(kTarget,
                        "[screenzoom] annotation routed to whiteboard: session=" + id(session));
        // wait_started_ stays empty on this path; reveal_canvas takes that as the sign to lower
        // the preview and leave the canvas window alone.
        host_.stop_tick();
        reveal_canvas();
        return;
    }
    const auto revision = prepare_canvas_view(logic_.zoom());
    // Nothing has been changed in the wait state yet, so the zoom goes on and a later click can
    // try again.
    if (!revision) return;
    // Set before any reveal, which shows, raises and focuses the canvas only when a wait was
    // started.
    wait_started_ = now;
    logic_.set_waiting_for_canvas(true);
    host_.stop_tick();
    const bool prewarmed = logic_.acknowledged_revision() == revision;
    base::log::info(kTarget, "[screenzoom] annotation requested: session=" + id(session) +
                                 ", revision=" + id(*revision) + ", prewarmed=" + flag(prewarmed));
    // The picture must show the very view the canvas got.
    if (logic_.dirty() && host_.draw_frame(logic_.source())) logic_.mark_drawn();
    if (prewarmed) return reveal_canvas();
    // The timer is the only limit on the wait set up here. If it cannot be started the zoom is
    // closed at once, with the ink kept.
    if (!host_.start_readiness_timer()) {
        base::log::warn(kTarget,
                        "[screenzoom] could not set canvas readiness timeout: session=" +
                            id(session));
        close_screen_zoom(state_, false);
    }
}

void AnnotationLink::reveal_canvas() {
    const std::uint64_t session = logic_.session_id();
    // Read once, so both log lines of the reveal carry the same time.
    const auto elapsed = elapsed_ms();
    const std::string elapsed_text = elapsed ? id(*elapsed) : std::string("none");
    base::log::info(kTarget, "[screenzoom] revealing canvas: session=" + id(session) +
                                 ", elapsed_ms=" + elapsed_text);
    // From here an acknowledgement redraws the picture instead of revealing again, and a late
    // readiness time-out does nothing.
    logic_.set_annotating(true);
    logic_.set_waiting_for_canvas(false);
    show_hidden_again();
    if (!wait_started_) host_.preview_topmost_off();
    // The tutorial's zoom try-out keeps its own tool.
    if (!host_.trial_tool_is(kZoomTrialTool)) {
        if (host_.read_auto_expand()) host_.expand_toolbar();
        host_.switch_tool(kPenTool);
    }
    // Show, raise and focus go in this order, and each failure is logged without stopping the next
    // step.
    if (wait_started_ && host_.canvas_exists()) {
        if (auto shown = host_.show_canvas(); !shown)
            base::log::warn(kTarget, "[screenzoom] canvas show failed: session=" + id(session) +
                                         ", error=" + shown.error());
        if (const auto handle = host_.canvas_handle()) {
            if (auto raised = host_.raise_canvas(*handle); !raised)
                base::log::warn(kTarget, "[screenzoom] canvas topmost failed: session=" +
                                             id(session) + ", error=" + raised.error());
        } else {
            base::log::warn(kTarget, "[screenzoom] canvas topmost failed: session=" + id(session) +
                                         ", error=canvas HWND unavailable");
        }
        if (auto focused = host_.focus_canvas(); !focused)
            base::log::warn(kTarget, "[screenzoom] canvas focus failed: session=" + id(session) +
                                         ", error=" + focused.error());
    }
    base::log::info(kTarget, "[screenzoom] canvas revealed: session=" + id(session) +
                                 ", elapsed_ms=" + elapsed_text);
}

void AnnotationLink::emit_canvas_view(double steps) {
    const double next = annotation_zoom(logic_.zoom(), steps);
    // At a limit nothing is sent: zoom 5 with 3 more steps is still 5, so no revision is used up.
    if (next == logic_.zoom()) return;
    const std::uint64_t session = logic_.session_id();
    command::ScreenZoomCanvasState copy;
    {
        std::lock_guard lock(state_.canvas_link_mutex);
        auto& link = state_.canvas_link;
        // When the link is gone or belongs to another session, the preview's zoom stays as it was
        // too, so picture and canvas do not drift apart.
        if (!link || !link->view || link->session_id != session) return;
        auto& v = *link->view;
        // Only scale and source change; the canvas keeps its place. From 2 to 2.5 with the pointer
        // at x = 400, the source moves from 200 to 1.5 * 400 / 2.5 = 240.
        v.scale = next;
        v.source_x = (next - 1) * logic_.pointer().x / next;
        v.source_y = (next - 1) * logic_.pointer().y / next;
        ++link->revision;
        copy = *link;
    }
    // The picture follows once the canvas has applied the same view (on its acknowledgement).
    logic_.set_annotation_zoom(next);
    (void)state_.env->emit_to_canvas(kCanvasChangedEvent, canvas_state_json(copy));
}

void AnnotationLink::on_canvas_ack(std::uint64_t wparam, std::int64_t lparam) {
    std::optional<command::ScreenZoomCanvasState> link;
    {
        // Copied under the lock and judged after it, because drawing and revealing call into
        // windows.
        std::lock_guard lock(state_.canvas_link_mutex);
        link = state_.canvas_link;
    }
    // During quick wheel turns answers to older revisions fail here, and the picture waits for the
    // newest view.
    if (!logic_.accept_ack(wparam, lparam, link)) return;
    if (logic_.annotating()) {
        // Logged so that the order "acknowledged, then redrawn" can be seen from outside.
        if (logic_.dirty() && host_.draw_frame(logic_.source())) {
            logic_.mark_drawn();
            base::log::info(kTarget, "[screenzoom] annotation frame redrawn: session=" +
                                         id(logic_.session_id()) + ", revision=" +
                                         id(static_cast<std::uint64_t>(lparam)) +
                                         ", zoom=" + log_number(logic_.zoom()));
        }
    } else if (wait_started_) {
        // Reached only after a click. An answer to a prewarmed view ends without action here, and
        // begin_annotation compares it later through acknowledged_revision.
        host_.stop_readiness_timer();
        reveal_canvas();
    }
}

void AnnotationLink::on_canvas_wheel(std::uint64_t wparam, std::int64_t lparam) {
    // wparam carries the session and lparam the signed steps. Steps for another session, or before
    // the reveal, are dropped.
    if (logic_.annotating() && wparam == logic_.session_id())
        emit_canvas_view(static_cast<double>(lparam));
}

void AnnotationLink::on_readiness_timeout() {
    host_.stop_readiness_timer();
    // The time-out can still arrive after the canvas was revealed; the zoom then stays open.
    if (logic_.annotating()) return;
    base::log::warn(kTarget, "[screenzoom] canvas readiness timed out: session=" +
                                 id(logic_.session_id()));
    close_screen_zoom(state_, false);
}

void AnnotationLink::release() {
    // Gives back a canvas that prewarming hid when no click ever revealed it.
    show_hidden_again();
}

// ---- slide keys during a zoom

base::Status navigate_slides_by_keyboard(State& state, SlideBridge& bridge,
                                         std::int32_t direction, const std::string& session_id) {
    // Wrapped in a lambda so that every early return passes the one error log below.
    const auto run = [&]() -> base::Status {
        if (direction != -1 && direction != 1) return base::fail(kInvalidDirection);
        // Held over the check, the close and the turn, so no other holder of this lock can turn a
        // slide in between. The close may wait for the page, so this must not run on the main
        // thread.
        std::lock_guard navigation(bridge.navigation_lock());
        const auto snapshot = bridge.status_snapshot();
        // The key counts only for the show it was pressed in; otherwise the zoom stays open.
        if (!snapshot.connected || snapshot.session_id != session_id)
            return base::fail(kPageChanged);
        try {
            // The canvas must be back to its normal view before the slide changes under it. The
            // ink is kept, and a failed or timed-out restore means no turn.
            if (auto closed = close_and_restore(state, false); !closed) return closed;
        } catch (const std::exception& e) {
            return base::fail(e.what());
        }
        // The zoom is closed but no slide is turned, and this counts as success.
        if (bridge.leaving()) return {};
        if (auto moved = bridge.navigate(session_id, direction); !moved)
            return base::fail(moved.error());
        return {};
    };
    auto outcome = run();
    if (!outcome)
        base::log::error(kTarget, "screenzoom keyboard navigation failed: " + outcome.error());
    return outcome;
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
