#pragma once
// Webview windows: a native window whose page is one route of the single page. The backend
// (WebView2, or the development host) creates them; everything else asks for them by options.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
    std::optional<LogicalSize> min_inner_size;  // none: no lower bound on resizing
    bool center = false;  // in the work area of the monitor that holds the window
    bool resizable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;  // the window and the webview's background
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focus = true;
    bool visible = true;
    bool closable = true;             // false: the system menu's close and Alt+F4 do nothing
    bool minimizable = true;
    bool maximizable = true;
    bool content_protected = false;   // left out of screen captures from the first frame
    bool accept_first_mouse = false;  // the click that activates the window reaches the page too
    bool fullscreen = false;          // borderless full screen on its monitor from the start
};

inline constexpr LogicalSize kDefaultInnerSize{800, 600};

// Physical pixels, in the virtual screen's coordinates.
struct PhysicalPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct Monitor {
    double width = 0;   // physical pixels, the whole monitor
    double height = 0;
    double scale_factor = 1.0;
};

// A monitor in full, as pages are told of it.
struct MonitorInfo {
    std::optional<std::string> name;  // the system's device name
    PhysicalPosition position;        // the whole monitor
    PhysicalSize size;
    PhysicalPosition work_position;   // the work area: the monitor less the taskbar
    PhysicalSize work_size;
    double scale_factor = 1.0;
};

// What a window is and where it is, read in one go.
struct WindowState {
    PhysicalPosition inner_position;  // the client area's top left corner
    PhysicalPosition outer_position;  // the frame's
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    std::string title;
    bool always_on_top = false;
    bool closable = true;
    bool decorated = true;
    bool enabled = true;
    bool focused = false;
    bool fullscreen = false;
    bool maximizable = true;
    bool maximized = false;
    bool minimizable = true;
    bool minimized = false;
    bool resizable = true;
    bool visible = true;
};

// The edge or corner a resize drag starts from.
enum class ResizeEdge { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

enum class Theme { Light, Dark };

// The desktop around the windows: monitors, the pointer and the system's app theme.
class Screen {
public:
    virtual ~Screen() = default;
    virtual base::Result<std::vector<MonitorInfo>> monitors() const = 0;
    virtual base::Result<std::optional<MonitorInfo>> primary_monitor() const = 0;
    virtual base::Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition point) const = 0;
    virtual base::Result<PhysicalPosition> cursor_position() const = 0;
    // Light when the system does not say.
    virtual Theme theme() const = 0;
};

// The platform's screen. Where there is none, every query answers "not available on this platform".
std::shared_ptr<Screen> platform_screen();

// What a window type without the operation answers.
inline constexpr char kNotAvailable[] = "not available for this window";
inline constexpr char kNoPageTools[] = "the page tools are not available in this backend";

struct WindowEvent {
    // PageLoading: the window's page is loaded again (a reload or another document); whatever the
    // old page set up for itself has no owner any more.
    enum class Kind { Destroyed, ScaleFactorChanged, Resized, Moved, CloseRequested, Focused, ThemeChanged, PageLoading };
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
    // Further handlers, each kept beside the others until removed; they run after on_event's.
    using HandlerId = std::uint64_t;
    virtual HandlerId add_event_handler(std::function<void(const WindowEvent&)>) { return 0; }
    virtual void remove_event_handler(HandlerId) {}
    // Excluded from screen captures (where the system supports it) or not.
    virtual base::Status set_content_protected(bool) { return base::fail(kNotAvailable); }
    // The outer rectangle in physical pixels.
    virtual base::Status set_physical_size(PhysicalSize) { return base::fail(kNotAvailable); }
    virtual base::Status set_physical_position(PhysicalPosition) { return base::fail(kNotAvailable); }
    // The native window (an HWND on Windows); none once closed or where there is none.
    virtual std::optional<std::uintptr_t> native_handle() const { return std::nullopt; }

    // Queries and operations of the window plug-in. Each runs on the main thread; a window type
    // that lacks one answers kNotAvailable (kNoPageTools for the page tools).
    virtual base::Result<WindowState> state() const { return base::fail(kNotAvailable); }
    // The monitor that holds the window in full; none when it is on no monitor.
    virtual base::Result<std::optional<MonitorInfo>> monitor_info() const { return base::fail(kNotAvailable); }
    // Closes as the user's close does, through the close-requested path and its handlers.
    virtual base::Status request_close() { return base::fail(kNotAvailable); }
    virtual base::Status maximize() { return base::fail(kNotAvailable); }
    virtual base::Status unmaximize() { return base::fail(kNotAvailable); }
    virtual base::Status minimize() { return base::fail(kNotAvailable); }
    virtual base::Status set_always_on_top(bool) { return base::fail(kNotAvailable); }
    virtual base::Status set_fullscreen(bool) { return base::fail(kNotAvailable); }
    virtual base::Status set_resizable(bool) { return base::fail(kNotAvailable); }
    // Starts the system's move or resize loop for the pressed mouse button; returns once started.
    virtual base::Status start_dragging() { return base::fail(kNotAvailable); }
    virtual base::Status start_resize_dragging(ResizeEdge) { return base::fail(kNotAvailable); }
    virtual base::Status open_devtools() { return base::fail(kNoPageTools); }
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
// Whether a backend is installed (none where no webview runtime could be found).
bool has_host(App& app);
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
