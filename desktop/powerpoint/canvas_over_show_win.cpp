/*
 * Puts the shell's canvas window over a running slide show and takes it away again. For each call
 * the bound seam object builds a desk, which joins raw Win32 window calls to the shell's own
 * window object, and hands it to powerpoint::enter_canvas_fullscreen. The frame guard goes on
 * separately: the desk posts it to the main loop, where the show and full-screen state are checked
 * again before the window is subclassed. The restore runs the other way and takes the guard off
 * last.
 */
#include "desktop/powerpoint/canvas_over_show_win.h"

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>

#include "base/log.h"
#include "base/win/error_text.h"
#include "desktop/command/canvas_input.h"
#include "desktop/powerpoint/canvas_over_show.h"
#include "desktop/powerpoint/com_error.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/monitor_platform.h"
#include "desktop/powerpoint/session_win.h"
#include "desktop/powerpoint/show_state.h"
#include "desktop/window/common/frame_guard_win.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Labels the shell windows are looked up by; they must match the labels the windows are created
// with, or the lookup yields null and the canvas steps do nothing.
constexpr char kCanvas[] = "canvas";
constexpr char kToolbar[] = "toolbar";

// Fills both function parameters of the guard template and returns what it is given, so no value
// is altered through them.
constexpr std::uint32_t unchanged(std::uint32_t value) { return value; }
// Paints no frame and keeps activation from redrawing one; styles are repaired by the take-over.
constexpr SUBCLASSPROC canvas_frame_paint_proc =
    window::frame_guard_proc<unchanged, unchanged, kCanvasFrameGuardId>;

HWND hwnd_of(DeskWindow window) { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(window)); }

std::shared_ptr<shell::webview::WebviewWindow> canvas_window(shell::App& app) {
    return shell::webview::find_window(app, kCanvas);
}

// Folds a failed handle query and a zero handle into one empty result, so callers need a single
// check before passing the HWND to Win32.
std::optional<HWND> native(const shell::webview::WebviewWindow& window) {
    auto handle = window.native_handle();
    if (!handle || *handle == 0) return std::nullopt;
    return reinterpret_cast<HWND>(*handle);
}

bool presentation_mode(shell::App& app) {
    return slide_show_running(app);
}

// Keeps a failed state query apart from false, because callers read a failure differently: the
// guard installation takes it as a reason to stop, the exit log line as full-screen.
base::Result<bool> is_fullscreen(const shell::webview::WebviewWindow& window) {
    auto state = window.state();
    if (!state) return base::fail(state.error());
    return state->fullscreen;
}

// Holds the canvas found when the desk is built, so one desk sees the same window throughout. The
// methods that go through canvas_ do not test it, so canvas_exists() has to be asked first.
class Win32CanvasDesk final : public Win32WindowDesk {
public:
    explicit Win32CanvasDesk(shell::App& app) : app_(app), canvas_(canvas_window(app)) {}

    // The powerpoint:: qualifier is required here and in the similar forwarders below: an
    // unqualified call would find the member of the same name, which takes other arguments.
    bool presentation_mode() override { return powerpoint::presentation_mode(app_); }
    bool zoom_opening() override {
        // The zoom state may never have been registered with the app; that counts as not opening.
        auto* zoom = app_.try_state<window::screenzoom::State>();
        return zoom && zoom->frozen_setup.load();
    }
    Rect monitor_rect(DeskWindow show_window, const Rect& fallback) override {
        return powerpoint::monitor_rect(hwnd_of(show_window), fallback);
    }
    bool canvas_exists() override { return canvas_ != nullptr; }
    base::Result<bool> canvas_fullscreen() override { return is_fullscreen(*canvas_); }
    base::Status move_canvas(std::int32_t x, std::int32_t y) override {
        return canvas_->set_physical_position({x, y});
    }
    base::Status set_canvas_fullscreen(bool on) override { return canvas_->set_fullscreen(on); }
    base::Status post_frame_guard() override {
        // The task captures the app and not this desk, since the desk is a local of the call that
        // posts and may be gone when the task runs. Posting is needed because SetWindowSubclass
        // works only on the thread that owns the window.
        auto& app = app_;
        if (!app_.loop().post([&app] { install_canvas_frame_guard(app); }))
            return base::fail("the main loop has ended");
        return {};
    }
    void hide_canvas() override { hide_window(app_); }
    std::optional<DeskWindow> canvas_handle() override {
        auto hwnd = native(*canvas_);
        if (!hwnd) return std::nullopt;
        return reinterpret_cast<DeskWindow>(*hwnd);
    }
    // Windows that do not exist or have no native handle are left out, so the list may be shorter
    // than the toolbar plus the rows of kControlsWindows, or empty.
    std::vector<DeskWindow> own_windows() override {
        std::vector<DeskWindow> own;
        auto add = [&](std::string_view label) {
            auto window = shell::webview::find_window(app_, std::string(label));
            if (!window) return;
            if (auto hwnd = native(*window)) own.push_back(reinterpret_cast<DeskWindow>(*hwnd));
        };
        add(kToolbar);
        for (const auto& row : kControlsWindows) add(row.label);
        return own;
    }
private:
    shell::App& app_;
    std::shared_ptr<shell::webview::WebviewWindow> canvas_;
};

