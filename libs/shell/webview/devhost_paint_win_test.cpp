// The development host's painter under Wine: an image painted into a window is what the display
// shows at the window's place, clear pixels show what lies below, and the window stays put.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>

#include "base/win/message_pump.h"
#include "base/win/unique_handle.h"
#include "shell/webview/win/devhost_paint_win.h"

namespace {

using shell::webview::devhost::PaintImage;
using shell::webview::win::paint_layered_window;

constexpr COLORREF kBelow = RGB(0, 160, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

void pump_for(std::chrono::milliseconds time) { base::win::pump_messages_for(time); }

// What the display shows at a point, read back through the screen's device context.
COLORREF screen_pixel(int x, int y) {
    HDC screen = ::GetDC(nullptr);
    const COLORREF c = ::GetPixel(screen, x, y);
    ::ReleaseDC(nullptr, screen);
    return c;
}

bool close_to(COLORREF a, COLORREF b) {
    auto close = [](int p, int q) { return std::abs(p - q) <= 12; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) && close(GetBValue(a), GetBValue(b));
}

// Waits for the display to show a colour at a point; what it showed last otherwise.
COLORREF settled_pixel(int x, int y, COLORREF want) {
    COLORREF seen = CLR_INVALID;
    for (int i = 0; i < 40; ++i) {
        pump_for(std::chrono::milliseconds(50));
        seen = screen_pixel(x, y);
        if (close_to(seen, want)) break;
    }
    return seen;
}

std::string hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// A 60 x 40 image: the left half opaque red; the right half opaque blue above and clear below.
PaintImage quadrants() {
    PaintImage image{60, 40, std::vector<std::uint32_t>(60 * 40)};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) image.pixels[y * 60 + x] = x < 30 ? 0xFFFF0000u : y < 20 ? 0xFF0000FFu : 0u;
    return image;
}

class DevhostPaintWindow : public ::testing::Test {
protected:
    static constexpr int kX = 320, kY = 240, kWidth = 80, kHeight = 60;

    DevhostPaintWindow() {
        instance_ = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = instance_;
        wc.hbrBackground = brush_.get() ? static_cast<HBRUSH>(brush_.get()) : nullptr;
        wc.lpszClassName = L"TamberloPaintBelow";
        ::RegisterClassExW(&wc);
        wc.hbrBackground = nullptr;
        wc.lpszClassName = L"TamberloPaintTarget";
        ::RegisterClassExW(&wc);
        // A green window under the painted one, so that clear pixels have something known to show.
        below_.reset(::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TamberloPaintBelow", L"below", WS_POPUP,
                                       kX - 40, kY - 40, kWidth + 80, kHeight + 80, nullptr, nullptr, instance_, nullptr));
        ::ShowWindow(below_.get(), SW_SHOWNOACTIVATE);
    }
    ~DevhostPaintWindow() override {
        target_.reset();
        below_.reset();
        ::UnregisterClassW(L"TamberloPaintTarget", instance_);
        ::UnregisterClassW(L"TamberloPaintBelow", instance_);
    }
    HWND make_target(DWORD ex_style) {
        target_.reset(::CreateWindowExW(ex_style | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TamberloPaintTarget", L"target", WS_POPUP,
                                        kX, kY, kWidth, kHeight, nullptr, nullptr, instance_, nullptr));
        ::ShowWindow(target_.get(), SW_SHOWNOACTIVATE);
        pump_for(std::chrono::milliseconds(100));
        return target_.get();
    }
    // Every point of the quadrant image, and the window's corner the image does not reach.
    void expect_quadrants_on_screen() {
        struct Point {
            const char* what;
            int x, y;
            COLORREF want;
        };
        const Point points[] = {
            {"opaque red", 10, 10, kRed},
            {"opaque blue", 45, 10, kBlue},
            {"clear inside the image", 45, 30, kBelow},
            {"beyond the image", 70, 50, kBelow},
            {"around the window", -20, -20, kBelow},
        };
        for (const auto& p : points) {
            const auto seen = settled_pixel(kX + p.x, kY + p.y, p.want);
            EXPECT_TRUE(close_to(seen, p.want)) << p.what << ": seen " << hex(seen) << ", expected " << hex(p.want);
        }
    }

    HINSTANCE instance_ = nullptr;
    base::win::UniqueGdiObject brush_{::CreateSolidBrush(kBelow)};
    base::win::UniqueWindow below_;
    base::win::UniqueWindow target_;
};

TEST_F(DevhostPaintWindow, APaintedImageIsWhatTheDisplayShowsAtTheWindowsPlace) {
    ASSERT_TRUE(close_to(settled_pixel(kX + 10, kY + 10, kBelow), kBelow)) << "the green window below is not on screen";
    HWND hwnd = make_target(0);
    auto place = paint_layered_window(hwnd, quadrants());
    ASSERT_TRUE(place) << place.error();
    EXPECT_EQ(place->x, kX);
    EXPECT_EQ(place->y, kY);
    EXPECT_EQ(place->width, kWidth);
    EXPECT_EQ(place->height, kHeight);
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
    expect_quadrants_on_screen();
}

TEST_F(DevhostPaintWindow, AWindowMadeClickThroughIsPaintedTooAndALargerImageIsCutToIt) {
    // What the shell's ignore-cursor-events leaves: layered by SetLayeredWindowAttributes.
    HWND hwnd = make_target(WS_EX_LAYERED | WS_EX_TRANSPARENT);
    ASSERT_TRUE(::SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA));
    PaintImage large{200, 150, std::vector<std::uint32_t>(200 * 150, 0xFF0000FFu)};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) large.pixels[y * 200 + x] = quadrants().pixels[y * 60 + x];
    auto place = paint_layered_window(hwnd, large);
    ASSERT_TRUE(place) << place.error();
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.right - rect.left, kWidth);
    EXPECT_EQ(rect.bottom - rect.top, kHeight);
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    for (auto [x, y, want] : {std::tuple{10, 10, kRed}, {45, 30, kBelow}, {70, 50, kBlue}}) {
        const auto seen = settled_pixel(kX + x, kY + y, want);
        EXPECT_TRUE(close_to(seen, want)) << x << "," << y << ": seen " << hex(seen) << ", expected " << hex(want);
    }
    // The green window around it is untouched.
    EXPECT_TRUE(close_to(settled_pixel(kX - 20, kY + 10, kBelow), kBelow));
}

TEST_F(DevhostPaintWindow, AClosedWindowOrAnEmptyImageIsRefused) {
    HWND hwnd = make_target(0);
    auto empty = paint_layered_window(hwnd, PaintImage{});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "the image has no pixels");
    target_.reset();
    auto closed = paint_layered_window(hwnd, quadrants());
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "the window is closed");
}

}  // namespace
