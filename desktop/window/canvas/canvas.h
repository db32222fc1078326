#pragma once
// The pen canvas window: one transparent, borderless webview window labelled "canvas" over the
// whole monitor under the pointer, built hidden at start-up and shown and hidden on demand. Every
// visibility change runs in one closure on the main thread; the Win32 steps are behind
// CanvasNative so that the order of the steps is tested without a screen.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/window/canvas/canvas_trace.h"

namespace shell {
class App;
namespace webview {
class WebviewWindow;
struct WindowOptions;
}  // namespace webview
}  // namespace shell

namespace tamberlo_desktop_lib::window::canvas {

inline constexpr char kLabel[] = "canvas";
inline constexpr char kWhiteboardLabel[] = "whiteboard";

struct VisibilityRequest {
    bool visible = false;
    std::optional<std::string> trace_id;
    bool request_input = false;  // after showing: hand the pointer to the canvas and focus it
};

// The Win32 side of the canvas. Main thread, except raise.
class CanvasNative {
public:
    virtual ~CanvasNative() = default;
    // Looks up the native handle; installs the subclass, the frame policy and the popup styles.
    virtual void install_frame_guard(shell::webview::WebviewWindow& window) = 0;
    virtual bool has_handle(shell::webview::WebviewWindow& window) = 0;
    virtual void apply_popup_styles(shell::webview::WebviewWindow& window) = 0;
    // Sizes the window to the whole monitor under the pointer, then moves it to its corner.
    virtual void place_on_pointer_monitor(shell::webview::WebviewWindow& window) = 0;
    // Shown: into the top-most band; hidden: out of it.
    virtual void set_band(shell::webview::WebviewWindow& window, bool shown) = 0;
    // Any thread: SetWindowPos top-most or not, shown.
    virtual void raise(shell::webview::WebviewWindow& window, bool topmost) = 0;
    virtual void log_pointer_snapshot(const std::string& trace_id, shell::webview::WebviewWindow& window,
                                      std::optional<std::uint64_t> visibility_applied_ms) = 0;
    // One synthetic mouse move at the pointer when every condition holds (nothing otherwise).
    virtual void dispatch_stationary_mouse_move(shell::webview::WebviewWindow& window, const std::string& trace_id,
                                                double scale_factor) = 0;
};

// The native side the app's canvas uses; none (the default) skips the Win32 steps.
void set_canvas_native(shell::App& app, std::shared_ptr<CanvasNative> native);

shell::webview::WindowOptions canvas_window_options(const std::string& product_name);
// Builds the window, schedules the frame guard, then a hide. A failure to build ends start-up.
base::Status create_canvas_window(shell::App& app);

// Any thread: schedules apply_visibility on the main thread and returns.
void set_canvas_visibility(shell::App& app, bool visible, const std::optional<std::string>& trace_id,
                           bool request_input);
// Main thread.
void apply_visibility(shell::App& app, shell::webview::WebviewWindow& window, const VisibilityRequest& request);
bool is_canvas_visible(shell::App& app);
void raise_canvas(shell::App& app, bool topmost);
void request_canvas_clear(shell::App& app, bool exit_brush);
void focus_drawing_surface(shell::webview::WebviewWindow& window);

// A show is scheduled and not carried out yet; the input mode wanted once it is.
bool show_pending(shell::App& app);
void record_wanted_input(shell::App& app, bool ignore);

// The brush-cursor trace.
void begin_cursor_trace(shell::App& app, const std::string& trace_id);
void clear_pending_cursor_trace(const std::optional<std::string>& trace_id);
void finish_cursor_trace(shell::App& app, shell::webview::WebviewWindow& window, const std::string& trace_id,
                         TraceStage stage);
void refresh_canvas_cursor(shell::App& app, shell::webview::WebviewWindow& window, const std::string& trace_id);
// The page command; only the canvas window's own calls count.
void desktop_brush_cursor_ready(shell::App& app, const std::string& caller_label, const std::string& trace_id,
                                bool cursor_visible);

}  // namespace tamberlo_desktop_lib::window::canvas