class AppCanvasOverShow final : public CanvasOverShow {
public:
    void hide_window(shell::App& app) override { powerpoint::hide_window(app); }
    void enter_canvas_fullscreen(shell::App& app, WindowId show_window, const ContentRect& fallback,
                                 bool take_over) override {
        // A new desk for each call means the canvas is looked up afresh, so one closed or
        // recreated between turns is noticed.
        Win32CanvasDesk desk(app);
        powerpoint::enter_canvas_fullscreen(desk, show_window, fallback, take_over);
    }
    void restore_canvas_window(shell::App& app) override { powerpoint::restore_canvas_window(app); }
};

}  // namespace

bool Win32WindowDesk::is_visible(DeskWindow window) { return ::IsWindowVisible(hwnd_of(window)); }
std::uint32_t Win32WindowDesk::style(DeskWindow window) {
    return static_cast<std::uint32_t>(::GetWindowLongW(hwnd_of(window), GWL_STYLE));
}
std::uint32_t Win32WindowDesk::ex_style(DeskWindow window) {
    return static_cast<std::uint32_t>(::GetWindowLongW(hwnd_of(window), GWL_EXSTYLE));
}
void Win32WindowDesk::set_style(DeskWindow window, std::uint32_t style) {
    ::SetWindowLongW(hwnd_of(window), GWL_STYLE, static_cast<LONG>(style));
}
void Win32WindowDesk::set_ex_style(DeskWindow window, std::uint32_t ex_style) {
    ::SetWindowLongW(hwnd_of(window), GWL_EXSTYLE, static_cast<LONG>(ex_style));
}
// GetWindowRect fails for a window that is already destroyed; the empty result lets the caller
// tell that from a real rectangle.
std::optional<Rect> Win32WindowDesk::window_rect(DeskWindow window) {
    RECT r{};
    if (!::GetWindowRect(hwnd_of(window), &r)) return std::nullopt;
    return Rect{r.left, r.top, r.right, r.bottom};
}
DeskWindow Win32WindowDesk::next_below(DeskWindow window) {
    return reinterpret_cast<DeskWindow>(::GetWindow(hwnd_of(window), GW_HWNDNEXT));
}
// Rect holds edges while SetWindowPos wants a size: left 100 and right 1920 give a width of 1820.
void Win32WindowDesk::set_window_pos(DeskWindow window, DeskWindow insert_after, const Rect& rect,
                                     std::uint32_t flags) {
    // A failure is retried on the next turn.
    (void)::SetWindowPos(hwnd_of(window), hwnd_of(insert_after), rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, flags);
}

