// The bodies of the page commands and the table that declares every one of them once.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "base/log.h"
#include "desktop/app/brush_diagnostics.h"
#include "desktop/command/bodies.h"
#include "desktop/command/table.h"
#include "desktop/app/config.h"
#include "cursor_protocol/local_path.h"
#include "desktop/window/cursor/cursor_paths.h"
#include "desktop/window/toolbar/toolbar.h"
#include "desktop/window/toolbar/toolbar_bookmarks.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::command {

namespace cp = cursor_protocol;
using std::optional;
using std::string;
using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return out;
}

namespace {

std::atomic<bool> g_toolbar_settings_visible{false};

// The port a body needs, or the text that says it is missing.
#define NEED(port_var, app, getter, missing)             \
    auto port_var = ports(app).getter();                 \
    if (!port_var) return base::fail(missing)

template <class F>
auto on_main(App& app, F&& fn) {
    if (app.on_main_thread()) return fn();
    return app.run_on_main(std::forward<F>(fn)).get();
}

base::Status ok() { return {}; }

// Names and routes from pages are short; a megabyte of one is refused before it is looked up,
// stored or logged.
constexpr std::size_t kMaxHotkeyNameBytes = 128;
constexpr std::size_t kMaxSettingsPathBytes = 256;

base::Status bounded(std::string_view command, std::string_view key, std::string_view text, std::size_t max,
                     std::string_view what) {
    if (text.size() <= max) return {};
    return base::fail(invalid_args(key, command,
                                   json::invalid_length(text.size(), std::string(what) + " of at most " +
                                                                         std::to_string(max) + " bytes")));
}

// A number the pages send from a slider: finite and inside the slider's range, else refused.
base::Result<double> in_range(std::string_view command, std::string_view key, double value, double lo, double hi,
                              std::string_view what) {
    if (std::isfinite(value) && value >= lo && value <= hi) return value;
    const std::string found = std::isnan(value) ? "NaN" : std::isinf(value) ? (value > 0 ? "inf" : "-inf")
                                                                            : json::format_f64(value);
    return base::fail(invalid_args(key, command, json::invalid_value("floating point `" + found + "`", what)));
}

// A number that reaches a drawing or window size: finite, then clamped.
template <class T>
base::Result<T> finite_clamped(std::string_view command, std::string_view key, T value, T lo, T hi) {
    if (!std::isfinite(value)) {
        const std::string text = std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
        return base::fail(invalid_args(key, command,
                                       json::invalid_value("floating point `" + text + "`",
                                                           std::is_same_v<T, float> ? "a finite f32" : "a finite f64")));
    }
    return std::clamp(value, lo, hi);
}

// ---- tutorial (synchronous)

base::Result<u64> onboarding_begin(App& app, const Caller& w) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->begin(app, w);
}
base::Status onboarding_end(App& app, const Caller& w, u64 session) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->end(app, w, session);
}
base::Status onboarding_page(App& app, const Caller& w, u64 session, u8 page) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->page(app, w, session, page);
}
base::Status onboarding_preview_skin(App& app, const Caller& w, u64 session, u64 index) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->preview_skin(app, w, session, index);
}
base::Status onboarding_clear_skin_preview(App& app, const Caller& w, u64 session) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->clear_skin_preview(app, w, session);
}
base::Result<bool> onboarding_stop_tool(App& app, const Caller& w) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->stop_tool(app, w);
}
base::Status onboarding_trial_ready(App& app, const Caller& w, u64 session, u64 request) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->trial_ready(app, w, session, request);
}

base::Result<optional<GuideState>> onboarding_guide_state(App& app) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->guide_state();
}
base::Result<optional<TrialRequest>> onboarding_trial_state(App& app) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->trial_state();
}

// ---- overlay tools (synchronous)

base::Result<std::filesystem::path> screenshot_directory(App& app) {
    NEED(p, app, screenshots, kScreenshotsMissing);
    return p->screenshot_directory(app);
}
base::Result<optional<ScreenZoomCanvasState>> screenzoom_canvas_state(App& app) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->screenzoom_canvas_state(app);
}
base::Status screenzoom_canvas_wheel(App& app, const Caller& w, u64 session, i32 steps) {
    // Only the canvas page steps the zoom it draws over.
    if (w.label != "canvas") return ok();
    NEED(p, app, overlay, kOverlayMissing);
    p->screenzoom_canvas_wheel(app, session, steps);
    return ok();
}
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

// ---- toolbar (synchronous)

base::Status dismiss_floating_ball_hover_guide(App& app, const Caller& w) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->dismiss_floating_ball_hover_guide(w);
}
base::Status refresh_floating_ball_hover_guide(App& app, const Caller& w, i32 width) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->refresh_floating_ball_hover_guide(w, width);
}
base::Status set_toolbar_ball_size(App& app, u64 size) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->set_toolbar_ball_size(app, size);
}
base::Status set_toolbar_hit_regions(App& app, std::vector<ToolbarHitRegion> regions) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_hit_regions(std::move(regions));
    return ok();
}
base::Status set_toolbar_tool_metrics(App& app, i32 width, bool frame, bool opacity_panel) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_tool_metrics(app, width, frame, opacity_panel);
    return ok();
}

// ---- presentation (synchronous)

