// Entry point of the main program: the platform's pieces handed to the start-up.
//
// Test hooks, read once at start (they change nothing unless set):
//   TAMBERLO_QUIT_AFTER_SETUP=1    quit through the tray's quit path as soon as start-up is done
//   TAMBERLO_DEBUG_PANIC_WORKER=1  throw an exception from a worker task after start-up, to see
//                                  the panic report; the program goes on

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "desktop/command/dispatcher.h"
#include "desktop/app/lib.h"
#include "desktop/hotkey/hotkey_services.h"
#include "desktop/app/lib_win.h"
#include "desktop/command/ports.h"
#include "desktop/native_cursor_pack/port.h"
#include "desktop/onboarding/app_env_win.h"
#include "desktop/powerpoint/controls_win.h"
#include "desktop/powerpoint/canvas_over_show_win.h"
#include "desktop/powerpoint/monitor_win.h"
#include "desktop/powerpoint/service.h"
#include "desktop/powerpoint/screenshot/capture_win.h"
#include "desktop/powerpoint/storage/port.h"
#include "desktop/screenshot/screenshot_port.h"
#include "desktop/app/services/settings_services.h"
#include "desktop/app/save_notice.h"
#include "desktop/app/tray.h"
#include "desktop/window/canvas/canvas_win.h"
#include "desktop/window/countdown/countdown_port.h"
#include "desktop/window/cursor/cursor_side_win.h"
#include "desktop/window/magnifier/magnifier_tools.h"
#include "desktop/window/magnifier/magnifier_win.h"
#include "desktop/window/overlay/overlay_port.h"
#include "desktop/window/screenzoom/screenzoom_tools.h"
#include "desktop/window/settings/settings_services.h"
#include "desktop/window/spotlight/spotlight_tools.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "desktop/window/toolbar/toolbar_services.h"
#include "desktop/window/update/update.h"
#include "desktop/window/whiteboard/whiteboard_side.h"
#include "shell/platform.h"
#include "shell/plugin/plugins.h"

namespace {

namespace lib = tamberlo_desktop_lib::lib;
namespace services = tamberlo_desktop_lib::services;
namespace window = tamberlo_desktop_lib::window;

// The page commands' way into the overlay tools, with the spotlight's and the magnifier's windows.
window::OverlayParts overlay_parts() {
    window::OverlayParts parts;
    parts.toggle_spotlight = &window::spotlight::open_spotlight;
    parts.toggle_magnifier = &window::magnifier::open_magnifier;
    parts.close_magnifier_if_open = [](shell::App& a) {
        return window::magnifier::close_magnifier_if_open(a);
    };
    return parts;
}

bool env_flag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string_view(value) == "1";
}

}  // namespace

int main() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    lib::Platform platform;
    // build_context stays empty: the context comes from the program's generated data.
    platform.single_instance = shell::acquire_single_instance;
    platform.current_launch = shell::current_launch;
    platform.resolve_paths = shell::resolve_paths;
    platform.make_loop = shell::make_windows_main_loop;
    platform.make_tray = shell::make_windows_tray;
    platform.os_version = lib::windows_os_version;
    platform.process_age = lib::process_age;

    // The stores live in the roaming application data folder, one shared instance per file.
    platform.wire_services = [](shell::App& app, services::Services& s) {
        auto stores = std::make_shared<shell::StoreCollection>(app.paths().app_data);
        services::use_store_services(s, stores);
        tamberlo_desktop_lib::tray::use_save_notices(app, s, stores);
        shell::plugin::install_plugins(app, {stores, [&app] { return lib::restart_program(app); }});
        tamberlo_desktop_lib::command::install(app, stores);
        tamberlo_desktop_lib::hotkey::use_hotkey_services(app, s, stores);
        tamberlo_desktop_lib::window::use_shell_windows(app, s, stores);
        tamberlo_desktop_lib::window::update::use_updater(app);
        tamberlo_desktop_lib::native_cursor_pack::use_cursor_pack_port(app);
        tamberlo_desktop_lib::powerpoint_storage::use_annotation_store_port(app);
        tamberlo_desktop_lib::powerpoint::use_presentation(
            app, s, tamberlo_desktop_lib::powerpoint::monitor_launcher(
                        tamberlo_desktop_lib::powerpoint::windows_monitor_environment()));
        tamberlo_desktop_lib::powerpoint::use_win32_controls(app);
        tamberlo_desktop_lib::powerpoint::use_win32_canvas_over_show(app);
        tamberlo_desktop_lib::powerpoint_screenshot::use_slide_capture(app);
        tamberlo_desktop_lib::window::cursor::use_cursor_services(app, s, stores);
        // The overlay tools' port first: the canvas side wraps the port registered before it.
        const auto parts = overlay_parts();
        tamberlo_desktop_lib::window::spotlight::use_spotlight_tools(s, stores);
        tamberlo_desktop_lib::command::ports(app).set(
            std::make_shared<window::OverlayPortAdapter>(app, parts));
        tamberlo_desktop_lib::window::screenzoom::use_screenzoom_side(
            app, s, stores, parts.close_magnifier_if_open);
        tamberlo_desktop_lib::window::magnifier::use_magnifier_tools(app, s, stores);
        tamberlo_desktop_lib::window::canvas::use_canvas_side(app);
        tamberlo_desktop_lib::window::countdown::use_countdown_side(app);
        tamberlo_desktop_lib::window::whiteboard::use_whiteboard_side(app, s);
        tamberlo_desktop_lib::screenshot::use_screenshot_port(app, stores);
        tamberlo_desktop_lib::window::toolbar::use_toolbar_services(app, s, stores);
        tamberlo_desktop_lib::onboarding::use_onboarding(app, s, stores);
        // TAMBERLO_DEVHOST=<port> serves the pages over HTTP on 127.0.0.1 instead of WebView2.
        tamberlo_desktop_lib::window::start_webview_backend(app, std::getenv("TAMBERLO_DEVHOST"));
    };

    const bool quit_after_setup = env_flag("TAMBERLO_QUIT_AFTER_SETUP");
    const bool panic_worker = env_flag("TAMBERLO_DEBUG_PANIC_WORKER");
    platform.after_setup = [=](shell::App& app, const services::Services& s) {
        if (panic_worker) app.workers().spawn([] { throw std::runtime_error("debug panic requested"); });
        if (quit_after_setup) app.loop().post([&app, s] { tamberlo_desktop_lib::tray::quit(app, s); });
    };

    shell::end_process(lib::run(platform, services::missing_services()));
}
