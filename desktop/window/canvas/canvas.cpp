/*
 * Shows, hides and focuses the pen canvas window and keeps its input mode and cursor trace in step
 * with that. A request is posted to the main loop, where apply_visibility makes the change, with
 * the Win32 steps left to a CanvasNative if one is set. Per-app state counts the shows still on
 * their way and holds the input mode asked for meanwhile, which the last of them applies. A
 * running slide show takes precedence: it is checked both when a request is made and when it is
 * carried out.
 */
#include "desktop/window/canvas/canvas.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

using shell::webview::WebviewWindow;

std::string flag(bool value) { return value ? "true" : "false"; }

// Per app: the native side and the input mode wanted once the pending shows have landed.
struct Runtime {
    std::mutex mutex;
    std::shared_ptr<CanvasNative> native;
    // Shows posted to the main loop that have not run yet; raised before the post and lowered when
    // the show runs or the post fails.
    int shows_pending = 0;
    // Empty means no mode was asked for; true lets the pointer pass the canvas by, false gives it
    // to the canvas.
    std::optional<bool> wanted_ignore;
};

// The second lookup, under the lock, keeps two threads that both found nothing from each
// registering a Runtime. The static mutex is held just for creation; later calls return from the
// first lookup.
Runtime& runtime(shell::App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<Runtime>()) return *found;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<Runtime>()) return *found;
    return app.manage<Runtime>();
}

// Hands out a shared copy, so callers use the native side without holding the mutex and it stays
// alive if set_canvas_native replaces it meanwhile.
std::shared_ptr<CanvasNative> native_of(shell::App& app) {
    auto& rt = runtime(app);
    std::lock_guard lock(rt.mutex);
    return rt.native;
}

void show_scheduled(shell::App& app, int delta) {
    auto& rt = runtime(app);
    std::lock_guard lock(rt.mutex);
    rt.shows_pending += delta;
}

// A show has been carried out: the wanted mode, once no later show is still on its way.
std::optional<bool> show_landed(shell::App& app) {
    auto& rt = runtime(app);
    std::lock_guard lock(rt.mutex);
    // A call to apply_visibility that was never counted must not take the number below zero.
    if (rt.shows_pending > 0) --rt.shows_pending;
    if (rt.shows_pending > 0) return std::nullopt;
    // Taking the mode also clears it, so it is applied once. With two shows pending, the first
    // lowers the count to 1 and returns nothing; the second reaches 0 and gets the mode.
    return std::exchange(rt.wanted_ignore, std::nullopt);
}

bool canvas_blocked_for_trace(shell::App& app) {
    const auto seams = canvas_seams(app);
    return seams.slide_show->slide_show(app) || seams.zoom->is_active(app) ||
           app.window(kWhiteboardLabel) != nullptr;
}

}  // namespace

void set_canvas_native(shell::App& app, std::shared_ptr<CanvasNative> native) {
    auto& rt = runtime(app);
    std::lock_guard lock(rt.mutex);
    rt.native = std::move(native);
}

bool show_pending(shell::App& app) {
    auto& rt = runtime(app);
    std::lock_guard lock(rt.mutex);
    return rt.shows_pending > 0;
}

void record_wanted_input(shell::App& app, bool ignore) {
    auto& rt = runtime(app);
    std::lock_guard lock(rt.mutex);
    // Overwrites an earlier wish, so the last mode asked for before the shows land is the one
    // applied.
    rt.wanted_ignore = ignore;
}

shell::webview::WindowOptions canvas_window_options(const std::string& product_name) {
    shell::webview::WindowOptions o;
    o.label = kLabel;
    o.route = "/canvas";
    o.title = product_name;
    o.transparent = true;
    o.decorations = false;
    o.shadow = false;
    o.closable = false;
    o.skip_taskbar = true;
    o.accept_first_mouse = true;
    return o;
}

base::Status create_canvas_window(shell::App& app) {
    auto created = shell::webview::create_window(app, canvas_window_options(app.identity().product_name));
    if (!created) return base::fail("canvas window could not be built: " + created.error());
    // The closure must not keep a closed window alive, so it holds a weak pointer. The native side
    // is looked up when the closure runs, not when it is posted.
    std::weak_ptr<WebviewWindow> weak = *created;
    // The frame guard is in place before the first hide runs (both go through the main loop).
    const bool posted = app.loop().post([&app, weak] {
        auto window = weak.lock();
        auto native = native_of(app);
        if (window && native) native->install_frame_guard(*window);
    });
    if (!posted) base::log::error(kTarget, "canvas frame guard could not be scheduled: the main loop has ended");
    set_canvas_visibility(app, false, std::nullopt, false);
    return {};
}