base::Result<PowerPointState> powerpoint_status(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->status_snapshot(app);
}
base::Status powerpoint_open_screenshot_folder(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->open_screenshot_folder(app);
}
base::Status powerpoint_set_auto_detection(App& app, bool enabled, optional<bool> annotate, optional<bool> screenshot,
                                           optional<bool> wps) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->set_auto_detection(app, enabled, annotate, screenshot, wps);
}
base::Result<bool> powerpoint_annotations_saved(App& app, const Caller& w, string request, bool saved) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->annotations_saved(app, w, request, saved);
}
base::Result<bool> powerpoint_capture_prepared(App& app, const Caller& w, string request, optional<string> document) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->capture_prepared(app, w, request, document);
}
base::Result<bool> powerpoint_page_ready(App& app, const Caller& w, string session, i32 slide, u64 epoch,
                                         optional<InkLoadTiming> timing) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->page_ready(app, w, session, slide, epoch, timing);
}
base::Result<bool> powerpoint_canvas_ready(App& app, const Caller& w, string session, i32 slide, u64 epoch,
                                           optional<CanvasReadyTiming> timing) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->canvas_ready(app, w, session, slide, epoch, timing);
}
base::Result<bool> powerpoint_set_capture_hint(App& app, const Caller& w, string session, i32 slide, u64 epoch, optional<string> document,
                                               optional<string> ink) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->set_capture_hint(app, w, session, slide, epoch, document, ink);
}

// ---- hotkeys, tutorial try-outs, shell windows

base::Result<std::vector<Hotkey>> hotkey_list(App& app) {
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->list(app);
}
base::Result<Hotkey> hotkey_get(App& app, string name) {
    if (auto fits = bounded("hotkey_get", "name", name, kMaxHotkeyNameBytes, "a hotkey name"); !fits)
        return std::unexpected(fits.error());
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->get(app, name);
}
base::Result<Hotkey> hotkey_register(App& app, string name, string value) {
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->register_hotkey(app, name, value);
}
base::Status hotkey_unregister(App& app, string name) {
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->unregister(app, name);
}
base::Result<std::vector<Hotkey>> hotkey_reset(App& app, optional<std::vector<Hotkey>> hotkeys) {
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->reset(app, hotkeys);
}
base::Status hotkey_set_smart_shape_enabled(App& app, bool enabled) {
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->set_smart_shape_enabled(app, enabled);
}
base::Status onboarding_start_tool(App& app, const Caller& w, u64 session, string tool, optional<string> geo,
                                   optional<string> background) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->start_tool(app, w, session, tool, geo, background);
}
base::Status onboarding_toolbar_tool(App& app, const Caller& w, u64 session, string tool, optional<string> geo,
                                     optional<nlohmann::json> style) {
    NEED(p, app, onboarding, kOnboardingMissing);
    return p->toolbar_tool(app, w, session, tool, geo, style);
}
base::Status prepare_update(App& app, const Caller& w) {
    NEED(p, app, shell_windows, kShellWindowsMissing);
    return p->prepare_update(app, w);
}
base::Status open_update_window(App& app) {
    NEED(p, app, shell_windows, kShellWindowsMissing);
    return p->open_update_window(app);
}
base::Status open_settings_window(App& app, optional<string> path) {
    if (path) {
        if (auto fits = bounded("open_settings_window", "path", *path, kMaxSettingsPathBytes, "a settings path"); !fits)
            return fits;
    }
    NEED(p, app, shell_windows, kShellWindowsMissing);
    return p->open_settings_window(app, path);
}
base::Status close_windows(App& app, const Caller& w) {
    // Only the update page needs every other window gone (a required update); from any other page
    // this would close the pen and the toolbar for the rest of the run.
    if (w.label != "update") return base::fail("close_windows is only for the update window");
    // Every webview window but the update window, the caller, which must survive.
    for (const auto& window : app.windows()) {
        if (!window->is_webview() || window->label() == "update") continue;
        auto closed = on_main(app, [&window] { return window->close(); });
        if (!closed) {
            base::log::warn(kTarget, "update could not close window " + window->label() + ": " + closed.error());
        }
    }
    return ok();
}
base::Status update_tray_menu(App& app) {
    base::log::info(kTarget, "tray.menu_update requested reason=language_change");
    NEED(p, app, shell_windows, kShellWindowsMissing);
    return p->update_tray_menu(app);
}
base::Status open_log_directory(App& app) {
    if (app.paths().local_app_data.empty()) return base::fail("could not determine the local data folder");
    const std::filesystem::path folder = app.paths().local_app_data / "logs";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::fail(ec.message());
    base::log::info(kTarget, "support.open_log_directory requested");
    NEED(p, app, shell_windows, kShellWindowsMissing);
    auto text = path_text(folder);
    if (!text) return std::unexpected(text.error());
    return p->open_path(*text);
}

// ---- spotlight, magnifier, screen zoom, screenshots

