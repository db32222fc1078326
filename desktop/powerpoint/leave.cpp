/*
 * Carries out what the user asks of a connected show: leaving, connecting, turning slides and
 * clearing annotations. The steps work on a LeaveEnv, and AppLeaveEnv at the end ties them to the
 * running app. The shared state is the Bridge: operations read a copy of the connection state, and
 * its atomic flags keep them out of each other's way. While `leaving` is set, another leave, a
 * reset, a manual connect or a slide turn answers busy. Since the show can change during a slow
 * request, leaving takes fresh copies of the state between its steps.
 */
#include "desktop/powerpoint/leave.h"

#include <charconv>
#include <mutex>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/powerpoint/canvas_link.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/session.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Clears `leaving` on every path out of the operation that set it.
struct LeavingHeld {
    std::atomic<bool>& flag;
    ~LeavingHeld() { flag.exchange(false); }
};

bool is_scope(std::string_view scope) {
    return scope == "page" || scope == "document" || scope == "page_non_text" ||
           scope == "page_non_image";
}

// Expects the caller to hold `leaving`. The order matters: the zoom is closed, the slide captured
// and its page saved while the show still runs, and only then is the show ended.
base::Result<PowerPointState> leave_holding_flag(LeaveEnv& env,
                                                 const std::optional<std::string>& session_id) {
    const auto first = snapshot(env.bridge());
    // With nothing connected there is nothing to leave, so the state is returned as a success.
    if (!first.connected) return first;
    // A page that still holds an older session must not end the show that followed it.
    if (session_id && *session_id != first.session_id) return base::fail(kNotConnected);
    if (auto closed = env.close_zoom(); !closed) return base::fail(closed.error());
    capture_before_edit(env, first);
    // A save that fails does not lock the presenter in the show: the page has told the user and
    // keeps the slide's ink in memory for its next save.
    if (auto saved = save_current_page(env, first); !saved)
        base::log::warn(kTarget, "powerpoint.leave goes on after the page save failed: " + saved.error());
    // The save can take a while, so the first copy may be out of date by now.
    auto second = snapshot(env.bridge());
    if (!second.connected) return second;  // the show ended while the page was being saved
    // With a session the show itself is ended; without one the request is only to disconnect.
    auto reply = session_id ? env.request(requests::EndShow{*session_id}) : env.request(requests::Disconnect{});
    if (!reply && reply.error() == kTimeout) {
        // The monitor may have ended the show just after the wait gave up: that is no failure.
        auto after = snapshot(env.bridge());
        // A different session also proves that the one to be left is gone. If the same session is
        // still connected, the timeout is reported.
        if (!after.connected || after.session_id != first.session_id) return after;
    }
    return reply;
}

}  // namespace

PowerPointState snapshot(Bridge& bridge) {
    std::lock_guard lock(bridge.state->mutex);
    // The copy is made before the lock is released, so callers can read it at leisure while the
    // state changes.
    return bridge.state->value;
}

PageBinding page_of(const PowerPointState& state) {
    return {state.session_id, state.slide_id, state.page_epoch};
}

base::Result<PowerPointState> leave_session(LeaveEnv& env,
                                            const std::optional<std::string>& session_id) {
    auto& bridge = env.bridge();
    // Exchange tests and sets in one step, so of two calls at the same time only one goes on. The
    // guard is built after the test; built earlier, it would clear the flag of the operation that
    // is still running.
    if (bridge.leaving.exchange(true)) return base::fail(kBusy);  // the flag is the other's
    LeavingHeld held{bridge.leaving};
    return leave_holding_flag(env, session_id);
}

base::Status save_current_page(LeaveEnv& env, const PowerPointState& snapshot) {
    return env.request_save(page_of(snapshot));
}

