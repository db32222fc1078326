/*
 * Creates the tray icon, keeps its menu in the chosen language and turns clicks into calls on the
 * other services. create_tray resolves the language, fills a TrayIconSpec and installs handlers
 * that lead to handle_menu_event and handle_icon_event; update_menu later swaps only the menu of
 * that same icon. Both name the icon by kTrayId, so update_menu has an effect only once
 * create_tray has succeeded.
 */
#include "desktop/app/tray.h"

#include <chrono>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::tray {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::tray";

struct Label {
    std::string_view key, en, zh;
};
// Menu texts and the tooltip. The keys are not menu ids: the item with id darw takes its text from
// the key draw.
constexpr Label kLabels[] = {
    {"settings", "Open Settings", "打开设置"}, {"draw", "Draw", "画笔"},
    {"screenzoom", "Screen Zoom", "屏幕放大"}, {"countdown", "Countdown", "倒计时"},
    {"magnifier", "Magnifier", "放大镜"},       {"spotlight", "Spotlight", "聚光灯"},
    {"quit", "Quit", "退出"},                   {"app_name", "ZovuDivide", "Tamberlo鼠标助手"},
};

// The steady clock keeps a change of the system time from distorting the result. Parts of a
// millisecond are dropped, so 1.9 ms gives 1.
long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Both dots count: a.zovudivide.b matches, while zovudivide.b does not, having no dot in front.
bool is_international_build(std::string_view identifier) {
    return identifier.find(".zovudivide.") != std::string_view::npos;
}

// Only en selects the English column; any other language, fr included, gets Chinese. An unknown
// key comes back as its own text, so a forgotten entry shows up by name instead of as an empty
// label.
std::string label(std::string_view lang, std::string_view key) {
    for (const auto& entry : kLabels)
        if (entry.key == key) return std::string(lang == "en" ? entry.en : entry.zh);
    return std::string(key);
}

// A stored value wins even if label has no column for it; the identifier decides only when config
// gives none.
std::string current_language(shell::App& app, services::Config& config) {
    if (auto lang = config.lang(app)) return *lang;
    return is_international_build(app.identity().identifier) ? "en" : "zh";
}

// The ids are what handle_menu_event compares against, so an id changed here must change there
// too.
shell::Menu build_menu(std::string_view lang) {
    using shell::MenuItem;
    shell::Menu menu;
    menu.items = {
        MenuItem::item("settings", label(lang, "settings")),
        MenuItem::make_separator(),
        MenuItem::item("darw", label(lang, "draw")),
        MenuItem::item("screenzoom", label(lang, "screenzoom")),
        MenuItem::item("countdown", label(lang, "countdown")),
        MenuItem::item("magnifier", label(lang, "magnifier")),
        MenuItem::item("spotlight", label(lang, "spotlight")),
        MenuItem::make_separator(),
        MenuItem::item("quit", label(lang, "quit")),
    };
    return menu;
}

base::Status create_tray(shell::App& app, const services::Services& services) {
    base::log::info(kTarget, "tray.create started");
    const auto started = std::chrono::steady_clock::now();
    const std::string lang = current_language(app, *services.config);
    base::log::info(kTarget, "Tray language: " + lang);
    auto* host = app.tray();
    if (!host) return base::fail("the tray is not available");
    const auto ctx = context::of(app);
    // Each check comes before host->create, so an early return leaves no new icon behind.
    if (!ctx) return base::fail("the application context is not available");
    shell::TrayIconSpec spec;
    spec.id = kTrayId;
    // The context's default window icon is the tray's image.
    const auto& image = ctx->default_window_icon;
    spec.icon = {image.width, image.height, {image.rgba.begin(), image.rgba.end()}};
    spec.tooltip = label(lang, "app_name");
    spec.menu = build_menu(lang);
    // Keeps the left button free for handle_icon_event, which opens the settings with it.
    spec.menu_on_left_click = false;
    // The handlers outlive this call: they hold their own copy of the services.
    spec.on_menu = [&app, services](const std::string& id) { handle_menu_event(app, services, id); };
    // Unlike services, app is held by reference, so the App has to outlive the icon.
    spec.on_icon = [&app, services](const shell::IconEvent& event) { handle_icon_event(app, services, event); };
    if (auto created = host->create(std::move(spec)); !created) return created;
    base::log::info(kTarget, "tray.create succeeded elapsed_ms=" + std::to_string(elapsed_ms(started)));
    return {};
}

