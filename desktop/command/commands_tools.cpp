// Page commands of the overlay tools (spotlight, magnifier, screen zoom, screenshots, canvas,
// whiteboard, countdown): their bodies and their rows of the command table.

#include "desktop/app/brush_diagnostics.h"
#include "desktop/command/body_support.h"
#include "desktop/app/config.h"

namespace tamberlo_desktop_lib::command {

namespace {

using namespace body;

// Serves the rows whose bodies take OverlayPort& instead of App&: the port is looked up before the
// body runs, with kOverlayMissing as the error text, so those bodies need no NEED line of their
// own.
const State_<OverlayPort> spotlight_state{"window::spotlight::State", &Ports::overlay, kOverlayMissing};

// ---- overlay tools (synchronous)

base::Result<std::filesystem::path> screenshot_directory(App& app) {
    // NEED introduces p for the lines after it and names the error text for a port that is absent,
    // so the bodies below use p without a check of their own.
    NEED(p, app, screenshots, kScreenshotsMissing);
    return p->screenshot_directory(app);
}
base::Result<optional<ScreenZoomCanvasState>> screenzoom_canvas_state(App& app) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->screenzoom_canvas_state(app);
}
// steps is signed, so one command serves both wheel directions. A call from another page is
// answered with success and changes nothing, so the sender can't tell from the reply that it was
// ignored.
base::Status screenzoom_canvas_wheel(App& app, const Caller& w, u64 session, i32 steps) {
    // Only the canvas page steps the zoom it draws over.
    if (w.label != "canvas") return ok();
    // Looked up after the label check, so a page other than the canvas gets ok even when there is
    // no overlay port.
    NEED(p, app, overlay, kOverlayMissing);
    p->screenzoom_canvas_wheel(app, session, steps);
    return ok();
}
// The whole caller goes on to the port together with the request id, since no label is compared
// here. The port's method hands nothing back to the page: once the port is found, the reply is ok.
base::Status screenzoom_open_prepared(App& app, const Caller& w, u64 request, bool empty) {
    NEED(p, app, overlay, kOverlayMissing);
    p->screenzoom_open_prepared(w, request, empty);
    return ok();
}
base::Status desktop_brush_cursor_ready(App& app, const Caller& w, string id, bool visible) {
    NEED(p, app, overlay, kOverlayMissing);
    p->desktop_brush_cursor_ready(w, id, visible);
    return ok();
}
base::Result<bool> close_spotlight_if_open(App& app) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->close_spotlight_if_open(app);
}

// ---- spotlight, magnifier, screen zoom, screenshots

