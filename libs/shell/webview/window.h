#pragma once
// Webview windows: a native window whose page is one route of the single page. The backend
// (WebView2, or the development host) creates them; everything else asks for them by options.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace shell::webview {

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

// The builder's options. Defaults are the shell's: decorated, resizable, visible, focused, with a
// taskbar button and a shadow.
struct WindowOptions {
    std::string label;
    std::string route = "/";  // path and query of the page, from the origin's root
    std::string title;
    std::optional<LogicalSize> inner_size;  // none: the shell's default size
    std::optional<LogicalPosition> position;
    bool center = false;  // in the work area of the monitor that holds the window
    bool resizable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;  // the window and the webview's background
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focus = true;
    bool visible = true;
};

inline constexpr LogicalSize kDefaultInnerSize{800, 600};

struct Monitor {
    double width = 0;   // physical pixels, the whole monitor
    double height = 0;
    double scale_factor = 1.0;
};

struct WindowEvent {
    enum class Kind { Destroyed, ScaleFactorChanged, Resized, Moved, CloseRequested, Focused };
    Kind kind = Kind::Resized;
    double scale_factor = 1.0;  // ScaleFactorChanged
    double width = 0;           // ScaleFactorChanged, Resized: the new inner size, physical
    double height = 0;
    bool focused = false;  // Focused
};

// The parts of WebView2's ICoreWebView2Controller3 the display scale uses; HRESULTs as long.
class Controller3 {
public:
    virtual ~Controller3() = default;
    virtual long put_should_detect_monitor_scale_changes(bool detect) = 0;
    virtual long put_rasterization_scale(double scale) = 0;
};

// A webview's native controller, as far as the application's own plug-ins reach it.
class NativeController {
public:
    virtual ~NativeController() = default;
    // QueryInterface for ICoreWebView2Controller3; out stays empty on failure.
    virtual long query_controller3(std::unique_ptr<Controller3>& out) = 0;
    // The system's text for an HRESULT.
    virtual std::string error_text(long hresult) = 0;
};

class WebviewWindow : public Window {
public:
    bool is_webview() const override { return true; }

    // Runs script in the page; the result is not awaited.
    virtual base::Status eval(const std::string& script) = 0;
    // Loads another route of the single page.
    virtual base::Status navigate(const std::string& route) = 0;
    // A web message to the page (its "message" event); data is JSON text.
    virtual base::Status post_message(const std::string& data_json) = 0;
    // One DevTools-protocol call; the answer (JSON text) arrives later, on the main thread.
    virtual base::Status call_devtools(const std::string& method, const std::string& params_json,
                                       std::function<void(base::Result<std::string>)> done) = 0;
    virtual base::Status set_zoom(double factor) = 0;
    virtual base::Status set_size(LogicalSize size) = 0;
    virtual base::Status set_position(LogicalPosition position) = 0;
    virtual base::Status center() = 0;
    virtual base::Status set_ignore_cursor_events(bool ignore) = 0;
    // The monitor that holds the window; none when it is on no monitor.
    virtual base::Result<std::optional<Monitor>> current_monitor() const = 0;
    // 1.0 at 96 DPI.
    virtual base::Result<double> scale_factor() const = 0;
    // Runs fn with the webview's native controller, on the main thread. Fails when the backend
    // has none (the development host).
    virtual base::Status with_native_controller(std::function<void(NativeController&)> fn) = 0;
    // The window's own event handler; one per window, replaced by a later call.
    virtual void on_event(std::function<void(const WindowEvent&)> handler) = 0;
};

// What a backend provides: the creation of webview windows.
class Host {
public:
    virtual ~Host() = default;
    // Called on any thread; the backend creates the window on the main thread. A label that
    // already has a window is refused.
    virtual base::Result<std::shared_ptr<WebviewWindow>> create(App& app, const WindowOptions& options) = 0;
};

// Hooks that see every webview: the application's own plug-ins register them at start.
using ReadyHook = std::function<void(WebviewWindow&)>;
using EventHook = std::function<void(WebviewWindow&, const WindowEvent&)>;

void install_host(App& app, std::shared_ptr<Host> host);
// "no webview backend is installed" without one.
base::Result<std::shared_ptr<WebviewWindow>> create_window(App& app, const WindowOptions& options);
// The webview window of a label, or none (a native window of that label is none too).
std::shared_ptr<WebviewWindow> find_window(const App& app, const std::string& label);

void add_ready_hook(App& app, ReadyHook hook);
void add_event_hook(App& app, EventHook hook);
// Called by backends: after a webview was created, and for every event of a webview window (the
// window's own handler first, then the application-wide hooks).
void run_ready_hooks(App& app, WebviewWindow& window);
void run_event_hooks(App& app, WebviewWindow& window, const WindowEvent& event);

}  // namespace shell::webview