// Takes a picture of the slide before it changes, if annotation and automatic screenshots are on
// and the show is not at its end screen. It returns nothing: failures are logged, and the leave
// goes on without the picture.
void capture_before_edit(LeaveEnv& env, const PowerPointState& snapshot) {
    auto& bridge = env.bridge();
    if (!snapshot.connected || snapshot.end_screen || !bridge.annotation_active.load() ||
        !bridge.auto_screenshot.load())
        return;
    if (bridge.capturing.exchange(true)) {
        base::log::debug(kTarget, "powerpoint.screenshot skipped during another capture/navigation");
        return;
    }
    // Failures are gathered here instead of returned, so each path reaches the line that clears
    // `capturing`. An early return would block later captures.
    std::optional<std::string> failure;
    if (auto closed = env.close_zoom(); !closed) {
        failure = closed.error();
    } else if (auto document = env.request_capture(page_of(snapshot), true); !document) {
        // A success without a document matches neither branch, so no capture request is sent and
        // nothing is logged as an error.
        failure = document.error();
    } else if (*document) {
        auto reply = env.request(requests::Capture{snapshot.session_id, **document,
                                                   snapshot.page_epoch, snapshot.slide_id});
        if (!reply) failure = reply.error();
    }
    bridge.capturing.exchange(false);
    if (failure) base::log::error(kTarget, "powerpoint.screenshot before edit failed: " + *failure);
}

// Only reads `leaving` and does not take it, so it waits for no one and answers at once when a
// leave is under way or the whiteboard is open.
base::Result<PowerPointState> manual_connect(LeaveEnv& env) {
    if (env.bridge().leaving.load()) return base::fail(kBusy);
    if (env.whiteboard_open()) return base::fail(kWhiteboardOpen);
    return env.request(requests::Connect{false, 0});
}