base::Status set_spotlight_size(OverlayPort& p, float size) {
    // Non-finite sizes are refused and finite ones pulled into range: 5000 reaches the port as
    // 4096, 150.5 unchanged, while 1e39 overflows a float to infinity and fails. The command and
    // argument names passed here appear in that error's text.
    auto safe = finite_clamped("set_spotlight_size", "size", size, kSpotlightSizeMin, kSpotlightSizeMax);
    if (!safe) return std::unexpected(safe.error());
    p.set_spotlight_size(*safe);
    return ok();
}
base::Status set_spotlight_opacity(OverlayPort& p, float opacity) {
    // Same rule as the size: 250 is applied as 100, while -1e39 becomes negative infinity and is
    // refused before the port sees it.
    auto safe = finite_clamped("set_spotlight_opacity", "opacity", opacity, kSpotlightOpacityMin, kSpotlightOpacityMax);
    if (!safe) return std::unexpected(safe.error());
    p.set_spotlight_opacity(*safe);
    return ok();
}
// The stored records change field by field; config's update keeps each read-change-write whole.
base::Status set_spotlight_shape(App& app, LensShape shape) {
    // Both lookups come before the first change, so a missing store can't leave the live spotlight
    // with a shape that was never saved.
    NEED(p, app, overlay, kOverlayMissing);
    NEED(stores, app, stores, kStoresMissing);
    p->set_spotlight_shape(shape);
    // The lambda writes one field of the record that update hands it. Writing back a whole record
    // read earlier would lose a wheel or middle-button change made in between.
    config::update_spotlight_config(*stores, [shape](config::SpotlightConfig& c) { c.shape = shape; });
    return ok();
}
base::Status set_spotlight_middle_button_invoke(App& app, bool enabled) {
    NEED(p, app, overlay, kOverlayMissing);
    NEED(stores, app, stores, kStoresMissing);
    // Saved first, then applied to the running overlay; the live call is still needed, because
    // this update is given only the stores and not the port.
    config::update_spotlight_config(*stores, [enabled](config::SpotlightConfig& c) { c.middle_button_invoke = enabled; });
    p->set_spotlight_middle_button_enabled(enabled);
    return ok();
}
// Changes only the stored record, so it needs no overlay port and works without one; nothing here
// notifies an open spotlight.
base::Status set_spotlight_wheel_shortcuts(App& app, bool enabled) {
    NEED(stores, app, stores, kStoresMissing);
    config::update_spotlight_config(*stores, [enabled](config::SpotlightConfig& c) { c.wheel_shortcuts = enabled; });
    return ok();
}
// return_focus stays optional all the way to the port, which can therefore tell a page that left
// it out from one that sent false.
base::Status open_spotlight_window(App& app, optional<bool> return_focus) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->open_spotlight_window(app, return_focus);
}
// Unlike set_spotlight_shape, this has no live half: the new shape is stored and no overlay method
// is called.
base::Status set_magnifier_shape(App& app, LensShape shape) {
    NEED(stores, app, stores, kStoresMissing);
    config::update_magnifier_config(*stores, [shape](config::MagnifierConfig& c) { c.shape = shape; });
    return ok();
}
base::Status set_magnifier_wheel_shortcuts(App& app, bool enabled) {
    NEED(stores, app, stores, kStoresMissing);
    config::update_magnifier_config(*stores, [enabled](config::MagnifierConfig& c) { c.wheel_shortcuts = enabled; });
    return ok();
}
base::Status open_magnifier_window(App& app) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->open_magnifier_window(app);
}
base::Status close_magnifier_window(App& app) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->close_magnifier_window(app);
}
base::Result<bool> dismiss_zoom_on_escape(App& app) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->dismiss_zoom_on_escape(app);
}
// The reply may be held back until the canvas page reports through screenzoom_canvas_ready, so a
// caller must not block the thread that has to deliver that report.
base::Status screenzoom_close(App& app, optional<bool> clear_ink) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->screenzoom_close(app, clear_ink);
}
// The canvas page's confirmation, which ends the wait of pending screenzoom_close calls. Session
// and revision go to the port unchecked, so matching them to the current zoom is up to the port.
base::Status screenzoom_canvas_ready(App& app, const Caller& w, u64 session, u64 revision, bool active) {
    // Only the canvas page may empty the link, release the restore waiters or reveal itself.
    if (w.label != "canvas") return ok();
    NEED(p, app, overlay, kOverlayMissing);
    return p->screenzoom_canvas_ready(app, session, revision, active);
}
base::Status screenshot_save(App& app) {
    NEED(p, app, screenshots, kScreenshotsMissing);
    return p->screenshot_save(app);
}
// There are three outcomes: a string, an empty optional, which is still a success, and an error.
// Keep the last two apart when changing this.
base::Result<optional<string>> screenshot_choose_directory(App& app, const Caller& w) {
    NEED(p, app, screenshots, kScreenshotsMissing);
    return p->screenshot_choose_directory(app, w);
}
base::Status brush_diagnostics_resources(App& app, string session) {
    // Checked before the port lookup, so a malformed session gets kInvalidSession even without an
    // overlay, and the sampler never receives one.
    if (!brush_diagnostics::valid_session(session)) return base::fail(brush_diagnostics::kInvalidSession);
    NEED(p, app, overlay, kOverlayMissing);
    return p->sample_brush_resources(session);
}

// ---- canvas, whiteboard, countdown

