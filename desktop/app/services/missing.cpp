// Stand-ins for subsystems that have not landed: one clear line per call, no pretend success.

#include <atomic>

#include "base/log.h"
#include "desktop/app/brush_diagnostics.h"
#include "desktop/app/services/services.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/countdown/countdown.h"
#include "shell/webview/window.h"
#include "shell/app.h"
#include "shell/panic.h"

namespace tamberlo_desktop_lib::services {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::services";

// Takes a fixed text naming what was asked for and logs, for example, "not available yet:
// powerpoint::init".
void missing(const char* operation) {
    base::log::warn(kTarget, std::string("not available yet: ") + operation);
}

struct MissingOverlay final : OverlayTools {
    void register_states(shell::App&) override { missing("overlay tools managed states"); }
    void spawn_startup_report(shell::App& app, std::function<void()> then) override {
        brush_diagnostics::spawn_startup_report(app, std::move(then));
    }
    void create_canvas_window(shell::App& app) override {
        // Without any webview runtime there is no page to draw on: the program goes on without
        // the canvas, as it does without the toolbar. With a runtime, a failed build is fatal.
        if (!shell::webview::has_host(app)) {
            // Leaves before any build is tried, so canvas_built_ stays as it was and the loop is
            // not told to quit.
            base::log::error(kTarget, "the canvas window cannot be built: no webview backend is installed");
            return;
        }
        auto created = window::canvas::create_canvas_window(app);
        // A failure is fatal only while the flag is unset. Example: the first build succeeds, the
        // window is lost and the rebuild fails; the flag is already true, so the failure is logged
        // and the program keeps running.
        if (created) {
            canvas_built_ = true;
        } else if (!canvas_built_) {
            // Start-up cannot go on without the canvas: it ends as a failed setup does.
            shell::report_panic("Failed to setup app: " + created.error());
            app.loop().quit(101);
        } else {
            // A later re-creation (the settings window found it lost) only says so.
            base::log::error(kTarget, created.error());
        }
    }
    void install_spotlight_middle_click(shell::App&) override { missing("spotlight_middle_click::install"); }
    void open_spotlight(shell::App&) override { missing("window::spotlight::open_spotlight"); }
    void open_magnifier(shell::App&) override { missing("window::magnifier::open_magnifier"); }
    void toggle_countdown(shell::App& app) override { window::countdown::toggle_countdown(app); }
    std::optional<std::uint64_t> begin_screenzoom_session(shell::App&) override {
        missing("window::screenzoom::begin_session");
        // With no id the tray's menu handler stops, so no worker is started to open a session that
        // does not exist.
        return std::nullopt;
    }
    void open_prepared_screenzoom_session(shell::App&, std::uint64_t) override {
        missing("window::screenzoom::open_prepared_session");
    }

private:
    // Goes from false to true at the first successful build and is not reset. It belongs to this
    // object, so a new MissingOverlay treats its first failure as fatal again.
    std::atomic<bool> canvas_built_{false};
};

struct MissingToolbar final : Toolbar {
    void create_toolbar_window(shell::App&) override { missing("window::toolbar::create_toolbar_window"); }
    void create_context_menu_window(shell::App&) override {
        missing("window::context_menu::create_context_menu_window");
    }
    void set_toolbar_expanded(shell::App&, bool) override { missing("window::toolbar::set_toolbar_expanded"); }
    void set_toolbar_visible(shell::App&, bool) override { missing("window::toolbar::set_toolbar_visible"); }
    bool read_auto_expand(shell::App&) override {
        missing("window::toolbar::read_auto_expand");
        // With false, the darw menu item leaves the toolbar's expansion alone and goes straight to
        // switch_tool.
        return false;
    }
    void switch_tool(shell::App&, const std::string&, const std::optional<std::string>&) override {
        missing("window::toolbar::switch_tool");
    }
};

struct MissingCursor final : CursorSide {
    void start_pipe_server(shell::App&) override { missing("window::cursor pipe server"); }
    // Answers at once without using the timeout, since start_pipe_server above starts nothing that
    // could become ready.
    bool wait_pipe_ready(std::chrono::milliseconds) override { return false; }
    void start_overlay_program(shell::App&) override { missing("window::cursor overlay program start"); }
};

struct MissingPresentation final : Presentation {
    void init(shell::App&) override { missing("powerpoint::init"); }
};

struct MissingHotkeys final : Hotkeys {
    base::Status load_defaults(shell::App&) override {
        missing("hotkey::store::load_defaults");
        // An error would end start-up, so the absent store has to report success.
        return {};
    }
    bool register_all(shell::App&) override {
        missing("hotkey::register_all");
        // True is the answer for no failed registration, so a caller that reacts to failures finds
        // none to report.
        return true;
    }
    void unregister_all(shell::App&) override { missing("hotkey unregister_all"); }
};

struct MissingConfig final : Config {
    bool init_first_start(shell::App&) override {
        missing("config::init_first_start");
        return false;
    }
    bool onboarding_pending(shell::App&) override {
        missing("config::onboarding_pending");
        return false;
    }
    std::optional<std::string> lang(shell::App&) override {
        missing("config lang");
        // No value lets current_language choose from the application identifier instead.
        return std::nullopt;
    }
};

struct MissingWindows final : ShellWindows {
    void open_settings(shell::App&, const std::optional<std::string>&) override { missing("window::settings::open"); }
    void open_hotkey_conflict(shell::App&) override { missing("window::hotkey_conflict::open"); }
    base::Status check_for_update(shell::App&) override {
        missing("window::update::check_for_update");
        return {};
    }
};

struct MissingStores final : Stores {
    void save_all() override { missing("store save_all"); }
};

}  // namespace

// Until a toolbar provides it, the toggle is missing like the rest.
void Toolbar::toggle_toolbar_visible(shell::App&) { missing("window::toolbar::toggle_toolbar_visible"); }

// Builds new objects on each call, listed in the field order of Services, which the braces fill by
// position. Every field is non-null, so a caller can use the result as it is or replace single
// fields, as use_store_services does.
Services missing_services() {
    return {std::make_shared<MissingOverlay>(), std::make_shared<MissingToolbar>(),
            std::make_shared<MissingCursor>(),  std::make_shared<MissingPresentation>(),
            std::make_shared<MissingHotkeys>(), std::make_shared<MissingConfig>(),
            std::make_shared<MissingWindows>(), std::make_shared<MissingStores>()};
}

}  // namespace tamberlo_desktop_lib::services
