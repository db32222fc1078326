/*
 * Reads visibility, position and DPI from a real window through Win32, treating a null handle as
 * hidden, without a rectangle and with DPI 0.
 */
#include "system_cursor/diagnostics_win.h"

namespace system_cursor::diagnostics {

bool HwndProbe::is_visible() const { return hwnd_ && ::IsWindowVisible(hwnd_); }

std::optional<WindowRect> HwndProbe::rect() const {
    RECT r{};
    if (!hwnd_ || !::GetWindowRect(hwnd_, &r)) return std::nullopt;
    return WindowRect{r.left, r.top, r.right, r.bottom};
}

std::uint32_t HwndProbe::dpi() const { return hwnd_ ? ::GetDpiForWindow(hwnd_) : 0; }

// Code 5 gives 0x80070005, shown as -2147024891; code 0 stays 0.
std::int32_t hresult_code(DWORD win32_error) {
    return static_cast<std::int32_t>(HRESULT_FROM_WIN32(win32_error));
}

}  // namespace system_cursor::diagnostics