base::Status set_canvas_visible(App& app, bool visible, optional<string> trace, optional<CanvasVisibilitySource> source) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->set_canvas_visible(app, visible, trace, source);
}
base::Status set_canvas_ignore_cursor_events(App& app, bool ignore) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->set_canvas_ignore_cursor_events(app, ignore);
}
// One name becomes both the body and the port method it calls, so the two must be spelled alike.
// It fits only methods that take just App& and whose result converts to base::Status; the setters
// with a further argument are written out below.
#define OVERLAY_FORWARD(name)                         \
    base::Status name(App& app) {                     \
        NEED(p, app, overlay, kOverlayMissing);       \
        return p->name(app);                          \
    }
// No semicolons follow these lines because each expands to a complete function definition.
OVERLAY_FORWARD(open_whiteboard_window)
OVERLAY_FORWARD(close_whiteboard_window)
OVERLAY_FORWARD(whiteboard_snap_to_aspect_16_9)
OVERLAY_FORWARD(open_countdown_window)
OVERLAY_FORWARD(focus_countdown_window)
OVERLAY_FORWARD(enter_countdown_floating_mode)
OVERLAY_FORWARD(exit_countdown_floating_mode)
OVERLAY_FORWARD(show_countdown_floating_window)
OVERLAY_FORWARD(hide_countdown_floating_window)
OVERLAY_FORWARD(open_quick_draw_window)
#undef OVERLAY_FORWARD
base::Status set_whiteboard_fullscreen(App& app, bool fullscreen) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->set_whiteboard_fullscreen(app, fullscreen);
}
base::Status set_whiteboard_aspect_lock(App& app, bool locked) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->set_whiteboard_aspect_lock(app, locked);
}

}  // namespace

