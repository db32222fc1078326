#pragma once
// The seam between the toolbar's logic and its window: what the logic asks of the shell's window
// and of Win32. The Windows adapter reads window state straight from the native handle, so the
// toolbar's threads never wait for a busy main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/window/toolbar/toolbar_geometry.h"

namespace tamberlo_desktop_lib::window::toolbar {

// What the window's events tell the logic.
enum class WindowEventKind { Moved, FocusLost, FocusGained, ScaleFactorChanged, ThemeChanged, Destroyed, Other };

class ToolbarWindow {
public:
    virtual ~ToolbarWindow() = default;

    // Reads (any thread).
    virtual base::Result<Point> outer_position() = 0;
    virtual base::Result<Size> outer_size() = 0;
    virtual base::Result<double> scale_factor() = 0;
    // The full rectangle of the window's nearest monitor; none when there is none.
    virtual base::Result<std::optional<Rect>> monitor() = 0;
    virtual base::Result<bool> is_visible() = 0;

    // The shell's requests.
    virtual base::Status show() = 0;
    virtual base::Status hide() = 0;
    virtual base::Status close() = 0;
    virtual base::Status set_content_protected(bool on) = 0;
    virtual base::Status eval(const std::string& script) = 0;
    virtual base::Status set_physical_size(Size size) = 0;
    virtual base::Status set_physical_position(Point position) = 0;
    virtual base::Status set_logical_size(double width, double height) = 0;
    virtual base::Status set_ignore_cursor_events(bool ignore) = 0;

    // Straight on the native handle. Each fails (or does nothing) without one.
    virtual bool has_native_handle() = 0;
    struct RawOutcome {
        bool ok = false;
        std::uint32_t last_error = 0;
    };
    // SetWindowPos without z-order change or activation.
    virtual RawOutcome set_window_pos(const Rect& rect) = 0;
    // ShowWindow and the top-most place (and the focus on show).
    virtual void native_show() = 0;
    virtual void native_hide() = 0;
    // Back to the top of the z-order without activation; never waits for the window's thread.
    virtual void raise_topmost() = 0;
    virtual void add_layered_style() = 0;
    // Identity of the native window, to compare with the foreground window (0: none).
    virtual std::uintptr_t native_id() = 0;
    // A screen point as fractions of the client area (ScreenToClient, GetClientRect); none when it
    // lies outside, the client area is empty or a call fails.
    virtual std::optional<Fraction> cursor_in_client(Point screen) = 0;
    // SetWindowPos that only moves (no size, z-order, activation or copied bits).
    virtual RawOutcome move_window(Point position) = 0;
};

// The desktop around the window.
class Desktop {
public:
    virtual ~Desktop() = default;
    struct CursorRead {
        bool ok = false;
        std::uint32_t last_error = 0;
        Point position;
    };
    virtual CursorRead cursor_position() = 0;
    virtual std::uintptr_t foreground_window() = 0;
    virtual bool escape_down() = 0;
    virtual bool left_button_down() = 0;
    // The native window of a visible webview window of that label; 0 when missing or hidden.
    virtual std::uintptr_t visible_window(const std::string& label) = 0;
    // Ctrl, Alt, Shift or either Windows key held now.
    virtual bool modifier_down() = 0;
    // The window belongs to this process (0, no window, does not).
    virtual bool is_own_process_window(std::uintptr_t window) = 0;
};

}  // namespace tamberlo_desktop_lib::window::toolbar
