/*
 * Carries out the canvas's window steps with Win32 calls: the frameless popup look, the placing on
 * the pointer's monitor, the topmost band, and the pointer snapshot and synthetic mouse move of
 * the brush-cursor trace. Each step first gets the window handle and does nothing without one. The
 * popup look is applied directly and also held by a window subclass that corrects later style
 * changes. use_canvas_side ties this implementation to an app.
 */
#include "desktop/window/canvas/canvas_win.h"

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>

#include "base/log.h"
#include "base/win/error_text.h"
#include "desktop/app/brush_diagnostics_win.h"
#include "desktop/window/canvas/canvas_port.h"
#include "desktop/window/canvas/canvas_styles.h"
#include "desktop/window/canvas/canvas_trace.h"
#include "desktop/window/common/frame_guard_win.h"
#include "shell/webview/win/native_window.h"

namespace tamberlo_desktop_lib::window::canvas {

namespace {

using shell::webview::WebviewWindow;

// Null for a window that is not backed by a native one, so callers test the result before use.
HWND hwnd_of(WebviewWindow& window) {
    auto* native = dynamic_cast<shell::webview::win::NativeWindow*>(&window);
    return native ? native->hwnd() : nullptr;
}

// Styles are 32 bits wide; narrowing to unsigned lets them be compared with the masks directly.
std::uint32_t long_of(HWND hwnd, int index) { return static_cast<std::uint32_t>(::GetWindowLongPtrW(hwnd, index)); }

void apply_popup_styles_to(HWND hwnd) {
    const auto style = long_of(hwnd, GWL_STYLE), ex = long_of(hwnd, GWL_EXSTYLE);
    const auto new_style = popup_style(style), new_ex = popup_ex_style(ex);
    // With the look already in place nothing is written, which spares the window a needless frame
    // change. After a write, SetWindowPos is needed because Windows keeps the old frame until it
    // is told of the change.
    if (new_style == style && new_ex == ex) return;
    if (new_style != style) ::SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(static_cast<LONG>(new_style)));
    if (new_ex != ex) ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(static_cast<LONG>(new_ex)));
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameChangedFlags);
}

// Keeps the frame away for good: whoever changes the styles later, the popup rule is applied to
// the new value before it lands.
constexpr SUBCLASSPROC frame_guard_proc = window::frame_guard_proc<popup_style, popup_ex_style, kFrameGuardId>;

// The window under the pointer is often a child, such as the web view's own, so its root is
// compared with the canvas.
bool root_is(HWND canvas, POINT at) {
    HWND under = ::WindowFromPoint(at);
    return under && ::GetAncestor(under, GA_ROOT) == canvas;
}

std::optional<bool> cursor_showing() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetCursorInfo(&info)) return std::nullopt;
    return info.flags == CURSOR_SHOWING;
}