base::Status set_spotlight_size(OverlayPort& p, float size) {
    auto safe = finite_clamped("set_spotlight_size", "size", size, kSpotlightSizeMin, kSpotlightSizeMax);
    if (!safe) return std::unexpected(safe.error());
    p.set_spotlight_size(*safe);
    return ok();
}
base::Status set_spotlight_opacity(OverlayPort& p, float opacity) {
    auto safe = finite_clamped("set_spotlight_opacity", "opacity", opacity, kSpotlightOpacityMin, kSpotlightOpacityMax);
    if (!safe) return std::unexpected(safe.error());
    p.set_spotlight_opacity(*safe);
    return ok();
}
// The stored records change field by field; config's update keeps each read-change-write whole.
base::Status set_spotlight_shape(App& app, LensShape shape) {
    NEED(p, app, overlay, kOverlayMissing);
    NEED(stores, app, stores, kStoresMissing);
    p->set_spotlight_shape(shape);
    config::update_spotlight_config(*stores, [shape](config::SpotlightConfig& c) { c.shape = shape; });
    return ok();
}
base::Status set_spotlight_middle_button_invoke(App& app, bool enabled) {
    NEED(p, app, overlay, kOverlayMissing);
    NEED(stores, app, stores, kStoresMissing);
    config::update_spotlight_config(*stores, [enabled](config::SpotlightConfig& c) { c.middle_button_invoke = enabled; });
    p->set_spotlight_middle_button_enabled(enabled);
    return ok();
}
base::Status set_spotlight_wheel_shortcuts(App& app, bool enabled) {
    NEED(stores, app, stores, kStoresMissing);
    config::update_spotlight_config(*stores, [enabled](config::SpotlightConfig& c) { c.wheel_shortcuts = enabled; });
    return ok();
}
base::Status open_spotlight_window(App& app, optional<bool> return_focus) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->open_spotlight_window(app, return_focus);
}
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
base::Status screenzoom_close(App& app, optional<bool> clear_ink) {
    NEED(p, app, overlay, kOverlayMissing);
    return p->screenzoom_close(app, clear_ink);
}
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
base::Result<optional<string>> screenshot_choose_directory(App& app, const Caller& w) {
    NEED(p, app, screenshots, kScreenshotsMissing);
    return p->screenshot_choose_directory(app, w);
}
base::Status brush_diagnostics_resources(App& app, string session) {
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
#define OVERLAY_FORWARD(name)                         \
    base::Status name(App& app) {                     \
        NEED(p, app, overlay, kOverlayMissing);       \
        return p->name(app);                          \
    }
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

// ---- toolbar window

base::Status start_toolbar_touch_drag(App& app, u32 pointer, u64 drag) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->start_toolbar_touch_drag(app, pointer, drag);
}
base::Result<bool> set_toolbar_drag_position(App& app, i32 x, i32 y, u64 drag, u64 sequence, double sent_at) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->set_toolbar_drag_position(app, x, y, drag, sequence, sent_at);
}
base::Status stop_toolbar_touch_drag(App& app, u64 drag) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->stop_toolbar_touch_drag(app, drag);
    return ok();
}
base::Status notify_toolbar_touch_interaction(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->notify_toolbar_touch_interaction(app);
    return ok();
}
base::Status set_toolbar_dragging(App& app, bool dragging) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_dragging(app, dragging);
    return ok();
}
base::Status set_toolbar_settings_visible(bool visible) {
    g_toolbar_settings_visible.store(visible);
    return ok();
}
base::Status set_toolbar_expanded(App& app, bool expanded) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_expanded(app, expanded);
    return ok();
}
base::Result<bool> get_toolbar_expanded(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->is_toolbar_expanded();
}
base::Status set_toolbar_layout(App& app, string layout, string previous) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_layout(app, previous, layout);
    return ok();
}
base::Status set_toolbar_direction(App& app, string direction) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_direction(app, direction);
    return ok();
}
base::Status set_toolbar_visible(App& app, bool visible) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_visible(app, visible);
    return ok();
}
base::Status set_toolbar_protected(App& app, bool enabled) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->set_toolbar_protected(app, enabled);
}

// ---- floating-ball menu, hover guide, bookmarks

// Only the toolbar opens bookmarks, and only what the user stored: a page can write a program into
// its folders and would otherwise have it run.
base::Status open_toolbar_bookmark(App& app, const Caller& w, string target) {
    const auto refused = [&] { return base::fail("failed to open target: " + target); };
    if (w.label != "toolbar") return refused();
    auto stores = ports(app).stores();
    if (!stores) return refused();
    auto store = stores->open(window::toolbar::kStoreFile, shell::StoreOptions{{}, false});
    if (!store) return refused();
    if (auto checked = window::toolbar::check_bookmark_target((*store)->get("bookmarkSchemeConfig"),
                                                              (*store)->get("bookmarks"), target);
        !checked)
        return checked;
    NEED(p, app, toolbar, kToolbarMissing);
    return p->open_toolbar_bookmark(target);
}
base::Result<optional<string>> get_website_favicon_cached(App& app, string url) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->get_website_favicon_cached(app, url);
}
base::Result<optional<string>> get_local_file_icon(App& app, string path) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->get_local_file_icon(path);
}
base::Result<bool> show_floating_ball_hover_guide(App& app, const Caller& w) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->show_floating_ball_hover_guide(w);
}
base::Status set_toolbar_bookmark_hover(App& app, bool hovered, optional<string> mode) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->set_toolbar_bookmark_hover(app, hovered, mode);
    return ok();
}
base::Status refresh_toolbar_logo(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->refresh_toolbar_logo(app);
}
base::Result<optional<ContextMenuPayload>> get_context_menu_payload(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->get_context_menu_payload();
}
base::Status hide_context_menu(App& app) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->hide_context_menu(app);
    return ok();
}
base::Status select_context_menu_item(App& app, string id) {
    NEED(p, app, toolbar, kToolbarMissing);
    p->hide_context_menu(app);
    dispatch_menu_item(app, id);
    return ok();
}
base::Status open_context_menu(App& app, const Caller& w, ContextMenuPayload payload) {
    NEED(p, app, toolbar, kToolbarMissing);
    return p->open_context_menu(app, w, payload);
}

