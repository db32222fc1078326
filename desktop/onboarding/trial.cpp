// Try-outs: a tool opened for real from the tutorial, recorded as its trial, and put back when it
// ends.

#include <algorithm>
#include <array>

#include "base/log.h"
#include "desktop/onboarding/tutorial.h"

namespace tamberlo_desktop_lib::onboarding {

namespace {

// The whiteboard, magnifier, spotlight and screenzoom are left out because they start and end
// differently. Keep the array size equal to the number of names: a size too large would leave
// empty entries, and an empty tool name would then count as a canvas tool.
constexpr std::array<std::string_view, 16> kCanvasTools = {
    "geo",   "draw",  "text",   "note",   "line",     "mouse",     "arrow",      "laser",
    "frame", "image", "select", "eraser", "geometry", "highlight", "smartShape", "curvedArrow"};

// The zoom is included because ending it restores the canvas in the same way as ending a canvas
// tool.
bool uses_canvas(std::string_view tool) { return is_canvas_tool(tool) || tool == "screenzoom"; }

// An absent value is never a match, so on step 1 "geo" with "ellipse" is admitted and "geo"
// without a shape is refused.
bool one_of(const std::optional<std::string>& value, std::initializer_list<std::string_view> names) {
    return value && std::find(names.begin(), names.end(), *value) != names.end();
}

// Which try-outs the dialog may start on each step: each row admits its tool only with exactly
// the geo and background it names (none: the argument must be absent).
bool step_admits(std::uint8_t step, const std::string& tool, const std::optional<std::string>& geo,
                 const std::optional<std::string>& background) {
    switch (step) {
        case 1:
            if (background) return false;
            if (tool == "draw" || tool == "arrow" || tool == "highlight") return !geo;
            if (tool == "geo") return one_of(geo, {"ellipse", "triangle", "rectangle"});
            if (tool == "geometry") return one_of(geo, {"sphere", "cylinder", "cuboid"});
            return false;
        case 3:
            return tool == "whiteboard" && !geo &&
                   one_of(background,
                          {"solid_white", "solid_dark_green", "pattern_tianzige_4x8", "pattern_cartesian_single"});
        case 4:
            return (tool == "magnifier" || tool == "spotlight") && !geo && !background;
        case 5:
            return tool == "screenzoom" && !geo && !background;
        default:
            return false;
    }
}

}  // namespace

bool is_canvas_tool(std::string_view tool) {
    return std::find(kCanvasTools.begin(), kCanvasTools.end(), tool) != kCanvasTools.end();
}

base::Status Tutorial::start_tool_command(std::string_view caller, std::uint64_t session_id, const std::string& tool,
                                          const std::optional<std::string>& geo,
                                          const std::optional<std::string>& background) {
    if (caller != "settings") return base::fail(kNeedsSettings);
    return start_tool(session_id, tool, geo, background, false, std::nullopt);
}

// Countdown and quickDraw act directly and record no try-out; close ends the running one. The
// other accepted names go on to start_tool.
base::Status Tutorial::toolbar_tool(std::string_view caller, std::uint64_t session_id, const std::string& tool,
                                    const std::optional<std::string>& geo,
                                    const std::optional<nlohmann::json>& style) {
    if (caller != "toolbar") return base::fail(kInvalidToolbar);
    {
        // The lock covers only this check, as set_trial and start_tool take it themselves.
        // start_tool checks the session again.
        std::lock_guard lock(mutex_);
        if (!matches_locked(session_id)) return base::fail(kExpired);
    }
    if (tool == "countdown") {
        env_->toggle_countdown();
        return {};
    }
    if (tool == "quickDraw") return env_->open_quick_draw();
    if (tool == "close") {
        // Collapsing is asked for separately below because set_trial does it only when a canvas
        // tool was running.
        set_trial(true);
        env_->collapse_toolbar();
        return {};
    }
    std::optional<std::string> background;
    if (tool == "whiteboard")
        background = "solid_white";
    else if (!is_canvas_tool(tool) && tool != "magnifier" && tool != "spotlight")
        return base::fail(kInvalidTool);
    // Stored and handed back unchanged, but it is page data the process holds.
    if (style && style->dump().size() > kMaxStyleBytes) return base::fail(kStyleTooLarge);
    // True skips the step check, which is why the tool name had to be vetted above.
    return start_tool(session_id, tool, geo, background, true, style);
}

// Works in a fixed order: refuse while nothing has changed, end the previous try-out, record the
// new one, announce it, then open its window. The lock is held only in short blocks around the
// record, never across a call into the environment.
base::Status Tutorial::start_tool(std::uint64_t session_id, const std::string& tool,
                                  const std::optional<std::string>& geo,
                                  const std::optional<std::string>& background, bool from_toolbar,
                                  const std::optional<nlohmann::json>& style) {
    {
        std::lock_guard lock(mutex_);
        if (!matches_locked(session_id)) return base::fail(kExpired);
        if (!from_toolbar && !step_admits(record_->page, tool, geo, background)) return base::fail(kOutsideStep);
    }
    const bool window_tool = tool == "whiteboard" || tool == "spotlight" || tool == "magnifier";
    // That try-out runs already: nothing changes.
    if (window_tool && trial_tool_is(tool)) return {};
    // From here to the last refusal the previous try-out is still untouched, so a refused start
    // leaves it running.
    if (env_->presentation_mode()) return base::fail(kShowRunning);
    if (tool == "whiteboard" && !env_->whiteboard_available()) return base::fail(kWhiteboardMissing);
    // Stopped and started again at once: the last try-out's window may still be on its way out.
    if (window_tool && !env_->wait_while_closing(tool)) return base::fail(kStillClosing);
    // A tool window the user opened outside the tutorial is not taken over.
    if (tool == "whiteboard" && env_->window_exists("whiteboard") && !trial_tool_is("whiteboard"))
        return base::fail(kWhiteboardOpen);
    if (tool == "magnifier" && env_->magnifier_open() && !trial_tool_is("magnifier"))
        return base::fail(kMagnifierOpen);
    if (tool == "spotlight" && env_->spotlight_open() && !trial_tool_is("spotlight"))
        return base::fail(kSpotlightOpen);

    // A chain of canvas try-outs finally puts the canvas back as it was before the first of them.
    std::optional<std::pair<bool, bool>> carried;
    {
        // Must come before set_trial, which removes the trial this test looks at. Example: the
        // canvas is hidden, draw starts and records false, then arrow starts; arrow takes over
        // that false, so ending it hides the canvas again.
        std::lock_guard lock(mutex_);
        if (record_ && record_->trial && uses_canvas(record_->trial->tool))
            carried = {record_->canvas_was_visible, record_->canvas_ignored_cursor};
    }
    // False leaves the toolbar as it is, because another tool follows at once.
    set_trial(false);
    const auto [was_visible, ignored_cursor] =
        carried ? *carried : std::pair{env_->canvas_visible(), env_->canvas_ignores_cursor()};
    // Decides whether end_running closes the board: only a board that was not there before the
    // try-out is closed.
    const bool whiteboard_opened = !env_->window_exists("whiteboard");
    {
        std::lock_guard lock(mutex_);
        // The session may have ended while the lock was free, during the wait or while the old
        // try-out was put back, so it is checked again before the record is written.
        if (!matches_locked(session_id)) return base::fail(kExpired);
        record_->canvas_was_visible = was_visible;
        record_->canvas_ignored_cursor = ignored_cursor;
        record_->whiteboard_opened = whiteboard_opened;
        // The fresh request id lets end_trial tell this try-out from an earlier one of the same
        // tool. A missing style is stored as JSON null.
        record_->trial = TrialRequest{session_id, next_request_.fetch_add(1), tool, geo, background,
                                      style.value_or(nlohmann::json())};
    }
    // Sent after the record is written and the lock released, so a page that asks for the trial
    // state in response can already get the new one.
    env_->emit_all(kTrialChanged);

    if (tool == "whiteboard") {
        env_->set_canvas_hotkeys(true);
        // A visible canvas gives up its on-top place before the board opens; end_running raises it
        // again.
        if (env_->canvas_visible()) env_->raise_canvas(false);
        env_->open_whiteboard();
        env_->focus_window("whiteboard");
    } else if (tool == "magnifier") {
        env_->open_magnifier();
    } else if (tool == "spotlight") {
        env_->open_spotlight_returning_focus();
    }
    // The canvas tools and the zoom: the pen canvas page confirms with trial_ready.
    return {};
}

void Tutorial::set_trial(bool collapse) {
    (void)end_running(collapse, std::nullopt);
}

bool Tutorial::end_trial(std::uint64_t request_id, bool collapse) {
    return end_running(collapse, request_id);
}

std::uint64_t Tutorial::trial_of(std::string_view tool) {
    std::lock_guard lock(mutex_);
    return record_ && record_->trial && record_->trial->tool == tool ? record_->trial->request_id
                                                                     : 0;
}

// Takes the trial out of the record under the lock and undoes its effects afterwards without it.
// Of two callers ending the same try-out, the second finds no trial and gets false, so the undo
// runs once.
bool Tutorial::end_running(bool collapse, std::optional<std::uint64_t> request_id) {
    TrialRequest ended;
    bool was_visible = false, ignored_cursor = false, whiteboard_opened = false;
    {
        std::lock_guard lock(mutex_);
        if (!record_ || !record_->trial) return false;
        // Checked and taken under one lock: a try-out started meanwhile is never the one ended.
        if (request_id && record_->trial->request_id != *request_id) return false;
        ended = std::move(*record_->trial);
        record_->trial.reset();
        was_visible = record_->canvas_was_visible;
        ignored_cursor = record_->canvas_ignored_cursor;
        whiteboard_opened = record_->whiteboard_opened;
    }
    // Hotkeys come back only for a canvas that was both visible and taking input: visible but
    // ignoring the cursor gives false. A zoom leaves the toolbar alone even when collapse is set.
    const auto canvas_undo = [&] {
        env_->prepare_canvas_input(ignored_cursor);
        env_->set_canvas_visibility(was_visible);
        env_->set_canvas_hotkeys(was_visible && !ignored_cursor);
        if (collapse && ended.tool != "screenzoom") env_->collapse_toolbar();
    };
    if (ended.tool == "magnifier") {
        // The user may have closed the magnifier already, and the program's environment closes it
        // through a toggle.
        if (env_->magnifier_open()) env_->close_magnifier();
    } else if (ended.tool == "spotlight") {
        // Only a request: the window can outlast this call, which is why start_tool waits before
        // opening a new one.
        env_->request_spotlight_close();
    } else if (ended.tool == "whiteboard") {
        if (whiteboard_opened) {
            env_->close_whiteboard();
            if (was_visible) {
                env_->raise_canvas(true);
                env_->set_canvas_hotkeys(!ignored_cursor);
            } else {
                env_->set_canvas_hotkeys(false);
            }
        }
    } else if (ended.tool == "screenzoom") {
        env_->close_screen_zoom_keeping_ink();
        canvas_undo();
    } else if (is_canvas_tool(ended.tool)) {
        canvas_undo();
    }
    env_->emit_all(kTrialChanged);
    if (env_->window_exists("settings")) env_->focus_window("settings");
    // Sent after a try-out of any tool, not just the spotlight.
    env_->emit_to("settings", kSpotlightClosed);
    return true;
}

bool Tutorial::trial_tool_is(std::string_view tool) {
    std::lock_guard lock(mutex_);
    return record_ && record_->trial && record_->trial->tool == tool;
}

bool Tutorial::trial_uses_canvas_tool() {
    std::lock_guard lock(mutex_);
    return record_ && record_->trial && uses_canvas(record_->trial->tool);
}

// True tells the caller that the zoom request has been dealt with here; false, on any page but 5
// or without a session, leaves it to the caller.
bool Tutorial::intercept_screen_zoom() {
    std::uint64_t session_id = 0;
    {
        std::lock_guard lock(mutex_);
        if (!record_ || record_->page != 5) return false;
        session_id = record_->session_id;
    }
    // Needed because start_tool returns early for a running try-out only with window tools; a
    // running zoom would be ended and started anew.
    if (trial_tool_is("screenzoom")) return true;
    // The session can end after its id was copied; start_tool then refuses, and the refusal is
    // logged while the answer stays true.
    if (auto started = start_tool(session_id, "screenzoom", std::nullopt, std::nullopt, false, std::nullopt);
        !started)
        base::log::warn(kTarget, "Tutorial zoom: " + started.error());
    // On this step the hotkey never opens a regular zoom.
    return true;
}

}  // namespace tamberlo_desktop_lib::onboarding
