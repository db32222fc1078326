/*
 * Drives the controls windows through Win32 behind two interfaces: a desk for frame, position and
 * clip region, and an affinity layer that reads and sets a window's display affinity.
 * use_win32_controls is the entry point: it picks the affinity layer from an environment variable
 * and passes both objects to use_controls_windows. Neither Win32 class has fields; each call casts
 * the integer handle back to an HWND and works on the window itself. Frame preparation runs
 * through install_controls_frame_guard, which strips the styles now and leaves a subclass to keep
 * them off.
 */
#include "desktop/powerpoint/controls_win.h"

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>

#include <cstdlib>
#include <string_view>

#include "base/log.h"
#include "base/win/error_text.h"
#include "desktop/window/common/frame_guard_win.h"

namespace tamberlo_desktop_lib::powerpoint {

namespace {

HWND hwnd_of(std::uintptr_t handle) {
    return reinterpret_cast<HWND>(handle);
}

std::uint32_t long_of(HWND hwnd, int index) {
    // Unsigned, so that a style with the top bit set, such as WS_POPUP (0x80000000), isn't handled
    // as a negative LONG. A failed read gives 0, which looks the same as no styles.
    return static_cast<std::uint32_t>(::GetWindowLongW(hwnd, index));
}

void set_long(HWND hwnd, int index, std::uint32_t value) {
    ::SetWindowLongW(hwnd, index, static_cast<LONG>(value));
}

// WS_STYLECHANGING keeps caption, system menu, sizing frame and the boxes off, the edges off and
// WS_EX_NOACTIVATE on.
constexpr SUBCLASSPROC controls_frame_proc =
    window::frame_guard_proc<frameless_style, guarded_ex_style, kControlsFrameGuardId>;

class Win32Desk final : public ControlsDesk {
public:
    void prepare_frame(std::uintptr_t handle) override {
        HWND hwnd = hwnd_of(handle);
        // The OR keeps the other extended bits. It comes before the guard, whose own read of the
        // extended style then includes this flag.
        set_long(hwnd, GWL_EXSTYLE, long_of(hwnd, GWL_EXSTYLE) | kNoActivate);
        install_controls_frame_guard(handle);
    }
    std::optional<WindowMetrics> metrics(std::uintptr_t handle) override {
        RECT window{}, client{};
        if (!::GetWindowRect(hwnd_of(handle), &window) || !::GetClientRect(hwnd_of(handle), &client))
            return std::nullopt;
        // GetClientRect reports left and top as 0, so client.right is the client width: a 400
        // pixel wide window with 8 pixel side borders gives 384.
        return WindowMetrics{{window.left, window.top, window.right, window.bottom}, client.right};
    }
    ScreenRect monitor_rect(std::uintptr_t show_window, ScreenRect fallback) override {
        MONITORINFO info{};
        // GetMonitorInfoW fails unless cbSize is set first, and the caller would then get the
        // fallback.
        info.cbSize = sizeof info;
        HMONITOR monitor = ::MonitorFromWindow(hwnd_of(show_window), MONITOR_DEFAULTTONEAREST);
        if (!monitor || !::GetMonitorInfoW(monitor, &info)) return fallback;
        // The whole monitor, taskbar area included, in virtual screen coordinates; these go
        // negative on a monitor left of the primary one.
        const RECT& m = info.rcMonitor;
        return {m.left, m.top, m.right, m.bottom};
    }
    bool is_visible(std::uintptr_t handle) override { return ::IsWindowVisible(hwnd_of(handle)); }
    bool move_topmost(std::uintptr_t handle, ScreenPoint at) override {
        // The zero width and height are ignored because of SWP_NOSIZE. The call also shows a
        // hidden window, without activating it.
        return ::SetWindowPos(hwnd_of(handle), HWND_TOPMOST, at.x, at.y, 0, 0,
                              SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    RegionOutcome set_region(std::uintptr_t handle, ScreenRect r) override {
        // Region coordinates count from the window's top left corner, not the screen's, and right
        // and bottom are exclusive: {0, 0, 200, 40} keeps columns 0 to 199.
        HRGN region = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
        if (!region) return RegionOutcome::NotCreated;
        if (!::SetWindowRgn(hwnd_of(handle), region, TRUE)) {
            ::DeleteObject(region);
            return RegionOutcome::NotApplied;
        }
        return RegionOutcome::Applied;  // the window owns the region now
    }
};

class Win32Affinity final : public DisplayAffinity {
public:
    base::Result<std::uint32_t> get(std::uintptr_t handle) override {
        DWORD affinity = 0;
        if (!::GetWindowDisplayAffinity(hwnd_of(handle), &affinity))
            return base::fail(base::win::last_error_text());
        return static_cast<std::uint32_t>(affinity);
    }
    base::Status set(std::uintptr_t handle, std::uint32_t affinity) override {
        if (!::SetWindowDisplayAffinity(hwnd_of(handle), affinity))
            return base::fail(base::win::last_error_text());
        return {};
    }
};

}  // namespace

void install_controls_frame_guard(std::uintptr_t handle) {
    HWND hwnd = hwnd_of(handle);
    // A repeated call with the same procedure and id updates the existing subclass instead of
    // stacking another. Failure here or in the DWM call is only logged, and the styles are still
    // cleared below.
    if (!::SetWindowSubclass(hwnd, controls_frame_proc, kControlsFrameGuardId, 0))
        base::log::warn(kTarget, "powerpoint.controls could not install frame guard");
    const DWORD policy = DWMNCRP_DISABLED;
    if (HRESULT hr = ::DwmSetWindowAttribute(hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
        FAILED(hr))
        base::log::warn(kTarget, "powerpoint.controls could not disable system frame: " +
                                     base::win::error_text(static_cast<DWORD>(hr)));
    const auto style = long_of(hwnd, GWL_STYLE), ex = long_of(hwnd, GWL_EXSTYLE);
    const auto new_style = frameless_style(style), new_ex = frameless_ex_style(ex);
    // Already frameless, so the frame recalculation is skipped. Otherwise SWP_FRAMECHANGED is
    // needed after the writes, since the window keeps its cached frame until then.
    if (new_style == style && new_ex == ex) return;
    if (new_style != style) set_long(hwnd, GWL_STYLE, new_style);
    if (new_ex != ex) set_long(hwnd, GWL_EXSTYLE, new_ex);
    (void)::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::shared_ptr<ControlsDesk> make_win32_controls_desk() {
    return std::make_shared<Win32Desk>();
}

std::shared_ptr<DisplayAffinity> make_win32_affinity() {
    return std::make_shared<Win32Affinity>();
}

std::shared_ptr<DisplayAffinity> choose_affinity(const char* record_variable_value) {
    // The null test must come first, as a string_view can't be built from null. Just "1" selects
    // recording; "true" or "01" gets the system's affinity.
    if (record_variable_value && std::string_view(record_variable_value) == "1") {
        base::log::warn(kTarget, "powerpoint.controls display affinity is recorded, not applied "
                                 "(test hook " + std::string(kRecordAffinityVariable) + ")");
        return std::make_shared<RecordingAffinity>();
    }
    return make_win32_affinity();
}

void use_win32_controls(shell::App& app) {
    use_controls_windows(app, make_win32_controls_desk(),
                         choose_affinity(std::getenv(kRecordAffinityVariable)));
}

}  // namespace tamberlo_desktop_lib::powerpoint
