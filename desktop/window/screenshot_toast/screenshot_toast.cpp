/*
 * Turns a monitor and a line of text into a placed, scaled request, and turns drawn text into the
 * toast's pixels. toast_request passes the logical sizes through scaled() first, because centring
 * needs the scaled width and height. shape_pixels then applies shaped_pixel to a finished text
 * drawing in place.
 */
#include "desktop/window/screenshot_toast/screenshot_toast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::screenshot_toast {

std::int32_t scaled(double logical, double scale) {
    const double value = std::round(logical * scale);
    // Checked first because not-a-number fails both comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

ToastRequest toast_request(const shell::webview::MonitorInfo& monitor, const char* text) {
    const double s = monitor.scale_factor;
    ToastRequest r;
    r.text = text;
    r.width = scaled(kLogicalWidth, s);
    r.height = scaled(kLogicalHeight, s);
    r.font_height = scaled(kLogicalFont, s);
    r.radius = static_cast<float>(scaled(kLogicalRadius, s));
    // 32-bit arithmetic, the division truncating toward zero, as the platform's integers do.
    auto centre = [](std::int64_t origin, std::int64_t span, std::int64_t size) {
        // The origin is added after the division. For origin -1920, span 1920 and size 215 that is
        // -1920 + 852 = -1068; truncating the whole sum would give -1067.
        return static_cast<std::int32_t>(origin + (span - size) / 2);
    };
    r.left = centre(monitor.position.x, monitor.size.width, r.width);
    r.top = centre(monitor.position.y, monitor.size.height, r.height);
    return r;
}

std::uint32_t shaped_pixel(int x, int y, int width, int height, float r, std::uint8_t c) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float px = static_cast<float>(x) + 0.5f;
    const float py = static_cast<float>(y) + 0.5f;
    // dx and dy are how far the pixel's centre lies past the corner circle's centre. Along a
    // straight edge one of them is 0 and the other at most r - 0.5, so coverage stays 1 and only
    // corners soften.
    const float dx = std::max(r - std::min(px, w - px), 0.0f);
    const float dy = std::max(r - std::min(py, h - py), 0.0f);
    const float d = std::hypot(dx, dy);
    const float coverage = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
    const float a = coverage * kBackgroundAlpha;
    const float alpha =
        std::clamp(std::round(static_cast<float>(c) * (255.0f - a) / 255.0f + a), 0.0f, 255.0f);
    // White premultiplied by text coverage c is c itself in each colour byte.
    const std::uint32_t v = c;
    return (static_cast<std::uint32_t>(alpha) << 24) | (v << 16) | (v << 8) | v;
}

void shape_pixels(std::span<std::uint32_t> pixels, int width, int height, float radius) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height)
        return;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
            // The low byte is read before the pixel is overwritten, and the new low byte is the
            // same value.
            p = shaped_pixel(x, y, width, height, radius, static_cast<std::uint8_t>(p & 0xFF));
        }
    }
}

}  // namespace tamberlo_desktop_lib::window::screenshot_toast