// Appends to the caller's table, and is the only way out for the bodies above, which are local to
// this file. After the two flags, each row lists one source per body parameter, in the same order:
// for screenzoom_canvas_wheel, app_, win, sessionId and steps fill app, w, session and steps. The
// quoted names are what pages send, so renaming a C++ parameter is harmless but changing a string
// breaks its callers.
void add_tools_rows(std::vector<Row>& t) {
    using namespace body;
    // Synchronous: overlay tools.
    t.push_back(make_row<&screenshot_directory>("screenshot_directory", S, W, app_));
    // A copy of the zoom's canvas link, taken under its lock.
    t.push_back(
        read_only(make_row<&screenzoom_canvas_state>("screenzoom_canvas_state", S, W, app_)));
    // Not wrapped in read_only like the row above, because it steps the zoom. A read-only
    // synchronous row may be answered directly on a waiting transport thread, away from the main
    // thread.
    t.push_back(make_row<&screenzoom_canvas_wheel>("screenzoom_canvas_wheel", S, W, app_, win, req<u64>("sessionId"),
                                                   req<i32>("steps")));
    // hidden fills the App& parameter here, in the place where other rows have app_.
    t.push_back(make_row<&screenzoom_open_prepared>("screenzoom_open_prepared", S, W, hidden, win, req<u64>("requestId"),
                                                    req<bool>("empty")));
    t.push_back(make_row<&desktop_brush_cursor_ready>("desktop_brush_cursor_ready", S, W, hidden, win, req<string>("id"),
                                                      req<bool>("cursorVisible")));
    t.push_back(make_row<&close_spotlight_if_open>("close_spotlight_if_open", S, W, app_));
    // Spotlight, magnifier, screen zoom, screenshots.
    t.push_back(make_row<&brush_diagnostics_resources>("brush_diagnostics_resources", A, B, hidden, req<string>("session")));
    t.push_back(make_row<&close_magnifier_window>("close_magnifier_window", A, W, app_));
    t.push_back(make_row<&dismiss_zoom_on_escape>("dismiss_zoom_on_escape", A, B, app_));
    t.push_back(make_row<&open_magnifier_window>("open_magnifier_window", A, W, app_));
    // The page's returnFocusToSettings arrives in the body as return_focus; opt lets the page
    // leave it out.
    t.push_back(make_row<&open_spotlight_window>("open_spotlight_window", A, W, app_,
                                                 opt<bool>("returnFocusToSettings")));
    t.push_back(make_row<&screenshot_choose_directory>("screenshot_choose_directory", A, B, app_, win));
    t.push_back(make_row<&screenshot_save>("screenshot_save", A, B, app_));
    t.push_back(make_row<&screenzoom_canvas_ready>("screenzoom_canvas_ready", A, W, app_, win, req<u64>("sessionId"),
                                                   req<u64>("revision"), req<bool>("active")));
    // Its second flag differs from that of screenzoom_canvas_ready on purpose: closes wait for
    // that call, and if many of them held the threads it runs on, the confirmation could not get
    // through and they would all wait on.
    t.push_back(make_row<&screenzoom_close>("screenzoom_close", A, B, app_, opt<bool>("clearInk")));
    t.push_back(make_row<&set_magnifier_shape>("set_magnifier_shape", A, W, app_, req<LensShape>("shape")));
    t.push_back(make_row<&set_magnifier_wheel_shortcuts>("set_magnifier_wheel_shortcuts", A, W, app_,
                                                         req<bool>("enabled")));
    t.push_back(make_row<&set_spotlight_middle_button_invoke>("set_spotlight_middle_button_invoke", A, W, app_,
                                                              req<bool>("enabled")));
    // spotlight_state hands the body the overlay port itself, matching its OverlayPort& parameter;
    // app_ would not fit.
    t.push_back(make_row<&set_spotlight_opacity>("set_spotlight_opacity", A, O, spotlight_state, req<float>("opacity")));
    t.push_back(make_row<&set_spotlight_shape>("set_spotlight_shape", A, W, app_, req<LensShape>("shape")));
    // Slider values must apply in arrival order: sizes 100 to 399 sent back to back have to end at
    // 399. With the flags of the shape row, an older value could land last.
    t.push_back(make_row<&set_spotlight_size>("set_spotlight_size", A, O, spotlight_state, req<float>("size")));
    t.push_back(make_row<&set_spotlight_wheel_shortcuts>("set_spotlight_wheel_shortcuts", A, W, app_,
                                                         req<bool>("enabled")));
    // Canvas, whiteboard, countdown.
    t.push_back(make_row<&close_whiteboard_window>("close_whiteboard_window", A, W, app_));
    t.push_back(make_row<&enter_countdown_floating_mode>("enter_countdown_floating_mode", A, W, app_));
    t.push_back(make_row<&exit_countdown_floating_mode>("exit_countdown_floating_mode", A, W, app_));
    t.push_back(make_row<&focus_countdown_window>("focus_countdown_window", A, W, app_));
    t.push_back(make_row<&hide_countdown_floating_window>("hide_countdown_floating_window", A, W, app_));
    t.push_back(make_row<&open_countdown_window>("open_countdown_window", A, W, app_));
    t.push_back(make_row<&open_quick_draw_window>("open_quick_draw_window", A, W, app_));
    t.push_back(make_row<&open_whiteboard_window>("open_whiteboard_window", A, B, app_));
    t.push_back(make_row<&set_canvas_ignore_cursor_events>("set_canvas_ignore_cursor_events", A, W, app_,
                                                           req<bool>("ignore")));
    // Sources are matched by position, so cursorTraceId becomes trace. Both it and source may be
    // absent, while visible must be sent.
    t.push_back(make_row<&set_canvas_visible>("set_canvas_visible", A, B, app_, req<bool>("visible"),
                                              opt<string>("cursorTraceId"), opt<CanvasVisibilitySource>("source")));
    t.push_back(make_row<&set_whiteboard_aspect_lock>("set_whiteboard_aspect_lock", A, W, app_, req<bool>("locked")));
    t.push_back(make_row<&set_whiteboard_fullscreen>("set_whiteboard_fullscreen", A, W, app_, req<bool>("fullscreen")));
    t.push_back(make_row<&show_countdown_floating_window>("show_countdown_floating_window", A, W, app_));
    t.push_back(make_row<&whiteboard_snap_to_aspect_16_9>("whiteboard_snap_to_aspect_16_9", A, W, app_));
}

}  // namespace tamberlo_desktop_lib::command
