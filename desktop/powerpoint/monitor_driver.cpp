/*
 * Follows one slide show and keeps the canvas, the controls windows and the published state in
 * step with it. A show is bound either by a connect request or by the probe, and both read it and
 * open the controls before session_ is set; from then on each poll reads it, decides what is
 * visible and publishes the result. Page changes are numbered by page_epoch, and drawings or
 * acknowledgements count only when session, slide and epoch all match. Leaving a show by request
 * marks its window as dismissed, which keeps the probe from entering it again. Busy errors change
 * none of this: the work is tried again later.
 */
#include "desktop/powerpoint/monitor_driver.h"

#include "base/log.h"
#include "desktop/powerpoint/annotation.h"
#include "desktop/powerpoint/com_error.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/request.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Together with the controls windows, these may hold the foreground without making poll hide the
// canvas.
constexpr std::string_view kOwnWindows[] = {"canvas", "toolbar"};

std::string flag(bool value) { return value ? "true" : "false"; }

std::string millis(Instant::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Returns a copy so that no caller holds the cell's mutex while it calls the platform or emits.
PowerPointState snapshot(StateCell& cell) {
    std::lock_guard lock(cell.mutex);
    return cell.value;
}

void empty(BindingSlot& slot) {
    std::lock_guard lock(slot.mutex);
    slot.value.reset();
}

std::optional<std::string> window_text(std::optional<WindowId> window) {
    if (!window) return std::nullopt;
    return std::to_string(*window);
}

}  // namespace

// Limits captures to one per kTurnCaptureGap for the same key. A pass at time t blocks that key
// until t plus the gap, and a call at exactly that moment passes; another key passes at once.
// Refused calls leave the record alone, so they do not lengthen the wait. The caller holds the
// mutex of the record.
bool turn_capture_gate(TurnSample& record, std::string_view key, bool open, Instant now) {
    if (!open) return false;
    if (record && record->first == key && now - record->second < kTurnCaptureGap) return false;
    record = std::make_pair(std::string(key), now);
    return true;
}

std::string optional_text(const std::optional<std::string>& value) {
    return value ? "Some(" + *value + ")" : "None";
}

ShowDriver::ShowDriver(shell::App& app, std::unique_ptr<ShowOps> ops,
                       std::unique_ptr<MonitorPlatform> platform)
    : bridge_(app.state<Bridge>()),
      app_(app),
      ops_(std::move(ops)),
      platform_(std::move(platform)) {}

bool ShowDriver::foreground_is_own_window(WindowId foreground) {
    const auto matches = [&](std::string_view label) {
        const auto handle = platform_->window_handle(label);
        return handle && *handle == foreground;
    };
    for (auto label : kOwnWindows)
        if (matches(label)) return true;
    for (const auto& row : kControlsWindows)
        if (matches(row.label)) return true;
    return false;
}

// Must run before the session is reset and before any window is hidden, as it reads both the bound
// window and the current foreground. Focus is to be given back only if this process holds it now
// and the show is visible; when the show itself or another program is in front, wanted stays
// false.
ShowDriver::FocusReturn ShowDriver::focus_inputs() {
    FocusReturn focus;
    if (!session_) return focus;
    focus.show = session_->window;
    const WindowId foreground = platform_->foreground_window();
    const bool own_process =
        platform_->window_process(foreground) == platform_->current_process();
    const bool show_visible = platform_->is_window_visible(focus.show);
    focus.wanted = foreground != focus.show && own_process && show_visible;
    return focus;
}

bool ShowDriver::canvas_visible() {
    const auto handle = platform_->window_handle("canvas");
    return handle && platform_->is_window_visible(*handle);
}

