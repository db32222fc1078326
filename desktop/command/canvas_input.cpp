#include "desktop/command/canvas_input.h"

#include "base/log.h"

namespace tamberlo_desktop_lib::command {

std::atomic<bool> CANVAS_IGNORE_CURSOR{false};

namespace {

constexpr char kCommandTarget[] = "tamberlo_desktop_lib::command";

// Gives the leaving flag back on every way out of the hide, a throw included: a flag left set
// would refuse every later leave, reset and hide for the rest of the run.
struct LeavingHeld {
    CanvasInputEnv& env;
    ~LeavingHeld() { env.swap_leaving(false); }
};

// A hide while the bridge reports a slide show (not from Escape): the canvas stays as it is; the
// bridge saves the slide's ink and pauses the session. One such hide at a time. A save that
// fails does not keep the presenter in annotation: the page has told the user, and the ink stays
// in its memory for the next save.
base::Status slide_show_hide(CanvasInputEnv& env) {
    if (env.swap_leaving(true)) return base::fail("BUSY");
    LeavingHeld held{env};
    const PowerPointState state = env.status_snapshot();
    if (!state.connected || !env.annotation_active()) return {};
    if (auto closed = env.spawn_close_zoom(); !closed) return closed;
    const std::string session_id = state.session_id;
    if (auto saved = env.save_current_page(); !saved)
        base::log::warn(kCommandTarget, "canvas hide goes on after the slide save failed: " + saved.error());
    if (!env.connected()) return {};
    return env.request_pause(session_id);
}

}  // namespace

base::Status set_canvas_visible(CanvasInputEnv& env, bool visible, const std::optional<std::string>& trace_id,
                                std::optional<CanvasVisibilitySource> source) {
    if (trace_id) env.trace(*trace_id, visible ? "native-show-request" : "native-hide-request");
    bool hotkeys = false;
    bool input_after_show = false;
    if (visible) {
        if (env.slide_show()) env.mark_annotation_active();
        // The whiteboard draws while it is open; the canvas stays as it is.
        if (env.whiteboard_exists()) return {};
        const bool brush_onto_hidden = source == CanvasVisibilitySource::DesktopBrushHotkey && !env.slide_show() &&
                                       !env.zoom_active() && !env.is_canvas_visible();
        if (brush_onto_hidden) {
            // The canvas takes the mouse once it is shown, not before.
            input_after_show = true;
        } else {
            prepare_canvas_input(env, false);
            if (trace_id) env.trace(*trace_id, "native-input-requested");
        }
        hotkeys = env.slide_show() ? env.annotation_active() : true;
    } else if (env.slide_show()) {
        // During a slide show the canvas belongs to the bridge.
        if (source == CanvasVisibilitySource::DesktopEscape) return {};
        return slide_show_hide(env);
    }
    env.set_canvas_hotkeys_enabled(hotkeys);
    env.set_canvas_visibility(visible, trace_id, input_after_show);
    if (!visible) {
        env.close_screen_zoom();
        if (source != CanvasVisibilitySource::DesktopEscape) env.switch_toolbar_tool("none");
    }
    return {};
}

base::Status set_canvas_ignore_cursor_events(CanvasInputEnv& env, bool ignore) {
    if (ignore) env.clear_pending_trace(std::nullopt);
    if (ignore && !CANVAS_IGNORE_CURSOR.load() && env.annotation_active()) {
        // The slide's ink is captured before the mouse goes back to the show; its outcome is the
        // bridge's to report.
        (void)env.capture_before_edit(env.status_snapshot());
    }
    if (!env.canvas_exists()) return {};
    // A visibility that cannot be read counts as hidden.
    const auto visible = env.canvas_window_visible();
    const bool shown = visible && *visible;
    const bool show_pending = env.show_pending();
    // A show that has not landed yet carries out the latest wanted mode once it has: an ignore
    // that arrives in between (the mouse tool's show-then-ignore) is not lost.
    if (show_pending) env.record_wanted_input(ignore);
    if (!shown && !env.slide_show()) {
        if (!show_pending) return {};
    } else if (auto changed = env.canvas_set_ignore_cursor_events(ignore); !changed) {
        base::log::warn(kCommandTarget, std::string("canvas could not change input ignore=") +
                                            (ignore ? "true" : "false") + ": " + changed.error());
        return {};
    }
    CANVAS_IGNORE_CURSOR.exchange(ignore);
    env.set_canvas_hotkeys_enabled(!ignore);
    return {};
}

void prepare_canvas_input(CanvasInputEnv& env, bool ignore) {
    if (ignore) env.clear_pending_trace(std::nullopt);
    CANVAS_IGNORE_CURSOR.exchange(ignore);
    if (!env.canvas_exists()) return;
    if (env.show_pending()) env.record_wanted_input(ignore);
    if (auto changed = env.canvas_set_ignore_cursor_events(ignore); !changed)
        base::log::warn(kCommandTarget, std::string("canvas could not prepare input ignore=") +
                                            (ignore ? "true" : "false") + ": " + changed.error());
}

void prepare_canvas_input(shell::App& app, bool ignore) {
    auto env = canvas_input_env(app);
    prepare_canvas_input(*env, ignore);
}

}  // namespace tamberlo_desktop_lib::command
