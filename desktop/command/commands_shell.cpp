// Page commands of the tutorial, the hotkeys and the shell windows (settings, update, logs, tray
// menu): their bodies and their rows of the command table.

#include <filesystem>
#include <system_error>

#include "base/log.h"
#include "desktop/command/body_support.h"

namespace tamberlo_desktop_lib::command {

namespace {

using namespace body;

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

// ---- hotkeys, tutorial try-outs, shell windows

base::Result<std::vector<Hotkey>> hotkey_list(App& app) {
    NEED(p, app, hotkeys, kHotkeysMissing);
    return p->list(app);
}
// The hotkey bodies check their names themselves, one way for all of them.
base::Result<Hotkey> hotkey_get(App& app, string name) {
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

}  // namespace

void add_shell_rows(std::vector<Row>& t) {
    using namespace body;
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
    // The tutorial's state is read under its own lock.
    t.push_back(
        read_only(make_row<&onboarding_guide_state>("onboarding_guide_state", S, W, hidden)));
    t.push_back(
        read_only(make_row<&onboarding_trial_state>("onboarding_trial_state", S, W, hidden)));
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
    // A tutorial start may wait for the window of the last try-out to go.
    t.push_back(make_row<&onboarding_start_tool>("onboarding_start_tool", A, B, app_, win, req<u64>("sessionId"),
                                                 req<string>("tool"), opt<string>("geo"), opt<string>("background")));
    t.push_back(make_row<&onboarding_toolbar_tool>("onboarding_toolbar_tool", A, B, app_, win, req<u64>("sessionId"),
                                                   req<string>("tool"), opt<string>("geo"),
                                                   opt<nlohmann::json>("style")));
    t.push_back(make_row<&open_log_directory>("open_log_directory", A, B, app_));
    t.push_back(make_row<&open_settings_window>("open_settings_window", A, B, app_, opt<string>("path")));
    t.push_back(make_row<&open_update_window>("open_update_window", A, W, app_));
    t.push_back(make_row<&prepare_update>("prepare_update", A, B, hidden, win));
    t.push_back(make_row<&update_tray_menu>("update_tray_menu", A, B, app_));
}

}  // namespace tamberlo_desktop_lib::command