base::Status update_menu(shell::App& app, const services::Services& services) {
    const auto started = std::chrono::steady_clock::now();
    const std::string lang = current_language(app, *services.config);
    base::log::info(kTarget, "tray.menu_update started lang=" + lang);
    auto menu = build_menu(lang);
    auto* host = app.tray();
    if (!host || !host->exists(kTrayId)) {
        base::log::warn(kTarget, "tray.menu_update skipped reason=tray_not_found");
        // A missing icon is no error: create_tray reads the language again when it makes one.
        return {};
    }
    if (auto set = host->set_menu(kTrayId, std::move(menu)); !set) {
        base::log::error(kTarget, "tray.menu_update failed error=" + set.error());
        return set;
    }
    base::log::info(kTarget, "tray.menu_update succeeded elapsed_ms=" + std::to_string(elapsed_ms(started)));
    return {};
}

void handle_menu_event(shell::App& app, const services::Services& services, const std::string& id) {
    base::log::info(kTarget, "tray.menu_item_clicked id=" + id);
    if (id == "settings") {
        open_settings(app, services);
    } else if (id == "darw") {
        // Expanding depends on the auto-expand setting and comes first; the tool is switched in
        // either case.
        if (services.toolbar->read_auto_expand(app)) services.toolbar->set_toolbar_expanded(app, true);
        services.toolbar->switch_tool(app, "hotkey_tool_darw", std::nullopt);
    } else if (id == "screenzoom") {
        if (auto session = services.overlay->begin_screenzoom_session(app)) {
            // The task keeps its own pointer because services is only a reference here and the
            // worker may run after this call has returned.
            auto overlay = services.overlay;
            const auto session_id = *session;
            app.workers().spawn([&app, overlay, session_id] { overlay->open_prepared_screenzoom_session(app, session_id); });
        }
    } else if (id == "countdown") {
        services.overlay->toggle_countdown(app);
    } else if (id == "magnifier") {
        services.overlay->open_magnifier(app);
    } else if (id == "spotlight") {
        services.overlay->open_spotlight(app);
    } else if (id == "quit") {
        quit(app, services);
    } else if (id == "toolbar_expanded") {
        services.toolbar->set_toolbar_expanded(app, true);
    } else if (id == "toolbar_unexpanded") {
        services.toolbar->set_toolbar_expanded(app, false);
    } else if (id == "toolbar_invisible") {
        services.toolbar->set_toolbar_visible(app, false);
    }
}

void handle_icon_event(shell::App& app, const services::Services& services, const shell::IconEvent& event) {
    using Kind = shell::IconEvent::Kind;
    const auto position = shell::physical_position_text(event.x, event.y);
    if (event.kind == Kind::Click) {
        base::log::info(kTarget, "tray.icon_clicked button=" + shell::to_string(event.button) +
                                     " state=" + shell::to_string(event.state) + " position=" + position);
        // Acting on the release alone keeps the press of the same click from opening the settings
        // as well.
        if (event.button == shell::MouseButton::Left && event.state == shell::ButtonState::Up)
            open_settings(app, services);
    } else if (event.kind == Kind::DoubleClick) {
        base::log::info(kTarget, "tray.icon_double_clicked button=" + shell::to_string(event.button) +
                                     " position=" + position);
    }
}

void open_settings(shell::App& app, const services::Services& services) {
    // A window labelled settings that is not a webview does not count; the service is then asked
    // to open one.
    if (auto window = app.window("settings"); window && window->is_webview()) {
        // Each step is best effort: a window that refuses one still gets the others.
        (void)window->unminimize();
        (void)window->show();
        (void)window->set_focus();
        return;
    }
    services.windows->open_settings(app, std::nullopt);
}

void quit(shell::App& app, const services::Services& services) {
    // Saving comes after the windows and hotkeys are dealt with, so store changes made by then are
    // included, and before exit ends the program. A window that will not close is logged and does
    // not hold up the rest.
    for (const auto& window : app.windows()) {
        if (!window->is_webview()) continue;
        if (auto closed = window->close(); !closed)
            base::log::warn(kTarget, "window " + window->label() + " could not close: " + closed.error());
    }
    services.hotkeys->unregister_all(app);
    // A setting changed just before Quit must reach its file.
    services.stores->save_all();
    base::log::info("tamberlo_desktop_lib::tray", "============== Quit App ==============");
    app.exit(0);
}

}  // namespace tamberlo_desktop_lib::tray