base::Status ShowDriver::handle(MonitorState& state, const BridgeRequest& request) {
    return std::visit(
        [&](const auto& r) -> base::Status {
            using T = std::decay_t<decltype(r)>;
            // The last branch takes whatever type is left, which is EndShow, so a request type
            // added to the variant needs a branch of its own before it.
            if constexpr (std::is_same_v<T, requests::Sync>) return {};
            else if constexpr (std::is_same_v<T, requests::Connect>) return connect(state, r);
            else if constexpr (std::is_same_v<T, requests::Navigate>) return navigate(state, r);
            else if constexpr (std::is_same_v<T, requests::Capture>) return capture(r);
            else if constexpr (std::is_same_v<T, requests::Disconnect>) return disconnect(state);
            else if constexpr (std::is_same_v<T, requests::Pause>) return pause(state, r);
            else if constexpr (std::is_same_v<T, requests::GotoSlide>)
                return goto_slide(state, r);
            else return end_show(state, r);
        },
        request);
}

base::Status ShowDriver::connect(MonitorState& state, const requests::Connect& request) {
    // A request by the user is always allowed. An automatic one needs detection to be on and a
    // window other than the dismissed one: with window 7 dismissed, 7 is refused and 9 goes
    // through. The answer is used only after the check of the bound show, which can succeed
    // without it.
    const bool allowed =
        !request.auto_entry ||
        (bridge_.detection_enabled.load() &&
         !(state.dismissed && state.dismissed_window == request.window_id));
    // A bound show that still reads is kept, whoever asks; one too busy to answer is kept too.
    if (session_) {
        // Any error other than busy falls through to a new attach. The old session stays bound
        // until the new one replaces it at the end, so a failed attempt does not unbind it.
        auto current = ops_->read(*session_);
        if (current) return {};
        if (is_busy_error(current.error())) return busy(current.error());
    }

    const auto failed = [&](std::string error) -> base::Status {
        // A busy program is asked again later: its show is not dismissed.
        if (is_busy_error(error)) return busy(error);
        // Dismissing the window stops the probe from trying the same failing show every second.
        // Controls that are still closing are a passing state and do not count, and a failed
        // request by the user leaves the dismissal as it was.
        if (request.auto_entry && error != kControlsClosing) {
            state.dismissed = true;
            state.dismissed_window = request.window_id;
        }
        base::log::error(kTarget, "powerpoint.connect failed: " + error);
        return base::fail(std::move(error));
    };
    if (!allowed) return failed(kAutoEntrySkipped);
    auto attached =
        ops_->attach(!request.auto_entry, bridge_.support_wps.load(), request.auto_entry);
    if (!attached) return failed(std::move(attached.error()));
    std::unique_ptr<BoundShow> fresh = std::move(*attached);
    // The attach may have found another show than the one detected. An automatic entry is meant
    // for that window alone, while the user gets whichever show was found.
    if (request.auto_entry && fresh->window != request.window_id) return failed(kAutoEntrySkipped);
    // Read before the controls are opened, so a show that cannot be read opens no windows.
    if (auto read = ops_->read(*fresh); !read) return failed(std::move(read.error()));
    if (auto opened = platform_->open_controls(state.controls_idle); !opened)
        return failed(std::move(opened.error()));

    // Reached only after the last step that can return an error, so a failed connect does not
    // cancel the timer here.
    platform_->cancel_controls_idle_timer(state.controls_idle);
    const bool pen = begin_annotation(bridge_, *platform_, !request.auto_entry);
    // Only noted here; poll sends the announcement once the state of the new session has been
    // published.
    state.pending_announcement = pen ? Announcement::AnnotateTrue : Announcement::AnnotateFalse;
    session_ = std::move(fresh);
    state.last_slide = 0;  // the first poll counts a page change
    return {};
}

base::Status ShowDriver::navigate(MonitorState& state, const requests::Navigate& request) {
    return turn(state, request.session_id,
                [&] { return ops_->navigate(*session_, request.direction, request.session_id); });
}

base::Status ShowDriver::goto_slide(MonitorState& state, const requests::GotoSlide& request) {
    return turn(state, request.session_id, [&] {
        return ops_->goto_slide(*session_, request.slide_index, request.session_id);
    });
}

