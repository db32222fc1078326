/*
 * Opens the settings window, or brings back the one already open, and reports its destruction. The
 * command enters through show_or_open, which looks the window up by label and falls back to open;
 * open makes sure of the canvas, creates the window, then zooms, sizes, centres and focuses it
 * before attaching the event handler. The two callbacks in Env may be empty and are tested before
 * use. Failures go to the log, not to the caller.
 */
#include "desktop/window/settings/settings.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log.h"

namespace tamberlo_desktop_lib::window::settings {

namespace webview = shell::webview;

std::string route(const std::optional<std::string>& path) {
    if (!path) return "/settings";
    // An empty path is still a path: it gives "/settings/", while no path gives "/settings".
    return "/settings/" + *path;
}

webview::LogicalSize size_for(const base::Result<std::optional<webview::Monitor>>& monitor) {
    // Two separate unknowns end here: the question failed, or it succeeded and there is no
    // monitor.
    if (!monitor || !*monitor) return kDefaultSize;
    const auto& m = **monitor;
    // Keeps the division below from enlarging the monitor: 1000 pixels at scale 0.5 count as 1000,
    // not 2000.
    const double s = std::max(m.scale_factor, 1.0);
    // Each axis is capped by itself. A 1280 x 1024 monitor at 1.5 gives about 802 x 641.7, so the
    // width stays and the height becomes 640.
    return {std::min(0.94 * m.width / s, kDefaultSize.width), std::min(0.94 * m.height / s, kDefaultSize.height)};
}

webview::WindowOptions options(const std::optional<std::string>& path) {
    webview::WindowOptions o;
    o.label = kLabel;
    o.route = route(path);
    o.title = kTitle;
    o.resizable = false;
    o.decorations = false;
    o.shadow = false;
    o.transparent = true;
    o.always_on_top = false;
    o.focus = false;  // focused explicitly once placed
    return o;
}

void open(shell::App& app, const std::optional<std::string>& path, const Env& env) {
    if (!app.window(kCanvasLabel)) {
        // The program is going away: nothing may come back.
        if (app.exiting()) return;
        // A lost canvas must not leave the user without settings.
        base::log::warn(kTarget, "canvas window missing when opening settings; re-creating it");
        if (env.recreate_canvas) env.recreate_canvas(app);
    }
    // Looked up after the canvas step, so a settings window that exists by now is left as it is.
    if (app.window(kLabel)) return;

    auto created = webview::create_window(app, options(path));
    if (!created) {
        base::log::warn(kTarget, "failed to create settings window: " + created.error());
        return;
    }
    auto& window = **created;
    if (auto zoomed = window.set_zoom(1.0); !zoomed)
        base::log::warn(kTarget, "failed to set settings zoom to 1.0: " + zoomed.error());
    // The size depends on the monitor the window landed on, so it can only be worked out after
    // creation, and centring has to follow it.
    const auto size = size_for(window.current_monitor());
    if (auto sized = window.set_size(size); !sized) {
        base::log::warn(kTarget, "failed to size settings window: " + sized.error());
        return;
    }
    if (auto centred = window.center(); !centred) {
        base::log::warn(kTarget, "failed to centre settings window: " + centred.error());
        return;
    }
    if (auto focused = window.set_focus(); !focused) {
        base::log::warn(kTarget, "failed to focus settings window: " + focused.error());
        return;
    }
    // env is copied into the handler and outlives this call; app is held by reference and must
    // outlive the window.
    window.on_event([&app, env](const webview::WindowEvent& event) { on_window_event(app, event, env); });
}

void show_or_open(shell::App& app, const std::optional<std::string>& path, const Env& env) {
    auto window = webview::find_window(app, kLabel);
    if (!window) {
        open(app, path, env);
        return;
    }
    // Each step is best effort: a window that refuses one still gets the others.
    if (auto r = window->unminimize(); !r) base::log::warn(kTarget, "failed to unminimize settings window: " + r.error());
    if (auto r = window->show(); !r) base::log::warn(kTarget, "failed to show settings window: " + r.error());
    if (auto r = window->set_focus(); !r) base::log::warn(kTarget, "failed to focus settings window: " + r.error());
    // A caller that names a page wants that page, not whatever the window shows now.
    if (path) {
        if (auto r = window->navigate(route(path)); !r)
            base::log::warn(kTarget, "failed to navigate settings window: " + r.error());
    }
}

void on_window_event(shell::App& app, const webview::WindowEvent& event, const Env& env) {
    if (event.kind != webview::WindowEvent::Kind::Destroyed) return;
    if (env.finish_session) env.finish_session(app);
}

base::Result<nlohmann::json> open_settings_window(shell::App& app, const std::optional<std::string>& path,
                                                  const Env& env) {
    show_or_open(app, path, env);
    // The answer is JSON null whether a window was opened, restored or refused.
    return nlohmann::json(nullptr);
}

}  // namespace tamberlo_desktop_lib::window::settings
