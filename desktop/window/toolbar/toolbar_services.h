#pragma once
// The toolbar as the rest of the program reaches it: start-up and the menus through
// services::Toolbar, pages through the command layer's ToolbarPort, captures and the magnifier
// through apply_toolbar_visibility.

#include <memory>

#include "desktop/app/services/services.h"
#include "desktop/window/toolbar/context_menu.h"
#include "desktop/window/toolbar/toolbar.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::toolbar {

// The builder's options of the toolbar window.
shell::webview::WindowOptions toolbar_window_options(bool content_protected);
WindowEventKind event_kind(const shell::webview::WindowEvent& event);

// The parts of Env that come from the application: threads, timers, the main loop, the stores,
// window lookup and creation through `adapt`, which wraps a shell window in the seam.
using Adapter = std::function<std::shared_ptr<ToolbarWindow>(std::shared_ptr<shell::webview::WebviewWindow>)>;
// Wraps the hover guide's shell window; none: no guide on this platform.
using GuideAdapter = std::function<std::shared_ptr<GuideWindow>(std::shared_ptr<shell::webview::WebviewWindow>)>;
Env application_env(shell::App& app, std::shared_ptr<shell::StoreCollection> stores, Adapter adapt,
                    std::shared_ptr<Desktop> desktop, GuideAdapter adapt_guide = {});

shell::webview::WindowOptions hover_guide_window_options(bool content_protected, std::int32_t width);
shell::webview::WindowOptions context_menu_window_options();
GuideReach guide_reach(shell::App& app, GuideAdapter adapt);
// The tutorial, the slide-show bridge and the screen zoom through their ports and seams, the
// canvas by its label.
EscapeReach escape_reach(shell::App& app);
// The context menu's window through the shell, events through app.
context_menu::Env context_menu_env(shell::App& app);

// Registers the controller and the context menu with app, the command port, and replaces
// services.toolbar (tool switching stays with the service it replaces).
Controller& install_toolbar(shell::App& app, services::Services& services, Env env, context_menu::Env menu_env);

#ifdef _WIN32
// install_toolbar with the Win32 window and desktop.
void use_toolbar_services(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores);
#endif

// For the captures and the magnifier: hides or shows the window without writing `visible`. A show
// while a capture runs is kept until the capture ends. Nothing without a toolbar.
void apply_toolbar_visibility(shell::App& app, bool visible);
// The last capture has ended and a show was held back meanwhile.
void resume_show_after_capture(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::toolbar