// The common path of both ways to change slide. It works on the page being left, so everything up
// to the call of go has to happen before the show moves.
base::Status ShowDriver::turn(MonitorState& state, const std::string& session_id,
                              const std::function<base::Status()>& go) {
    if (!session_) return base::fail(kNotConnected);
    // The request was made for an earlier session, so it must not move the present show.
    if (session_id != session_->facts.session_id) return base::fail(kPageChanged);
    // The last published state, not a fresh read: hints and acknowledgements refer to what was
    // published.
    const PowerPointState leaving = snapshot(*state.handles.state);

    std::optional<std::string> document;
    {
        // The hint names the document drawn on this page. The epoch tells two visits to one slide
        // apart: a hint from slide 3 at epoch 5 does not match slide 3 at epoch 7. Without a match
        // there is no document and no capture.
        std::lock_guard lock(bridge_.capture_hint.mutex);
        const auto& hint = bridge_.capture_hint.value;
        if (hint && leaving.connected && hint->session_id == leaving.session_id &&
            hint->slide_id == leaving.slide_id && hint->page_epoch == leaving.page_epoch)
            document = hint->document_id;
    }
    bool on_page = false;
    {
        std::lock_guard lock(state.handles.page_ready->mutex);
        const auto& ready = state.handles.page_ready->value;
        on_page = ready && ready->session_id == session_id && ready->slide_id == leaving.slide_id &&
                  ready->page_epoch == leaving.page_epoch;
    }
    // These conditions come before the gate, so a turn that could not capture anyway does not use
    // up the gap.
    if (document && bridge_.auto_screenshot.load() && bridge_.annotation_active.load()) {
        bool through = false;
        {
            // Held for the gate alone; the capture itself runs without the lock.
            std::lock_guard lock(bridge_.turn_sample.mutex);
            through =
                turn_capture_gate(bridge_.turn_sample.value, session_id, on_page, platform_->now());
        }
        if (through) {
            const Instant start = platform_->now();
            // A failed capture is logged and the slide still turns. The time is logged in both
            // cases.
            if (auto captured = platform_->turn_capture(*session_, session_id, leaving.slide_id,
                                                        leaving.page_epoch, *document);
                !captured) {
                base::log::debug(kTarget, "powerpoint.screenshot turn skipped: " + captured.error());
            }
            base::log::info(kTarget,
                            "powerpoint.turn_capture sample_ms=" + millis(platform_->now() - start));
        }
    }
    auto turned = go();
    // The caller gets the fixed busy answer in place of the program's own error text.
    if (!turned && is_busy_error(turned.error())) return busy(turned.error());
    return turned;
}

base::Status ShowDriver::busy(const std::string& error) {
    note_busy(error);
    return base::fail(kBusy);
}

void ShowDriver::note_busy(const std::string& error) {
    // One log line per busy spell, since a poll on each turn would otherwise repeat it. The next
    // successful read in poll arms it again.
    if (busy_logged_) return;
    busy_logged_ = true;
    base::log::info(kTarget, "powerpoint.monitor presentation program busy: " + log_safe(error));
}

base::Status ShowDriver::capture(const requests::Capture& request) {
    if (!session_) return base::fail(kNotConnected);
    // The page and document come from the request as they are, and the time gate used when turning
    // does not apply.
    return platform_->turn_capture(*session_, request.session_id, request.slide_id,
                                   request.page_epoch, request.document_id);
}

// The common end of a session. The callers reset session_ first. An announcement still waiting is
// dropped, so a show left before its first complete poll is not announced during the next one.
void ShowDriver::leave(MonitorState& state) {
    exit_annotation(app_, bridge_, *state.handles.state, state.controls_idle, *platform_);
    state.pending_announcement = Announcement::None;
}