// Takes an optional sign and decimal digits, and nothing else: "+12" gives 12 and "-2" gives -2,
// while "", "+", " 12" and "12a" give none. Negative values must pass, because a sign-extended
// window handle can be negative.
std::optional<std::int64_t> parse_window_id(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes a minus but no plus; the digits alone were checked above.
    const std::string number = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A number beyond 64 bits has only digits and gets this far; from_chars reports it as out of
    // range.
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// Entry without the user's doing. Each reason not to enter, an unreadable window id included,
// gives the same kAutoEntrySkipped, while errors of the request itself are passed on.
base::Result<PowerPointState> auto_connect(LeaveEnv& env, const std::string& window_id) {
    auto& bridge = env.bridge();
    if (!bridge.detection_enabled.load() || bridge.leaving.load()) return base::fail(kAutoEntrySkipped);
    if (env.whiteboard_open()) return base::fail(kAutoEntrySkipped);
    const auto id = parse_window_id(window_id);
    if (!id) return base::fail(kAutoEntrySkipped);
    auto reply = env.request(requests::Connect{true, *id});
    if (reply) base::log::info(kTarget, "powerpoint.auto_connect entered slideshow mode");
    return reply;
}

namespace {

// One turn for a group of presses: one press is a step (Next or Previous, as the presenter's own
// key), several are one jump to where they lead from the slide shown now.
base::Result<PowerPointState> turn_slides(LeaveEnv& env, const std::string& session_id,
                                          std::int32_t net, std::size_t presses) {
    auto& bridge = env.bridge();
    // The zoom's slide keys take the same lock.
    std::unique_lock turn(bridge.navigate_lock);
    // Read under the lock, so it is taken after a turn that held the lock before. A group that
    // waited while the session changed is refused here.
    const auto state = snapshot(bridge);
    if (!state.connected || state.session_id != session_id) return base::fail(kPageChanged);
    if (auto closed = env.close_zoom(); !closed) return base::fail(closed.error());
    // The unchanged state as success would tell the page that the slide turned.
    if (bridge.leaving.load()) return base::fail(kBusy);
    // A single press stays a relative step. Next, Next, Previous come as three presses with a net
    // of 1 and go through press_target as a jump instead.
    if (presses == 1) return env.request(requests::Navigate{session_id, net});
    const auto target = press_target(state.end_screen, state.slide_index, state.slide_count, net);
    if (!target) return state;  // the presses cancel out, or push past the end the show is at
    return env.request(requests::GotoSlide{session_id, *target});
}

}  // namespace

base::Result<PowerPointState> navigate(LeaveEnv& env, std::int32_t direction,
                                       const std::string& session_id, std::int32_t) {
    // Checked before the press joins a group, where a larger value would distort the net of the
    // others.
    if (direction != -1 && direction != 1) return base::fail(kInvalidDirection);
    // Quick presses wait together while a turn runs, and go as one once it has its answer.
    return env.bridge().slide_presses.press(session_id, direction,
                                            [&](std::int32_t net, std::size_t presses) {
                                                return turn_slides(env, session_id, net, presses);
                                            });
}

// Clears annotations of the scope for one exact page. Holding `leaving` keeps a leave from
// starting meanwhile. Unlike leave_session, it treats a missing connection as an error, since
// there is no page to clear.
base::Status reset_annotations(LeaveEnv& env, const std::string& session_id, std::int32_t slide_id,
                               std::uint64_t page_epoch, const std::string& scope) {
    if (!is_scope(scope)) return base::fail(kInvalidScope);
    auto& bridge = env.bridge();
    if (bridge.leaving.exchange(true)) return base::fail(kBusy);
    LeavingHeld held{bridge.leaving};
    const auto state = snapshot(bridge);
    // Session, slide and epoch must all still be the caller's; otherwise the reset would hit a
    // page the user no longer sees.
    if (!state.connected || state.end_screen || state.session_id != session_id ||
        state.slide_id != slide_id || state.page_epoch != page_epoch)
        return base::fail(kNotConnected);
    std::optional<CaptureHint> hint;
    {
        // The hint has its own mutex. It is copied out so that the lock is not held during the
        // request below.
        std::lock_guard lock(bridge.capture_hint.mutex);
        hint = bridge.capture_hint.value;
    }
    return env.request_reset(page_of(state), scope, hint);
}

namespace {

// Forwards each step to the app. Saving, capturing and resetting go through the blocking pool,
// whose result is returned directly.
class AppLeaveEnv final : public LeaveEnv {
public:
    explicit AppLeaveEnv(shell::App& app) : app_(app) {}

    Bridge& bridge() override { return app_.state<Bridge>(); }
    base::Status close_zoom() override {
        auto closed = window::canvas::canvas_seams(app_).zoom->spawn_close(app_);
        // No zoom registered: none is open.
        if (!closed && closed.error() == window::canvas::kNoZoom) return {};
        return closed;
    }
    bool whiteboard_open() override { return app_.window("whiteboard") != nullptr; }
    BridgeReply request(BridgeRequest request) override {
        return powerpoint::request(app_, std::move(request));
    }
    base::Status request_save(const PageBinding& page) override {
        // The lambda borrows the page by reference, so it must have finished before this call
        // returns.
        return on_blocking_pool(app_, [&] {
            return powerpoint::request_save(app_, page.session_id, page.page_epoch, page.slide_id);
        });
    }
    base::Result<std::optional<std::string>> request_capture(const PageBinding& page,
                                                             bool only_with_ink) override {
        return on_blocking_pool<std::optional<std::string>>(app_, [&] {
            return powerpoint::request_capture(app_, page.session_id, page.page_epoch,
                                               page.slide_id, only_with_ink);
        });
    }
    base::Status request_reset(const PageBinding& page, const std::string& scope,
                               const std::optional<CaptureHint>& expected_hint) override {
        return on_blocking_pool(app_, [&] {
            return powerpoint::request_reset(app_, page.session_id, scope, expected_hint,
                                             page.page_epoch, page.slide_id);
        });
    }

private:
    // A reference, so the environment must not outlive the app.
    shell::App& app_;
};

}  // namespace

std::unique_ptr<LeaveEnv> leave_env(shell::App& app) { return std::make_unique<AppLeaveEnv>(app); }

base::Result<PowerPointState> leave_session(shell::App& app,
                                            const std::optional<std::string>& session_id) {
    // Tested before the environment is built, because its bridge() takes the Bridge for granted.
    if (!app.try_state<Bridge>()) return base::fail(command::kPresentationMissing);
    // The temporary environment lives until the end of this statement, which covers the whole
    // leave.
    return leave_session(*leave_env(app), session_id);
}

base::Status save_current_page(shell::App& app, const PowerPointState& snapshot) {
    if (!app.try_state<Bridge>()) return base::fail(command::kPresentationMissing);
    return save_current_page(*leave_env(app), snapshot);
}

void capture_before_edit(shell::App& app, const PowerPointState& snapshot) {
    // Without a Bridge there is no show to capture, and as nothing is returned, the call simply
    // does nothing.
    if (app.try_state<Bridge>()) capture_before_edit(*leave_env(app), snapshot);
}

}  // namespace tamberlo_desktop_lib::powerpoint