void set_canvas_visibility(shell::App& app, bool visible, const std::optional<std::string>& trace_id,
                           bool request_input) {
    // A show with a trace id leaves the pending trace in place for apply_visibility to finish; a
    // hide, or a show without an id, drops it.
    if (!(visible && trace_id)) clear_pending_cursor_trace(trace_id);
    // While a slide show holds the canvas, its visibility is the bridge's.
    if (canvas_seams(app).slide_show->slide_show(app)) return;
    auto window = shell::webview::find_window(app, kLabel);
    if (!window && visible) {
        // Closed (a required update the user then declined closes every window): the pen is built
        // again for this show instead of staying dead until the next start.
        if (auto made = create_canvas_window(app); !made) base::log::warn(kTarget, made.error());
        window = shell::webview::find_window(app, kLabel);
    }
    // Reached for a hide with no window, which has nothing to do, or for a show whose rebuild
    // failed.
    if (!window) return;
    // Counted before posting, because the main thread may run the closure at once. Counted
    // afterwards, show_landed would find 0 and the late increment would leave show_pending true
    // with no show on its way.
    if (visible) show_scheduled(app, +1);
    VisibilityRequest request{visible, trace_id, request_input};
    // The closure shares ownership of the window and copies the request, so both outlast this
    // call; app is held by reference and must outlive the loop's work.
    const bool posted = app.loop().post([&app, window, request] { apply_visibility(app, *window, request); });
    if (!posted) {
        if (visible) show_scheduled(app, -1);
        base::log::error(kTarget, "canvas visibility could not be scheduled: the main loop has ended");
    }
}

void apply_visibility(shell::App& app, WebviewWindow& window, const VisibilityRequest& request) {
    // Comes before the early returns so that a show which ends up doing nothing is still counted
    // off.
    const std::optional<bool> wanted = request.visible ? show_landed(app) : std::nullopt;
    // Asked again because a slide show may have begun between the post and this run.
    if (canvas_seams(app).slide_show->slide_show(app)) return;
    const auto& id = request.trace_id;
    if (id) trace_brush_cursor(*id, request.visible ? "native-show-start" : "native-hide-start");
    auto native = native_of(app);
    const bool handle = native && native->has_handle(window);

    const auto state = window.state();
    const bool fullscreen = state && state->fullscreen;
    // A window brought back from fullscreen goes through the full path below even if its
    // visibility already matches, so its place and styles are set anew.
    if (fullscreen) {
        if (auto left = window.set_fullscreen(false); !left) {
            base::log::warn(kTarget, "canvas could not restore desktop window mode: " + left.error());
            return;
        }
        base::log::info(kTarget, "canvas restored desktop window mode fullscreen=false");
    } else if (window.is_visible() == request.visible) {
        // Already as asked: not moved, focused again.
        if (request.visible) {
            // A recorded mode wins over the request: a wanted mode of true stays true even with
            // request_input set, and without one the canvas takes the pointer.
            if (request.request_input || wanted) command::prepare_canvas_input(app, wanted.value_or(false));
            focus_drawing_surface(window);
        }
        if (id && handle) {
            native->log_pointer_snapshot(*id, window, std::nullopt);
            if (request.visible) finish_cursor_trace(app, window, *id, TraceStage::Visibility);
        }
        return;
    }

    std::optional<std::uint64_t> applied_ms;
    // Placed before it is shown, so it does not first appear on the monitor it was last used on.
    if (native) native->place_on_pointer_monitor(window);
    // Showing and hiding happen in this branch alone, so without a native handle the window's
    // visibility is left as it was.
    if (handle) {
        native->apply_popup_styles(window);
        auto synced = request.visible ? window.show() : window.hide();
        if (!synced)
            base::log::warn(kTarget, "canvas could not sync visibility visible=" + flag(request.visible) + ": " +
                                         synced.error());
        native->set_band(window, request.visible);
        if (id) applied_ms = unix_time_ms();
        base::log::info(kTarget, "set_canvas_visible: " + flag(request.visible));
    }
    if (request.visible) {
        if (request.request_input) {
            if (auto focused = window.set_focus(); !focused)
                base::log::warn(kTarget, "canvas could not focus the drawing window: " + focused.error());
            command::prepare_canvas_input(app, false);
            if (id) trace_brush_cursor(*id, "native-input-requested-after-show");
        } else {
            focus_drawing_surface(window);
        }
        // A mode asked for while this show was on its way is the latest word.
        if (wanted) command::prepare_canvas_input(app, *wanted);
    }
    // Last, because finish_cursor_trace reads the input mode that the steps above may have
    // changed.
    if (id && handle) {
        native->log_pointer_snapshot(*id, window, applied_ms);
        if (request.visible) finish_cursor_trace(app, window, *id, TraceStage::Visibility);
    }
}