base::Status ShowDriver::disconnect(MonitorState& state) {
    FocusReturn focus;
    // Without a session there is nothing to dismiss, but annotation is still left. The
    // disconnected state is published by Monitor::turn, which finds no session bound after this.
    if (session_) {
        focus = focus_inputs();
        state.dismissed = true;
        state.dismissed_window = session_->window;
        session_.reset();
    }
    leave(state);
    // Checked again because the show window may have closed or been hidden while annotation was
    // being left.
    if (focus.wanted && platform_->is_window(focus.show) &&
        platform_->is_window_visible(focus.show)) {
        const bool accepted = platform_->set_foreground(focus.show);
        base::log::info(kTarget,
                        "powerpoint.annotation returned_show_focus accepted=" + flag(accepted));
    }
    return {};
}

base::Status ShowDriver::pause(MonitorState& state, const requests::Pause& request) {
    if (!session_) return base::fail(kNotConnected);
    if (request.session_id != session_->facts.session_id) return base::fail(kPageChanged);
    // Taken before the canvas is hidden, as hiding it can move the foreground.
    const FocusReturn focus = focus_inputs();
    // The session stays bound and poll goes on following the show. With this flag off, poll asks
    // for neither a visible canvas nor drawing hotkeys.
    bridge_.annotation_active.exchange(false);
    platform_->prepare_canvas_input(true);
    platform_->set_canvas_hotkeys(false);
    platform_->hide_canvas();
    platform_->switch_tool("powerpoint_pause");
    if (focus.wanted) (void)platform_->set_foreground(focus.show);
    base::log::info(kTarget, "powerpoint.canvas paused session_kept=true");
    // Keeps the record equal to what was just set on the platform; otherwise the next poll would
    // switch the hotkeys off a second time.
    state.drawing_hotkeys_on = false;
    return {};
}

base::Status ShowDriver::end_show(MonitorState& state, const requests::EndShow& request) {
    if (!session_) return base::fail(kNotConnected);
    // On any error the session stays bound and nothing is dismissed, so the request can be
    // repeated.
    if (auto ended = ops_->end_show(*session_, request.session_id); !ended) {
        if (is_busy_error(ended.error())) return busy(ended.error());
        return ended;
    }
    // The window may still be found by a probe shortly after the end; the mark keeps it from being
    // entered again.
    state.dismissed = true;
    state.dismissed_window = session_->window;
    session_.reset();
    leave(state);
    return {};
}