class WinCanvasNative final : public CanvasNative {
public:
    void install_frame_guard(WebviewWindow& window) override {
        HWND hwnd = hwnd_of(window);
        if (!hwnd) return;
        // A failure is logged and the remaining steps still run, so the canvas gets its popup look
        // even without the guard.
        if (!::SetWindowSubclass(hwnd, frame_guard_proc, kFrameGuardId, 0))
            base::log::warn(kTarget, "canvas could not install frame guard");
        // Turns off the desktop compositor's drawing of the non-client area, which the style bits
        // do not control.
        const DWORD policy = DWMNCRP_DISABLED;
        if (HRESULT hr = ::DwmSetWindowAttribute(hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy); FAILED(hr))
            base::log::warn(kTarget, "canvas could not disable system frame: " +
                                         base::win::error_text(static_cast<DWORD>(hr)));
        // The guard acts on later changes only, so the styles the window has now are corrected
        // here once.
        apply_popup_styles_to(hwnd);
    }
    bool has_handle(WebviewWindow& window) override { return hwnd_of(window) != nullptr; }
    void apply_popup_styles(WebviewWindow& window) override {
        if (HWND hwnd = hwnd_of(window)) apply_popup_styles_to(hwnd);
    }
    // If the pointer or the monitor cannot be read, the window stays where it is. Width and height
    // are differences because a monitor left of the primary has negative coordinates: left -1920
    // and right 0 give 1920.
    void place_on_pointer_monitor(WebviewWindow& window) override {
        HWND hwnd = hwnd_of(window);
        POINT at{};
        if (!hwnd || !::GetCursorPos(&at)) return;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info)) return;
        // The whole monitor, taskbar included; size first, then the corner.
        const RECT& m = info.rcMonitor;
        ::SetWindowPos(hwnd, nullptr, 0, 0, m.right - m.left, m.bottom - m.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(hwnd, nullptr, m.left, m.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The flags change visibility along with the band: topmost goes with shown, not topmost with
    // hidden.
    void set_band(WebviewWindow& window, bool shown) override {
        if (HWND hwnd = hwnd_of(window))
            ::SetWindowPos(hwnd, shown ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, shown ? kShowFlags : kHideFlags);
    }
    // Unlike set_band, both cases use the show flags, so a call for the lower band also shows a
    // hidden window; a caller has to check visibility first.
    void raise(WebviewWindow& window, bool topmost) override {
        if (HWND hwnd = hwnd_of(window))
            ::SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kShowFlags);
    }
    void log_pointer_snapshot(const std::string& trace_id, WebviewWindow& window,
                              std::optional<std::uint64_t> visibility_applied_ms) override {
        HWND hwnd = hwnd_of(window);
        if (!hwnd) return;
        PointerSnapshot s;
        s.visible = ::IsWindowVisible(hwnd);
        s.foreground = ::GetForegroundWindow() == hwnd;
        POINT at{};
        // A failed read leaves the field empty, which the log line prints as "none" rather than
        // false.
        if (::GetCursorPos(&at)) s.pointer_over_canvas = root_is(hwnd, at);
        CURSORINFO info{};
        info.cbSize = sizeof info;
        if (::GetCursorInfo(&info)) {
            s.cursor_showing = info.flags == CURSOR_SHOWING;
            // The system arrow is a shared cursor, so equal handles mean that the arrow is what is
            // showing.
            if (HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW)) s.matches_system_arrow = info.hCursor == arrow;
        }
        base::log::info(kTarget, pointer_snapshot_line(trace_id, unix_time_ms(), visibility_applied_ms, s));
    }
    void dispatch_stationary_mouse_move(WebviewWindow& window, const std::string& trace_id,
                                        double scale_factor) override {
        HWND hwnd = hwnd_of(window);
        // The move is sent only if the canvas is visible, in the foreground and under the pointer,
        // with no button held and the cursor showing. Otherwise the page would be told of a move
        // that does not fit what the user is doing.
        if (!hwnd || !::IsWindowVisible(hwnd) || ::GetForegroundWindow() != hwnd) return;
        POINT at{};
        if (!::GetCursorPos(&at) || !root_is(hwnd, at)) return;
        // The high bit of the key state means the button is down now; a plain move in the middle
        // of a press or drag could disturb it.
        for (int button : {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON, VK_XBUTTON1, VK_XBUTTON2})
            if (::GetAsyncKeyState(button) & 0x8000) return;
        // Compared with a filled optional, so a failed read stops the move just as a hidden cursor
        // does.
        if (cursor_showing() != std::optional<bool>(true)) return;
        if (!::ScreenToClient(hwnd, &at)) return;
        // The page zoom is the shell's default (1): the backends expose no other.
        const auto params = mouse_move_params(css_point(at.x, at.y, 1.0, scale_factor));
        // The callback keeps its own copy of the id because it may run after this method has
        // returned. It logs how the call ended, while sent tells only whether the request could be
        // made.
        auto sent = window.call_devtools("Input.dispatchMouseEvent", params, [trace_id](base::Result<std::string> r) {
            base::log::info(kTarget, stationary_refresh_line(trace_id, unix_time_ms(), r.has_value()));
        });
        if (!sent) base::log::warn(kTarget, "WebView brush cursor refresh failed: " + sent.error());
    }
};

}  // namespace

std::shared_ptr<CanvasNative> make_win_canvas_native() { return std::make_shared<WinCanvasNative>(); }

// Puts the native side, the canvas port and the diagnostics collectors in place with one call; the
// first two are tied to the given app, the collectors are set without one.
void use_canvas_side(shell::App& app) {
    set_canvas_native(app, make_win_canvas_native());
    use_canvas_port(app);
    brush_diagnostics::set_platform_collectors(brush_diagnostics::make_win_collectors());
}

}  // namespace tamberlo_desktop_lib::window::canvas
