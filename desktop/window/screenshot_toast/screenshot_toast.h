#pragma once
// The confirmation after a saved screenshot: a dark rounded box with one line of white text,
// centred on the captured monitor for one second. Its sizes and pixels are worked out here; the
// layered window that shows them is screenshot_toast_win.cpp.

#include <cstdint>
#include <span>

namespace shell {
class App;
}
namespace shell::webview {
struct MonitorInfo;
}

namespace tamberlo_desktop_lib::window::screenshot_toast {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::screenshot_toast";
inline constexpr int kLogicalWidth = 172;
inline constexpr int kLogicalHeight = 44;
inline constexpr int kLogicalFont = 15;
inline constexpr int kLogicalRadius = 10;
inline constexpr float kBackgroundAlpha = 196;
inline constexpr unsigned kLifetimeMs = 1000;

// In physical pixels; text is a static string, not copied.
struct ToastRequest {
    const char* text = "";
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t font_height = 0;
    float radius = 0;
};

// round(logical × scale), half away from zero, saturated to 32 bits; not-a-number gives 0.
std::int32_t scaled(double logical, double scale);

// Centred on the whole monitor (not its work area), sized by its scale factor.
ToastRequest toast_request(const shell::webview::MonitorInfo& monitor, const char* text);

// One pixel's premultiplied BGRA value from its text coverage c (0..255): the rounded box at
// alpha 196 with a one-pixel soft edge on the corners, the white text over it.
std::uint32_t shaped_pixel(int x, int y, int width, int height, float radius,
                           std::uint8_t coverage);
// The drawn text (coverage in each pixel's blue byte, rows top-down) made into the toast.
void shape_pixels(std::span<std::uint32_t> pixels, int width, int height, float radius);

// Computes the request and hands the toast to the main thread; logs when it cannot.
void schedule_toast(shell::App& app, const shell::webview::MonitorInfo& monitor, const char* text);

}  // namespace tamberlo_desktop_lib::window::screenshot_toast