// A read has four outcomes: the show ended, the program is busy, the read failed, or there is a
// new state. Only the first drops the session, and only the last can advance the page epoch.
void ShowDriver::poll(MonitorState& state) {
    if (!session_) return;
    StateCell& cell = *state.handles.state;
    const Instant start = platform_->now();
    auto read = ops_->read(*session_);
    if (!read && read.error() == kShowEndedError) {
        // Not dismissed: a new show is entered automatically.
        session_.reset();
        leave(state);
        state.placement_cache.clear();
        state.drawing_hotkeys_on = false;
        return;
    }
    if (!read && is_busy_error(read.error())) {
        // Too busy to answer (a dialog of its own, say): nothing is known to have changed, so
        // the state, the canvas and the controls stay as they are until a read answers.
        note_busy(read.error());
        return;
    }
    if (read) busy_logged_ = false;
    // The last known state is published again with the error and as not visible. The session is
    // kept, so the next poll tries once more, and last_slide is untouched: if the same slide reads
    // again, no page change is counted.
    if (!read) {
        platform_->hide_canvas();
        if (state.drawing_hotkeys_on) platform_->set_canvas_hotkeys(false);
        PowerPointState failed = snapshot(cell);
        failed.error = read.error();
        failed.visible = false;
        emit_state(app_, cell, std::move(failed));
        state.drawing_hotkeys_on = false;
        return;
    }

    PowerPointState next = std::move(read->state);
    const ContentRect content = read->content;
    next.annotate_on_entry = bridge_.annotating.load();
    const std::string read_ms = millis(platform_->now() - start);

    // Taken before anything is emitted below, since it serves as the earlier side of the
    // comparisons.
    const PowerPointState previous = snapshot(cell);
    if (next.end_screen != previous.end_screen)
        base::log::info(kTarget, "powerpoint.end_screen active=" + flag(next.end_screen));

    // Going from slide id 256 to 257 at epoch 4 makes the epoch 5. Both bindings are emptied
    // because they belong to epoch 4, and the new page counts as ready only after a binding with
    // epoch 5 has been stored.
    const bool page_changed = next.slide_id != state.last_slide;
    if (page_changed) {
        ++state.page_epoch;
        state.last_page_change = platform_->now();
        empty(*state.handles.canvas_binding);
        empty(*state.handles.page_ready);
    }
    next.page_epoch = state.page_epoch;

    bool on_page = false;
    {
        std::lock_guard lock(state.handles.page_ready->mutex);
        // An empty slot never equals a binding, so no acknowledgement means not on the page.
        on_page = state.handles.page_ready->value ==
                  std::optional(PageBinding{next.session_id, next.slide_id, next.page_epoch});
    }
    const auto& p = previous;
    const auto& n = next;
    // True when the canvas is already showing and nothing but the page may have changed: same
    // show, same document, same sizes, no end screen and no error on either side. Slide and epoch
    // are left out on purpose, as this is what keeps the canvas up across a page change.
    const bool unchanged_view =
        canvas_visible() && p.connected && p.visible && n.connected && n.visible &&
        !p.end_screen && !n.end_screen && !p.error && !n.error && p.application == n.application &&
        p.session_id == n.session_id && p.document_key == n.document_key &&
        p.slide_width == n.slide_width && p.slide_height == n.slide_height &&
        p.canvas_viewport == n.canvas_viewport;

    bool raw_visible = next.visible;
    // On first entry the previous state is not connected, so the canvas waits for the page to be
    // acknowledged. On a later page change with the same view it stays visible although the
    // acknowledgement is still due. The end screen needs no acknowledgement.
    next.visible = raw_visible && (on_page || next.end_screen || unchanged_view);
    const WindowId foreground = platform_->foreground_window();
    // Another window of this process in front hides the canvas and the controls alike. The canvas,
    // the toolbar and the controls themselves do not count, and a foreground window of another
    // program changes nothing here.
    if (platform_->window_process(foreground) == platform_->current_process() &&
        !foreground_is_own_window(foreground)) {
        next.visible = false;
        raw_visible = false;
    }

    if (page_changed) {
        const bool retained = unchanged_view && next.visible;
        // A canvas that stays up learns its new page before the slower window work below. The same
        // state is emitted again at the end; otherwise it goes out only then.
        if (retained) emit_state(app_, cell, next);
        base::log::info(kTarget, "powerpoint.page_binding slide=" +
                                     std::to_string(next.slide_index) +
                                     " epoch=" + std::to_string(state.page_epoch) +
                                     " retained_canvas=" + flag(retained));
    }

    const bool active = bridge_.annotation_active.load();
    const Instant sync_start = platform_->now();
    // Called on each successful poll, so the canvas follows a show window that moves. On the end
    // screen or while paused it is told not to show, even though the state says visible.
    platform_->enter_canvas_fullscreen(session_->window, content,
                                       next.visible && !next.end_screen && active);
    const std::string sync_ms = millis(platform_->now() - sync_start);

    // Logged once per epoch, on the first poll where the page is both acknowledged and visible.
    if (next.visible && on_page && !next.end_screen && active &&
        state.page_epoch != state.last_logged_visible_epoch) {
        std::optional<std::string> after_ack;
        {
            std::lock_guard lock(bridge_.canvas_ready_at.mutex);
            const auto& ready = bridge_.canvas_ready_at.value;
            // An acknowledgement of another page would give a false delay, so the log then says
            // None.
            if (ready && ready->page.session_id == next.session_id &&
                ready->page.slide_id == next.slide_id && ready->page.page_epoch == state.page_epoch)
                after_ack = millis(platform_->now() - ready->at);
        }
        base::log::info(kTarget, "powerpoint.page_visible slide=" +
                                     std::to_string(next.slide_index) +
                                     " epoch=" + std::to_string(state.page_epoch) +
                                     " after_detect_ms=" +
                                     millis(platform_->now() - state.last_page_change) +
                                     " after_ack_ms=" + optional_text(after_ack) +
                                     " read_ms=" + read_ms + " sync_ms=" + sync_ms);
        state.last_logged_visible_epoch = state.page_epoch;
    }

    const bool wanted_hotkeys = next.visible && !next.end_screen && active;
    // Switched only on a change. This relies on drawing_hotkeys_on matching the platform, which is
    // why other paths that end drawing set it too.
    if (wanted_hotkeys != state.drawing_hotkeys_on) {
        platform_->set_canvas_hotkeys(wanted_hotkeys);
        state.drawing_hotkeys_on = wanted_hotkeys;
    }

    std::map<std::string, ControlsLayout> layouts;
    {
        // Copied so that the lock is not held while the windows are placed.
        std::lock_guard lock(state.handles.controls_layouts->mutex);
        layouts = state.handles.controls_layouts->value;
    }
    for (const auto& row : kControlsWindows) {
        const std::string anchor(row.anchor);
        // The controls follow raw_visible, not next.visible: they appear with the show and do not
        // wait for the page to be acknowledged.
        if (raw_visible) {
            std::optional<ControlsLayout> layout;
            if (auto it = layouts.find(anchor); it != layouts.end()) layout = it->second;
            // The slot is created on first use and kept between polls, so the layout step finds
            // what it stored last time. An anchor with no stored layout is passed on as an empty
            // optional.
            auto& slot = state.placement_cache[anchor];
            if (!slot) slot = std::make_shared<PlacementSlot>();
            platform_->apply_controls_layout(row.label, session_->window, content, layout, slot);
        } else if (platform_->window_exists(row.label)) {
            platform_->hide(row.label);
        }
    }

    // Saved now because next is moved away by the emit.
    const std::int32_t slide = next.slide_id;
    emit_state(app_, cell, std::move(next));

    // Sent after the emit, so the session id it carries has already been published. The result is
    // ignored and the flag cleared, which means one attempt per entry.
    if (state.pending_announcement != Announcement::None) {
        const PowerPointState now = snapshot(cell);
        const bool annotate = state.pending_announcement == Announcement::AnnotateTrue;
        (void)platform_->emit_to("toolbar", kModeEnteredEvent,
                                 mode_entered_json(now.session_id, annotate));
        state.pending_announcement = Announcement::None;
    }
    // Set last: if a step above throws, the next poll sees the same slide as changed and goes
    // through the page change again.
    state.last_slide = slide;
}