bool is_canvas_visible(shell::App& app) {
    auto window = shell::webview::find_window(app, kLabel);
    return window && window->is_visible();
}

void raise_canvas(shell::App& app, bool topmost) {
    auto window = shell::webview::find_window(app, kLabel);
    // A hidden canvas is left hidden: the native raise also shows the window.
    if (!window || !window->is_visible()) return;
    if (auto native = native_of(app); native && native->has_handle(*window)) native->raise(*window, topmost);
    if (topmost) (void)window->set_focus();
}

void request_canvas_clear(shell::App& app, bool exit_brush) {
    const auto seams = canvas_seams(app);
    // While such a try-out runs, a clear request ends the try-out and no event is sent.
    if (seams.try_out->trial_tool_is(app, "magnifier") || seams.try_out->trial_uses_canvas_tool(app)) {
        seams.try_out->end_trial(app);
        return;
    }
    // The event goes to one page: the whiteboard if it is visible and not minimized, otherwise the
    // canvas.
    std::string target = kLabel;
    if (auto board = shell::webview::find_window(app, kWhiteboardLabel); board && board->is_visible()) {
        const auto state = board->state();
        // A minimized query that fails still chooses the whiteboard.
        if (!state || !state->minimized) target = kWhiteboardLabel;
    }
    if (auto sent = app.emit_to(target, "canvas-clear-requested", nlohmann::json{{"exitBrush", exit_brush}}.dump());
        !sent)
        base::log::warn(kTarget, "native zoom canvas clear request failed for " + target + ": " + sent.error());
}

void focus_drawing_surface(WebviewWindow& window) {
    // The window's focus reaches the webview inside it in both backends.
    if (auto focused = window.set_focus(); !focused)
        base::log::warn(kTarget, "canvas could not focus the drawing surface: " + focused.error());
}

void begin_cursor_trace(shell::App& app, const std::string& trace_id) {
    if (canvas_blocked_for_trace(app)) return;
    trace_slot().begin(trace_id);
}

void clear_pending_cursor_trace(const std::optional<std::string>& trace_id) { trace_slot().clear(trace_id); }

void finish_cursor_trace(shell::App& app, WebviewWindow& window, const std::string& trace_id, TraceStage stage) {
    // Called from two sides, when the show has been applied and when the page reports its cursor
    // ready; the slot decides from the id and stage whether to go on.
    if (!trace_slot().finish(trace_id, stage)) return;
    // Conditions may have changed since the trace began: with the pointer passing the canvas by,
    // or another surface in use, no refresh is sent.
    if (command::CANVAS_IGNORE_CURSOR.load() || canvas_blocked_for_trace(app)) return;
    refresh_canvas_cursor(app, window, trace_id);
}

void refresh_canvas_cursor(shell::App& app, WebviewWindow& window, const std::string& trace_id) {
    auto native = native_of(app);
    auto scale = window.scale_factor();
    if (!native || !native->has_handle(window) || !scale) {
        // If the scale query failed, its error is reported, even when the handle is missing too.
        base::log::warn(kTarget, "Could not reach the canvas WebView to refresh its cursor: " +
                                     (scale ? std::string("the window has no native handle") : scale.error()));
        return;
    }
    native->dispatch_stationary_mouse_move(window, trace_id, *scale);
}

void desktop_brush_cursor_ready(shell::App& app, const std::string& caller_label, const std::string& trace_id,
                                bool cursor_visible) {
    // Only the canvas page reports its own cursor.
    if (caller_label != kLabel) return;
    if (!cursor_visible) {
        clear_pending_cursor_trace(trace_id);
        return;
    }
    // Window work belongs on the main thread, so the report is posted. The window is looked up
    // when the closure runs, and a canvas closed by then is skipped.
    const bool posted = app.loop().post([&app, trace_id] {
        if (auto window = shell::webview::find_window(app, kLabel))
            finish_cursor_trace(app, *window, trace_id, TraceStage::CursorReady);
    });
    if (!posted) base::log::warn(kTarget, "canvas cursor update could not be scheduled: the main loop has ended");
}

}  // namespace tamberlo_desktop_lib::window::canvas