// ---- cursor skin

base::Status set_skin(App& app, CursorPort& p, optional<SkinData> data, optional<bool> wait_for_native) {
    if (auto allowed = window::cursor::check_skin_paths(app, data); !allowed) return allowed;
    if (wait_for_native.value_or(false)) return p.request_native_skin(cp::NativeSkinRequest::Skin{std::move(data)});
    return p.send_cursor_action(cp::Action::ChangeSkin{std::move(data)});
}
base::Status set_skin_size(CursorPort& p, double size, optional<bool> wait_for_native) {
    auto safe = in_range("set_skin_size", "size", size, kSkinSizeLowest, kSkinSizeHighest,
                         "a size in pixels from 24 to 500");
    if (!safe) return std::unexpected(safe.error());
    if (wait_for_native.value_or(false)) return p.request_native_skin(cp::NativeSkinRequest::Size{*safe});
    return p.send_cursor_action(cp::Action::ChangeSize{*safe});
}
base::Status set_skin_opacity(CursorPort& p, double opacity) {
    auto safe = in_range("set_skin_opacity", "opacity", opacity, kSkinOpacityMin, kSkinOpacityMax,
                         "an opacity from 0 to 1");
    if (!safe) return std::unexpected(safe.error());
    return p.send_cursor_action(cp::Action::SetOpacity{*safe});
}
base::Status set_skin_position(CursorPort& p, string position) {
    static const std::vector<std::string_view> names{"top-left", "top-right", "bottom-left", "bottom-right"};
    if (std::find(names.begin(), names.end(), position) == names.end()) {
        return base::fail(invalid_args("position", "set_skin_position", json::unknown_variant(position, names)));
    }
    return p.send_cursor_action(cp::Action::SetPosition{std::move(position)});
}
base::Status set_skin_always_visible(CursorPort& p, bool visible) { return p.set_permanent_always_visible(visible); }
base::Status set_skin_temporary_always_visible(CursorPort& p, const Caller& w, string source, bool visible) {
    return p.set_temporary_always_visible(w.label, source, visible);
}
base::Status set_skin_three_tap(CursorPort& p, bool enabled) {
    return p.send_cursor_action(cp::Action::SetThreeTap{enabled});
}
base::Status set_system_cursor_visible(CursorPort& p, bool visible) {
    return p.send_cursor_action(cp::Action::SetSystemCursorVisible{visible});
}
base::Status set_cursor_click_effect(CursorPort& p, bool enabled) {
    return p.send_cursor_action(cp::Action::SetClickEffect{enabled});
}
base::Result<optional<SkinData>> set_native_cursor_mode(App& app, CursorPort& p, bool enabled, optional<SkinData> data,
                                                        double size) {
    auto safe = finite_clamped("set_native_cursor_mode", "size", size, kSkinSizeMin, kSkinSizeMax);
    if (!safe) return std::unexpected(safe.error());
    optional<SkinData> skin = std::move(data);
    if (enabled) {
        NEED(packs, app, cursor_packs, kCursorPacksMissing);
        auto resolved = packs->resolve_builtin_skin(app, skin);
        if (!resolved) return std::unexpected(resolved.error());
        skin = std::move(*resolved);
    }
    if (auto allowed = window::cursor::check_skin_paths(app, skin); !allowed) return std::unexpected(allowed.error());
    if (auto sent = p.send_cursor_action(cp::Action::ChangeNativeCursorMode{enabled, skin, *safe}); !sent) {
        return std::unexpected(sent.error());
    }
    return skin;
}

// ---- cursor packs

base::Result<std::vector<NativePack>> list_native_cursor_packs(App& app) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->list(app);
}
// Importing and saving read files from page-supplied paths: only the settings window, where the pack
// editor lives, may ask for it.
constexpr std::string_view kPackEditorOnly = "Cursor pack imports and saves require the settings window";

base::Result<NativeCursorDraft> read_native_cursor_pack(App& app, const Caller& w, std::vector<string> paths,
                                                        optional<string> draft) {
    if (w.label != "settings") return base::fail(string(kPackEditorOnly));
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    for (const auto& path : paths) {
        // An empty path is no file of the user's either.
        if (path.empty()) return base::fail(cursor_protocol::kPathNotAllowed);
        if (auto allowed = window::cursor::check_cursor_path(app, path); !allowed)
            return std::unexpected(allowed.error());
    }
    return p->read(app, paths, draft);
}
base::Result<NativePack> save_native_cursor_pack(App& app, const Caller& w, optional<string> draft, string name,
                                                 std::map<string, string> roles,
                                                 optional<std::map<string, CursorHotspot>> hotspots,
                                                 optional<string> pack) {
    if (w.label != "settings") return base::fail(string(kPackEditorOnly));
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->save(app, draft, name, roles, hotspots, pack);
}
base::Result<NativeCursorDraft> read_saved_native_cursor_pack(App& app, string pack) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->read_saved(app, pack);
}
base::Status delete_native_cursor_pack(App& app, string pack) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->delete_pack(app, pack);
}
base::Status discard_native_cursor_draft(App& app, string draft) {
    NEED(p, app, cursor_packs, kCursorPacksMissing);
    return p->discard_draft(app, draft);
}