// Called by the monitor while no show is bound. It looks for a show, decides whether an earlier
// dismissal still holds, and enters the show if nothing speaks against it.
void ShowDriver::probe(MonitorState& state) {
    if (!bridge_.detection_enabled.load()) {
        ops_->release_cached_app();
        state.last_detection_error.reset();
        return;
    }
    std::optional<PresentationApp> kind;
    std::optional<WindowId> found;
    bool dismissed_in_effect = false;
    const WindowId dismissed_window = state.dismissed_window;
    if (auto selected = ops_->select_slide_show(bridge_.support_wps.load())) {
        kind = selected->kind;
        found = selected->window;
        state.last_detection_error.reset();
        // With a show found, the dismissal stays as it is. With none, it lasts only while the
        // dismissed window still exists and is visible. If window 7 was dismissed and is then
        // closed, the next probe lifts the dismissal, and a later show is entered even if it gets
        // handle 7 again.
        dismissed_in_effect = found ? state.dismissed
                                    : state.dismissed && platform_->is_window(dismissed_window) &&
                                          platform_->is_window_visible(dismissed_window);
    } else {
        // Dropped so that the next probe does not build on an application that just failed to
        // answer.
        ops_->release_cached_app();
        // The same error is logged once, not every second; a successful selection resets it.
        if (state.last_detection_error != selected.error()) {
            base::log::debug(kTarget, "powerpoint.monitor waiting for COM: " + selected.error());
            state.last_detection_error = selected.error();
        }
        found = ops_->find_show_window_any();
        // Visibility is not asked here: without the application, a hidden show window still counts.
        dismissed_in_effect =
            found ? state.dismissed : state.dismissed && platform_->is_window(dismissed_window);
    }
    const bool whiteboard = platform_->window_exists(kWhiteboardLabel);
    const std::optional<WindowId> dismissed_shown =
        dismissed_in_effect ? std::optional(dismissed_window) : std::nullopt;
    // Logs the detection result only when one of its parts differs from the last logged one, or
    // when nothing has been logged yet.
    if (!memory_.logged || memory_.kind != kind || memory_.show != found ||
        memory_.whiteboard != whiteboard || memory_.dismissed != dismissed_shown) {
        base::log::info(
            kTarget,
            "powerpoint.monitor detection application=" +
                optional_text(kind ? std::optional(std::string(app_log_name(*kind))) : std::nullopt) +
                " show=" + optional_text(window_text(found)) + " whiteboard=" + flag(whiteboard) +
                " dismissed=" + optional_text(window_text(dismissed_shown)));
        memory_ = {true, kind, found, whiteboard, dismissed_shown};
    }

    // Writes the decision back to the state. Paths that give up without a lasting failure end
    // here, so the next probe may try again.
    const auto settle = [&] { state.dismissed = dismissed_in_effect; };
    if (!found || whiteboard || bridge_.leaving.load() || !bridge_.detection_enabled.load())
        return settle();
    // A dismissal covers one window only: with 7 dismissed and 9 found, the entry goes on.
    if (dismissed_in_effect && dismissed_window == *found) {
        state.dismissed = true;  // the user left this show: not pulled back into it
        return;
    }
    const auto failed = [&](const std::string& error) {
        // These reasons pass by themselves, so the show is not dismissed and a later probe can
        // enter it. Any error that is neither one of these nor busy dismisses the window, which
        // stops the same failure from coming back each second.
        if (error == kControlsClosing || error == kAutoEntrySkipped) return settle();
        if (is_busy_error(error)) {
            note_busy(error);  // entered on a later probe, once it answers
            return settle();
        }
        base::log::error(kTarget, "powerpoint.monitor could not enter slideshow: " + error);
        state.dismissed = true;
        state.dismissed_window = *found;
    };
    auto attached = ops_->attach(false, bridge_.support_wps.load(), true);
    if (!attached) return failed(attached.error());
    std::unique_ptr<BoundShow> fresh = std::move(*attached);
    // Whatever changed during the attach stops the entry.
    if (fresh->window != *found || !bridge_.detection_enabled.load() || bridge_.leaving.load() ||
        platform_->window_exists(kWhiteboardLabel))
        return failed(kAutoEntrySkipped);
    // The same order as in connect: read first, then open the controls, and bind the session only
    // when both have worked.
    if (auto read = ops_->read(*fresh); !read) return failed(read.error());
    if (auto opened = platform_->open_controls(state.controls_idle); !opened)
        return failed(opened.error());

    platform_->cancel_controls_idle_timer(state.controls_idle);
    const bool pen = begin_annotation(bridge_, *platform_, false);
    state.pending_announcement = pen ? Announcement::AnnotateTrue : Announcement::AnnotateFalse;
    session_ = std::move(fresh);
    base::log::info(kTarget, "powerpoint.monitor entered slideshow automatically");
    // No slide has this id as far as poll is concerned, so the first poll starts a new epoch and
    // old bindings cannot match.
    state.last_slide = 0;
    settle();
}

void ShowDriver::idle_release(MonitorState& state) {
    platform_->release_idle_controls(state.controls_idle);
}

void ShowDriver::shut_down(MonitorState&) {
    // The bound show goes before the cached application. Nothing is published from here; the
    // monitor calls this before it leaves the apartment.
    session_.reset();
    ops_->release_cached_app();
}

}  // namespace tamberlo_desktop_lib::powerpoint
