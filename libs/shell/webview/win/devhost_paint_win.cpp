/*
 * Replaces what a native window shows with an image by way of a layered window. The order matters:
 * the sizes are checked, the layered style is renewed, the pixels are copied into a bitmap as
 * large as the window, and only then does UpdateLayeredWindow take it over. Failures come back as
 * text, which paint_window hands on from the main thread.
 */
#include "shell/webview/win/devhost_paint_win.h"

#include <algorithm>
#include <cstring>

#include "base/win/error_text.h"
#include "base/win/scoped_select.h"
#include "base/win/unique_handle.h"

namespace shell::webview::win {

base::Result<devhost::PaintPlace> paint_layered_window(HWND hwnd, const devhost::PaintImage& image) {
    if (!::IsWindow(hwnd)) return base::fail("the window is closed");
    // The row copy below relies on this: it reads by width and height without looking at the
    // vector's size again.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
        return base::fail("the image has no pixels");
    RECT rect{};
    if (!::GetWindowRect(hwnd, &rect)) return base::fail("GetWindowRect failed: " + base::win::last_error_text());
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return base::fail("the window has no area to paint");

    // A window whose transparency came from SetLayeredWindowAttributes (click-through does that)
    // refuses UpdateLayeredWindow until it is made layered afresh.
    const LONG_PTR ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    // The values read are not used; success alone tells that the transparency came from window
    // attributes.
    if ((ex & WS_EX_LAYERED) && ::GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags))
        ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_LAYERED));
    ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the image's rows are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    if (!screen) return base::fail("GetDC failed: " + base::win::last_error_text());
    base::win::UniqueMemoryDc memory(::CreateCompatibleDC(screen));
    // `bits` points into the bitmap's own memory and is valid only while `bitmap` lives.
    base::win::UniqueGdiObject bitmap(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap || !bits) {
        ::ReleaseDC(nullptr, screen);
        return base::fail("could not make a bitmap of " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
    }
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::memset(pixels, 0, std::size_t(width) * std::size_t(height) * 4);
    // A 300x600 image in a 400x500 window copies 300 columns and 500 rows: the right 100 columns
    // stay clear and the last 100 image rows are cut.
    const int columns = std::min(width, image.width);
    const int rows = std::min(height, image.height);
    for (int y = 0; y < rows; ++y)
        std::memcpy(pixels + std::size_t(y) * width, image.pixels.data() + std::size_t(y) * image.width, std::size_t(columns) * 4);
    ::GdiFlush();

    BOOL updated = FALSE;
    {
        base::win::ScopedSelect selected(memory.get(), bitmap.get());
        SIZE size{width, height};
        POINT source{0, 0};
        // Constant alpha 255 leaves each pixel's own alpha in charge. Windows expects colours
        // already multiplied by alpha, and the pixels are copied unchanged, so the image must come
        // that way.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // The null position leaves the window where it is.
        updated = ::UpdateLayeredWindow(hwnd, screen, nullptr, &size, memory.get(), &source, 0, &blend, ULW_ALPHA);
    }
    // Fetched before ReleaseDC and the queries below, which could replace the last error.
    const auto error = updated ? std::string() : base::win::last_error_text();
    ::ReleaseDC(nullptr, screen);
    if (!updated) {
        // What the window was like when it refused: layered, and whether it still takes its
        // transparency from window attributes.
        const bool attributes = ::GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags);
        const bool layered = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED;
        return base::fail("UpdateLayeredWindow failed: " + error + " (layered " + (layered ? "yes" : "no") +
                          ", by attributes " + (attributes ? "yes" : "no") + ")");
    }
    return devhost::PaintPlace{rect.left, rect.top, width, height};
}

}  // namespace shell::webview::win
