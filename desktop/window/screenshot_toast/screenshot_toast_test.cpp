/*
 * Checks the toast's geometry and its pixels as plain numbers, with no window. The size tests feed
 * made-up monitors to toast_request and extreme factors to scaled(). The pixel test compares
 * single values from shaped_pixel and then a whole picture from shape_pixels, which has to agree
 * with them.
 */
#include "desktop/window/screenshot_toast/screenshot_toast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::screenshot_toast {
namespace {

using shell::webview::MonitorInfo;

MonitorInfo monitor(int x, int y, int w, int h, double scale) {
    // The second rectangle is the work area, 40 pixels shorter than the monitor. Centring on it by
    // mistake would show: at 1920 by 1080 and scale 1 the top would be (1040 - 44) / 2 = 498, not
    // 518.
    return MonitorInfo{std::nullopt, {x, y}, {w, h}, {x, y}, {w, h - 40}, scale};
}

TEST(ScreenshotToastSize, ScalesRoundHalfAwayAndCentreOnTheWholeMonitor) {
    struct Case {
        MonitorInfo m;
        int left, top, width, height, font;
        float radius;
    };
    const std::vector<Case> cases = {
        {monitor(0, 0, 1920, 1080, 1.0), 874, 518, 172, 44, 15, 10},
        {monitor(0, 0, 2880, 1620, 1.5), 1311, 777, 258, 66, 23, 15},   // 22.5 rounds up
        {monitor(0, 0, 2400, 1350, 1.25), 1092, 647, 215, 55, 19, 13},  // 18.75 and 12.5
        // Left of and above the primary monitor: (1920 - 215) / 2 truncates to 852.
        {monitor(-1920, -1080, 1920, 1080, 1.25), -1068, -568, 215, 55, 19, 13},
    };
    for (const auto& c : cases) {
        const ToastRequest r = toast_request(c.m, "Screenshot saved");
        EXPECT_STREQ(r.text, "Screenshot saved");
        // The six values are compared as one list of doubles, so a mismatch prints them together;
        // the integers and radii convert exactly.
        EXPECT_EQ((std::vector<double>{double(r.left), double(r.top), double(r.width),
                                       double(r.height), double(r.font_height), r.radius}),
                  (std::vector<double>{double(c.left), double(c.top), double(c.width),
                                       double(c.height), double(c.font), c.radius}))
            << "scale " << c.m.scale_factor;
    }
}

TEST(ScreenshotToastSize, OutOfRangeScalesSaturateAndNotANumberIsZero) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(scaled(172, std::nan("")), 0);
    EXPECT_EQ(scaled(172, 1e30), max);
    EXPECT_EQ(scaled(172, -1e30), min);
    // A tie goes away from zero; rounding to even would give 2 and -2 for this pair.
    EXPECT_EQ(scaled(1, 2.5), 3);
    EXPECT_EQ(scaled(1, -2.5), -3);
}

TEST(ScreenshotToastPixels, RoundedBoxWithSoftCornersAndTextOverIt) {
    struct Case {
        int x, y;
        std::uint8_t coverage;
        std::uint32_t expected;
    };
    // 172 x 44 at radius 10.
    const std::vector<Case> cases = {
        {0, 0, 0, 0x00000000},                                // outside the corner
        {2, 2, 0, 0x00000000},                                // d = 10.61: just outside
        {2, 3, 0, 0x71000000},                                // d = 9.92: coverage 0.575, alpha 113
        {3, 3, 0, 0xC4000000},                                // inside: 196
        {86, 0, 0, 0xC4000000},                               // straight edges are not softened
        {0, 22, 0, 0xC4000000},    {171, 43, 0, 0x00000000},  // the opposite corner
        {168, 40, 0, 0xC4000000},  {86, 22, 255, 0xFFFFFFFF},  // full text coverage: opaque white
        {86, 22, 128, 0xE2808080},                             // 128 × 59 / 255 + 196 = 225.6
        {0, 0, 255, 0xFFFFFFFF},                               // text outside the box still counts
    };
    // The case (86, 0) sits right on the limit: dx is 0 and dy is 10 - 0.5 = 9.5, so coverage is
    // 10.5 - 9.5 = 1 and alpha stays 196.
    for (const auto& c : cases) {
        EXPECT_EQ(shaped_pixel(c.x, c.y, 172, 44, 10.0f, c.coverage), c.expected)
            << c.x << "," << c.y;
    }
    // The whole picture: the blue byte is the coverage, the result is what shaped_pixel gives.
    std::vector<std::uint32_t> pixels(172 * 44, 0);
    // One half-covered text pixel at column 86 of row 22; its alpha byte can start at 0 because
    // just the low byte is read.
    pixels[22 * 172 + 86] = 0x00808080;
    shape_pixels(pixels, 172, 44, 10.0f);
    EXPECT_EQ(pixels[0], 0x00000000u);
    // Row 3, column 2 started at 0, so this value shows that pixels without text are shaped too.
    EXPECT_EQ(pixels[3 * 172 + 2], 0x71000000u);
    EXPECT_EQ(pixels[22 * 172 + 86], 0xE2808080u);
    EXPECT_EQ(pixels[43 * 172 + 171], 0x00000000u);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::screenshot_toast