// ---- presentation bridge and annotation store

base::Result<PowerPointState> powerpoint_connect(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->connect(app);
}
base::Status open_powerpoint_controls(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->open_controls(app);
}
base::Result<PowerPointState> powerpoint_auto_connect(App& app, string window_id) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->auto_connect(app, window_id);
}
base::Result<PowerPointState> powerpoint_disconnect(App& app) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->disconnect(app);
}
base::Result<PowerPointState> powerpoint_end_show(App& app, string session) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->end_show(app, session);
}
base::Result<PowerPointState> powerpoint_navigate(App& app, i32 direction, string session, i32 slide) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->navigate(app, direction, session, slide);
}
base::Status powerpoint_controls_layout(App& app, const Caller& w, ControlsLayout layout) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->controls_layout(app, w, layout);
}
base::Status powerpoint_reset_annotations(App& app, string session, i32 slide, u64 epoch, string scope) {
    NEED(p, app, presentation, kPresentationMissing);
    return p->reset_annotations(app, session, slide, epoch, scope);
}
base::Result<std::vector<i32>> powerpoint_list_annotations(App& app, string document) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->list(app, document);
}
base::Result<AnnotationReadReply> powerpoint_read_annotations(App& app, string document, i32 slide) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->read(app, document, slide);
}
base::Status powerpoint_write_annotations(App& app, string document, i32 slide, string data) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->write(app, document, slide, data);
}
base::Status powerpoint_clear_annotation_files(App& app, string document, optional<i32> slide) {
    NEED(p, app, annotations, kAnnotationsMissing);
    return p->clear(app, document, slide);
}

#undef NEED

// ---- the table

constexpr Mode S = Mode::Sync;
constexpr Mode A = Mode::Async;
constexpr Exec W = Exec::Worker;
constexpr Exec B = Exec::Blocking;
constexpr Exec O = Exec::Ordered;
constexpr Exec OB = Exec::OrderedBlocking;
constexpr auto app_ = app_param;
constexpr auto win = window_param;
constexpr auto plain_win = plain_window_param;
constexpr auto hidden = hidden_app_param;
const State_<CursorPort> cursor_state{"CursorState", &Ports::cursor, kCursorMissing};
const State_<OverlayPort> spotlight_state{"window::spotlight::State", &Ports::overlay, kOverlayMissing};

template <class T>
constexpr Req<T> req(std::string_view key) {
    return {key};
}
template <class T>
constexpr Opt<T> opt(std::string_view key) {
    return {key};
}