// A subclass is identified by procedure and id together, so both must equal the pair used at
// installation. A failed lookup of the function also answers false.
bool has_canvas_frame_guard(std::uintptr_t window) {
    // The common controls export GetWindowSubclass by ordinal only, and the import library
    // lacks it: looked up once from the loaded module.
    using GetSubclass = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR*);
    static const auto get_subclass = reinterpret_cast<GetSubclass>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"comctl32.dll"), MAKEINTRESOURCEA(411))));
    if (!get_subclass) return false;
    DWORD_PTR data = 0;
    return get_subclass(reinterpret_cast<HWND>(window), canvas_frame_paint_proc, kCanvasFrameGuardId, &data) != FALSE;
}

void hide_window(shell::App& app) {
    auto canvas = canvas_window(app);
    if (!canvas) return;
    // A failed shell hide is only logged, because the direct ShowWindow below still hides the
    // native window.
    if (auto hidden = canvas->hide(); !hidden)
        base::log::warn(kTarget, "powerpoint.canvas could not hide: " + hidden.error());
    if (auto hwnd = native(*canvas)) ::ShowWindow(*hwnd, SW_HIDE);
}

// Runs some time after it was posted, so the show may have ended or the canvas left full-screen by
// then; each such case returns before anything is changed. Calling it again is harmless: the same
// procedure and id update the existing subclass instead of adding a second.
void install_canvas_frame_guard(shell::App& app) {
    if (!presentation_mode(app)) return;
    auto canvas = canvas_window(app);
    if (!canvas) return;
    auto fullscreen = is_fullscreen(*canvas);
    if (!fullscreen || !*fullscreen) return;
    auto hwnd = native(*canvas);
    if (!hwnd) return;
    if (!::SetWindowSubclass(*hwnd, canvas_frame_paint_proc, kCanvasFrameGuardId, 0))
        base::log::warn(kTarget, "powerpoint.canvas could not install frame paint guard");
    // Turns off the frame that the desktop window manager draws itself, which the subclass
    // procedure does not control. A failure is logged and the remaining steps still run.
    const DWORD policy = DWMNCRP_DISABLED;
    if (const HRESULT hr =
            ::DwmSetWindowAttribute(*hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
        FAILED(hr))
        base::log::warn(kTarget, "powerpoint.canvas could not disable system frame: " +
                                     com_error_text(static_cast<int32_t>(hr), base::win::system_message(static_cast<DWORD>(hr))));
    Win32CanvasDesk desk(app);
    // Styles are cleared before the SetWindowPos call, since Windows keeps using cached frame data
    // until SWP_FRAMECHANGED makes it recalculate. The other flags leave size, position, z-order
    // and activation alone.
    clear_frame_styles(desk, reinterpret_cast<DeskWindow>(*hwnd));
    (void)::SetWindowPos(*hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void restore_canvas_window(shell::App& app) {
    // Comes before the canvas lookup so that input is released even when there is no canvas
    // window.
    command::prepare_canvas_input(app, true);
    auto canvas = canvas_window(app);
    if (!canvas) return;
    if (auto fullscreen = is_fullscreen(*canvas); fullscreen && *fullscreen) {
        // A failure here is logged without returning, so the canvas is still hidden and its guard
        // removed.
        if (auto left = canvas->set_fullscreen(false); !left)
            base::log::warn(kTarget, "powerpoint.canvas could not leave fullscreen: " + left.error());
    }
    hide_window(app);
    if (auto hwnd = native(*canvas))
        ::RemoveWindowSubclass(*hwnd, canvas_frame_paint_proc, kCanvasFrameGuardId);
    // A question that fails counts as true: the line must not claim a clean exit it did not see.
    const bool visible = canvas->is_visible();
    // Asked again after the steps above, so the line reports the state reached and not the one
    // intended.
    const auto fullscreen = is_fullscreen(*canvas);
    base::log::info(kTarget, std::string("powerpoint.canvas exit input_released=true visible=") +
                                 (visible ? "true" : "false") + " fullscreen=" +
                                 (!fullscreen || *fullscreen ? "true" : "false"));
}

// The bound object keeps no state of its own; each call receives the app it works on.
void use_win32_canvas_over_show(shell::App& app) {
    MonitorSeams seams;
    seams.canvas = std::make_shared<AppCanvasOverShow>();
    set_monitor_seams(app, seams);
}

}  // namespace tamberlo_desktop_lib::powerpoint