std::vector<Row> build_rows() {
    using HitRegions = std::vector<ToolbarHitRegion>;
    using Strings = std::vector<string>;
    using StringMap = std::map<string, string>;
    using HotspotMap = std::map<string, CursorHotspot>;
    std::vector<Row> t;
    t.reserve(122);
    // Synchronous: tutorial.
    t.push_back(make_row<&onboarding_begin>("onboarding_begin", S, W, app_, win));
    t.push_back(make_row<&onboarding_end>("onboarding_end", S, W, app_, win, req<u64>("sessionId")));
    t.push_back(make_row<&onboarding_page>("onboarding_page", S, W, app_, win, req<u64>("sessionId"), req<u8>("page")));
    t.push_back(make_row<&onboarding_preview_skin>("onboarding_preview_skin", S, W, app_, win, req<u64>("sessionId"),
                                                   req<u64>("index")));
    t.push_back(make_row<&onboarding_clear_skin_preview>("onboarding_clear_skin_preview", S, W, app_, win,
                                                         req<u64>("sessionId")));
    t.push_back(make_row<&onboarding_stop_tool>("onboarding_stop_tool", S, W, app_, win));
    t.push_back(make_row<&onboarding_trial_ready>("onboarding_trial_ready", S, W, app_, win, req<u64>("sessionId"),
                                                  req<u64>("requestId")));
    t.push_back(make_row<&onboarding_guide_state>("onboarding_guide_state", S, W, hidden));
    t.push_back(make_row<&onboarding_trial_state>("onboarding_trial_state", S, W, hidden));
    // Synchronous: overlay tools.
    t.push_back(make_row<&screenshot_directory>("screenshot_directory", S, W, app_));
    t.push_back(make_row<&screenzoom_canvas_state>("screenzoom_canvas_state", S, W, app_));
    t.push_back(make_row<&screenzoom_canvas_wheel>("screenzoom_canvas_wheel", S, W, app_, win, req<u64>("sessionId"),
                                                   req<i32>("steps")));
    t.push_back(make_row<&screenzoom_open_prepared>("screenzoom_open_prepared", S, W, hidden, win, req<u64>("requestId"),
                                                    req<bool>("empty")));
    t.push_back(make_row<&desktop_brush_cursor_ready>("desktop_brush_cursor_ready", S, W, hidden, win, req<string>("id"),
                                                      req<bool>("cursorVisible")));
    t.push_back(make_row<&close_spotlight_if_open>("close_spotlight_if_open", S, W, app_));
    // Synchronous: toolbar and floating ball.
    t.push_back(make_row<&dismiss_floating_ball_hover_guide>("dismiss_floating_ball_hover_guide", S, W, hidden, win));
    t.push_back(make_row<&refresh_floating_ball_hover_guide>("refresh_floating_ball_hover_guide", S, W, hidden, win,
                                                             req<i32>("width")));
    t.push_back(make_row<&set_toolbar_ball_size>("set_toolbar_ball_size", S, W, app_, req<u64>("size")));
    t.push_back(make_row<&set_toolbar_hit_regions>("set_toolbar_hit_regions", S, W, hidden, req<HitRegions>("regions")));
    t.push_back(make_row<&set_toolbar_tool_metrics>("set_toolbar_tool_metrics", S, W, app_,
                                                    req<i32>("horizontalDoubleLineWidth"), req<bool>("frameVisible"),
                                                    req<bool>("opacityPanelVisible")));
    // Synchronous: presentation.
    t.push_back(make_row<&powerpoint_status>("powerpoint_status", S, W, app_));
    t.push_back(make_row<&powerpoint_open_screenshot_folder>("powerpoint_open_screenshot_folder", S, W, app_));
    t.push_back(make_row<&powerpoint_set_auto_detection>("powerpoint_set_auto_detection", S, W, app_,
                                                         req<bool>("enabled"), opt<bool>("autoAnnotate"),
                                                         opt<bool>("autoScreenshot"), opt<bool>("supportWps")));
    t.push_back(make_row<&powerpoint_annotations_saved>("powerpoint_annotations_saved", S, W, app_, win,
                                                        req<string>("requestId"), req<bool>("saved")));
    t.push_back(make_row<&powerpoint_capture_prepared>("powerpoint_capture_prepared", S, W, app_, win,
                                                       req<string>("requestId"), opt<string>("documentId")));
    t.push_back(make_row<&powerpoint_page_ready>("powerpoint_page_ready", S, W, app_, win, req<string>("sessionId"),
                                                 req<i32>("slideId"), req<u64>("pageEpoch"),
                                                 opt<InkLoadTiming>("timing")));
    t.push_back(make_row<&powerpoint_canvas_ready>("powerpoint_canvas_ready", S, W, app_, win, req<string>("sessionId"),
                                                   req<i32>("slideId"), req<u64>("pageEpoch"),
                                                   opt<CanvasReadyTiming>("timing")));
    t.push_back(make_row<&powerpoint_set_capture_hint>("powerpoint_set_capture_hint", S, W, app_, win,
                                                       req<string>("sessionId"), req<i32>("slideId"),
                                                       req<u64>("pageEpoch"), opt<string>("documentId"),
                                                       opt<string>("inkRevision")));

    // Shell, hotkey, tutorial and support. The hotkey bodies, the window openers, close_windows
    // and the tray menu wait on the main thread: they run on the blocking pool, holding no worker.
    t.push_back(make_row<&close_windows>("close_windows", A, B, app_, win));
    t.push_back(make_row<&hotkey_get>("hotkey_get", A, B, app_, req<string>("name")));
    t.push_back(make_row<&hotkey_list>("hotkey_list", A, B, app_));
    t.push_back(make_row<&hotkey_register>("hotkey_register", A, B, app_, req<string>("name"), req<string>("value")));
    t.push_back(make_row<&hotkey_reset>("hotkey_reset", A, B, app_, opt<std::vector<Hotkey>>("hotkeys")));
    t.push_back(make_row<&hotkey_set_smart_shape_enabled>("hotkey_set_smart_shape_enabled", A, B, app_,
                                                          req<bool>("enabled")));
    t.push_back(make_row<&hotkey_unregister>("hotkey_unregister", A, B, app_, req<string>("name")));
    t.push_back(make_row<&onboarding_start_tool>("onboarding_start_tool", A, W, app_, win, req<u64>("sessionId"),
                                                 req<string>("tool"), opt<string>("geo"), opt<string>("background")));
    t.push_back(make_row<&onboarding_toolbar_tool>("onboarding_toolbar_tool", A, W, app_, win, req<u64>("sessionId"),
                                                   req<string>("tool"), opt<string>("geo"),
                                                   opt<nlohmann::json>("style")));
    t.push_back(make_row<&open_log_directory>("open_log_directory", A, B, app_));
    t.push_back(make_row<&open_settings_window>("open_settings_window", A, B, app_, opt<string>("path")));
    t.push_back(make_row<&open_update_window>("open_update_window", A, W, app_));
    t.push_back(make_row<&prepare_update>("prepare_update", A, B, hidden, win));
    t.push_back(make_row<&update_tray_menu>("update_tray_menu", A, B, app_));

    // Spotlight, magnifier, screen zoom, screenshots.
    t.push_back(make_row<&brush_diagnostics_resources>("brush_diagnostics_resources", A, B, hidden, req<string>("session")));
    t.push_back(make_row<&close_magnifier_window>("close_magnifier_window", A, W, app_));
    t.push_back(make_row<&dismiss_zoom_on_escape>("dismiss_zoom_on_escape", A, B, app_));
    t.push_back(make_row<&open_magnifier_window>("open_magnifier_window", A, W, app_));
    t.push_back(make_row<&open_spotlight_window>("open_spotlight_window", A, W, app_,
                                                 opt<bool>("returnFocusToSettings")));
    t.push_back(make_row<&screenshot_choose_directory>("screenshot_choose_directory", A, B, app_, win));
    t.push_back(make_row<&screenshot_save>("screenshot_save", A, B, app_));
    t.push_back(make_row<&screenzoom_canvas_ready>("screenzoom_canvas_ready", A, W, app_, win, req<u64>("sessionId"),
                                                   req<u64>("revision"), req<bool>("active")));
    t.push_back(make_row<&screenzoom_close>("screenzoom_close", A, B, app_, opt<bool>("clearInk")));
    t.push_back(make_row<&set_magnifier_shape>("set_magnifier_shape", A, W, app_, req<LensShape>("shape")));
    t.push_back(make_row<&set_magnifier_wheel_shortcuts>("set_magnifier_wheel_shortcuts", A, W, app_,
                                                         req<bool>("enabled")));
    t.push_back(make_row<&set_spotlight_middle_button_invoke>("set_spotlight_middle_button_invoke", A, W, app_,
                                                              req<bool>("enabled")));
    t.push_back(make_row<&set_spotlight_opacity>("set_spotlight_opacity", A, O, spotlight_state, req<float>("opacity")));
    t.push_back(make_row<&set_spotlight_shape>("set_spotlight_shape", A, W, app_, req<LensShape>("shape")));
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
    t.push_back(make_row<&set_canvas_visible>("set_canvas_visible", A, B, app_, req<bool>("visible"),
                                              opt<string>("cursorTraceId"), opt<CanvasVisibilitySource>("source")));
    t.push_back(make_row<&set_whiteboard_aspect_lock>("set_whiteboard_aspect_lock", A, W, app_, req<bool>("locked")));
    t.push_back(make_row<&set_whiteboard_fullscreen>("set_whiteboard_fullscreen", A, W, app_, req<bool>("fullscreen")));
    t.push_back(make_row<&show_countdown_floating_window>("show_countdown_floating_window", A, W, app_));
    t.push_back(make_row<&whiteboard_snap_to_aspect_16_9>("whiteboard_snap_to_aspect_16_9", A, W, app_));

    // Toolbar window.
    t.push_back(make_row<&get_toolbar_expanded>("get_toolbar_expanded", A, W, hidden));
    t.push_back(make_row<&notify_toolbar_touch_interaction>("notify_toolbar_touch_interaction", A, W, app_));
    t.push_back(make_row<&set_toolbar_direction>("set_toolbar_direction", A, W, app_, req<string>("direction")));
    t.push_back(make_row<&set_toolbar_drag_position>("set_toolbar_drag_position", A, O, app_, req<i32>("x"),
                                                     req<i32>("y"), req<u64>("dragId"), req<u64>("sequence"),
                                                     req<double>("sentAtMs")));
    t.push_back(make_row<&set_toolbar_dragging>("set_toolbar_dragging", A, W, app_, req<bool>("dragging")));
    t.push_back(make_row<&set_toolbar_expanded>("set_toolbar_expanded", A, W, app_, req<bool>("expanded")));
    t.push_back(make_row<&set_toolbar_layout>("set_toolbar_layout", A, W, app_, req<string>("layout"),
                                              req<string>("previousLayout")));
    t.push_back(make_row<&set_toolbar_protected>("set_toolbar_protected", A, W, app_, req<bool>("enabled")));
    t.push_back(make_row<&set_toolbar_settings_visible>("set_toolbar_settings_visible", A, W, req<bool>("visible")));
    t.push_back(make_row<&set_toolbar_visible>("set_toolbar_visible", A, W, app_, req<bool>("visible")));
    t.push_back(make_row<&start_toolbar_touch_drag>("start_toolbar_touch_drag", A, W, app_, req<u32>("pointerId"),
                                                    req<u64>("dragId")));
    t.push_back(make_row<&stop_toolbar_touch_drag>("stop_toolbar_touch_drag", A, W, app_, req<u64>("dragId")));

    // Floating-ball menu, hover guide, bookmarks.
    t.push_back(make_row<&get_context_menu_payload>("get_context_menu_payload", A, W, hidden));
    t.push_back(make_row<&get_local_file_icon>("get_local_file_icon", A, B, hidden, req<string>("path")));
    t.push_back(make_row<&get_website_favicon_cached>("get_website_favicon_cached", A, B, app_, req<string>("url")));
    t.push_back(make_row<&hide_context_menu>("hide_context_menu", A, W, app_));
    t.push_back(make_row<&open_context_menu>("open_context_menu", A, W, app_, plain_win,
                                             req<ContextMenuPayload>("payload")));
    t.push_back(make_row<&open_toolbar_bookmark>("open_toolbar_bookmark", A, B, hidden, win, req<string>("target")));
    t.push_back(make_row<&refresh_toolbar_logo>("refresh_toolbar_logo", A, W, app_));
    t.push_back(make_row<&select_context_menu_item>("select_context_menu_item", A, W, app_, req<string>("id")));
    t.push_back(make_row<&set_toolbar_bookmark_hover>("set_toolbar_bookmark_hover", A, W, app_, req<bool>("hovered"),
                                                      opt<string>("mode")));
    t.push_back(make_row<&show_floating_ball_hover_guide>("show_floating_ball_hover_guide", A, W, hidden, win));

    // Cursor skin and cursor packs.
    t.push_back(make_row<&delete_native_cursor_pack>("delete_native_cursor_pack", A, B, app_, req<string>("packId")));
    t.push_back(make_row<&discard_native_cursor_draft>("discard_native_cursor_draft", A, W, app_,
                                                       req<string>("draftId")));
    t.push_back(make_row<&list_native_cursor_packs>("list_native_cursor_packs", A, W, app_));
    t.push_back(make_row<&read_native_cursor_pack>("read_native_cursor_pack", A, B, app_, win, req<Strings>("paths"),
                                                   opt<string>("draftId")));
    t.push_back(make_row<&read_saved_native_cursor_pack>("read_saved_native_cursor_pack", A, B, app_,
                                                         req<string>("packId")));
    t.push_back(make_row<&save_native_cursor_pack>("save_native_cursor_pack", A, B, app_, win, opt<string>("draftId"),
                                                   req<string>("name"), req<StringMap>("roles"),
                                                   opt<HotspotMap>("hotspots"), opt<string>("packId")));
    t.push_back(make_row<&set_cursor_click_effect>("set_cursor_click_effect", A, W, cursor_state, req<bool>("enabled")));
    t.push_back(make_row<&set_native_cursor_mode>("set_native_cursor_mode", A, W, app_, cursor_state,
                                                  req<bool>("enabled"), opt<SkinData>("data"), req<double>("size")));
    t.push_back(make_row<&set_skin>("set_skin", A, B, app_, cursor_state, opt<SkinData>("data"), opt<bool>("waitForNative")));
    t.push_back(make_row<&set_skin_always_visible>("set_skin_always_visible", A, W, cursor_state, req<bool>("visible")));
    t.push_back(make_row<&set_skin_opacity>("set_skin_opacity", A, O, cursor_state, req<double>("opacity")));
    t.push_back(make_row<&set_skin_position>("set_skin_position", A, O, cursor_state, req<string>("position")));
    t.push_back(make_row<&set_skin_size>("set_skin_size", A, OB, cursor_state, req<double>("size"),
                                         opt<bool>("waitForNative")));
    t.push_back(make_row<&set_skin_temporary_always_visible>("set_skin_temporary_always_visible", A, O, cursor_state, win,
                                                             req<string>("source"), req<bool>("visible")));
    t.push_back(make_row<&set_skin_three_tap>("set_skin_three_tap", A, W, cursor_state, req<bool>("enabled")));
    t.push_back(make_row<&set_system_cursor_visible>("set_system_cursor_visible", A, W, cursor_state,
                                                     req<bool>("visible")));

    // Presentation bridge.
    t.push_back(make_row<&open_powerpoint_controls>("open_powerpoint_controls", A, B, app_));
    t.push_back(make_row<&powerpoint_auto_connect>("powerpoint_auto_connect", A, B, app_, req<string>("windowId")));
    t.push_back(make_row<&powerpoint_clear_annotation_files>("powerpoint_clear_annotation_files", A, B, app_,
                                                             req<string>("documentId"), opt<i32>("slideId")));
    t.push_back(make_row<&powerpoint_connect>("powerpoint_connect", A, B, app_));
    t.push_back(make_row<&powerpoint_controls_layout>("powerpoint_controls_layout", A, W, app_, win,
                                                      req<ControlsLayout>("layout")));
    t.push_back(make_row<&powerpoint_disconnect>("powerpoint_disconnect", A, B, app_));
    t.push_back(make_row<&powerpoint_end_show>("powerpoint_end_show", A, B, app_, req<string>("sessionId")));
    t.push_back(make_row<&powerpoint_list_annotations>("powerpoint_list_annotations", A, B, app_,
                                                       req<string>("documentId")));
    t.push_back(make_row<&powerpoint_navigate>("powerpoint_navigate", A, B, app_, req<i32>("direction"),
                                               req<string>("sessionId"), req<i32>("slideId")));
    t.push_back(make_row<&powerpoint_read_annotations>("powerpoint_read_annotations", A, B, app_,
                                                       req<string>("documentId"), req<i32>("slideId")));
    t.push_back(make_row<&powerpoint_reset_annotations>("powerpoint_reset_annotations", A, B, app_,
                                                        req<string>("sessionId"), req<i32>("slideId"),
                                                        req<u64>("pageEpoch"), req<string>("scope")));
    t.push_back(make_row<&powerpoint_write_annotations>("powerpoint_write_annotations", A, B, app_,
                                                        req<string>("documentId"), req<i32>("slideId"),
                                                        req<string>("data")));
    return t;
}

}  // namespace

std::span<const Row> rows() {
    static const std::vector<Row> table = build_rows();
    return table;
}

const Row* find_row(std::string_view name) {
    // Every name is 8 to 34 bytes long and none has 9: others are refused before hashing.
    if (name.size() < 8 || name.size() > 34 || name.size() == 9) return nullptr;
    static const std::unordered_map<std::string_view, const Row*> index = [] {
        std::unordered_map<std::string_view, const Row*> out;
        for (const Row& row : rows()) out.emplace(row.name, &row);
        return out;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

void dispatch_menu_item(shell::App& app, const std::string& id) {
    auto toolbar = ports(app).toolbar();
    if (id == "toolbar_expanded" || id == "toolbar_unexpanded") {
        if (toolbar) toolbar->set_toolbar_expanded(app, id == "toolbar_expanded");
    } else if (id == "toolbar_invisible") {
        if (toolbar) toolbar->set_toolbar_visible(app, false);
    } else if (id == "context_menu_settings") {
        if (auto windows = ports(app).shell_windows()) (void)windows->open_settings_window(app, std::nullopt);
    }
}

bool toolbar_settings_visible() { return g_toolbar_settings_visible.load(); }

}  // namespace tamberlo_desktop_lib::command
