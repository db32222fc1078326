/*
 * Turns Windows cursor files into imported cursors by letting GDI draw them. The public
 * import_cursor_file hands a GdiLoader to the overload that takes a loader; the loader wraps each
 * loaded handle in a GdiCursor, which owns it. Frames come from render_cursor, which draws a step
 * twice on different backgrounds to get its transparency back, and the hot spot comes from the
 * cursor's own bitmap.
 */
#include <windows.h>

#include <cstring>

#include "base/win/unique_handle.h"
#include "system_cursor/cursor_win.h"
#include "system_cursor/native_animation.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/native_pack.h"
#include "system_cursor/win_error.h"

namespace system_cursor::native_pack {

base::Result<RgbaImage> render_cursor(HCURSOR cursor, uint32_t step) {
    constexpr int kSide = static_cast<int>(kRenderSize);
    constexpr size_t kBytes = size_t{kRenderSize} * kRenderSize * 4;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSide;
    // A negative height makes the DIB top-down, so row 0 in memory is the top row of the image.
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    base::win::UniqueGdiObject dib(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || bits == nullptr) return base::fail(last_error_text());
    base::win::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return base::fail(last_error_text());
    HGDIOBJ previous = ::SelectObject(dc.get(), dib.get());
    std::vector<uint8_t> renders[2];
    const uint8_t fills[2] = {0x00, 0xFF};
    std::string failure;
    for (int i = 0; i < 2 && failure.empty(); ++i) {
        // GDI gives no usable alpha for every cursor, so the step is drawn over black and then
        // over white. A channel of 255 at alpha 128 reads 128 over black and 255 over white; a
        // channel of 0 reads 0 and 127, and that gap of 127 is 255 - 128.
        std::memset(bits, fills[i], kBytes);
        if (!::DrawIconEx(dc.get(), 0, 0, cursor, kSide, kSide, step, nullptr, DI_NORMAL)) {
            failure = last_error_text();
            break;
        }
        ::GdiFlush();
        // Copied out because the next pass overwrites the same bits. The GdiFlush before it
        // matters: GDI may batch drawing, and the memory could still be stale.
        renders[i].assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + kBytes);
    }
    ::SelectObject(dc.get(), previous);
    if (!failure.empty()) return base::fail(failure);
    RgbaImage image{kRenderSize, kRenderSize, recover_alpha(renders[0], renders[1])};
    if (image.pixels.size() != kBytes) return base::fail("Could not render cursor");
    return image;
}

namespace {

class GdiCursor final : public LoadedCursor {
public:
    explicit GdiCursor(CursorHandle cursor) : cursor_(std::move(cursor)) {}
    base::Result<RgbaImage> render(uint32_t step) override { return render_cursor(cursor_.get(), step); }
    base::Result<CursorHotspot> hotspot() override {
        auto bitmap = native_bitmap::read_cursor_bitmap(cursor_.get());
        if (!bitmap) return std::unexpected(bitmap.error());
        // A fraction of the bitmap's size, so it holds at any render size: 16 in a 32-pixel bitmap
        // gives 0.5.
        return CursorHotspot{double(bitmap->hotspot_x) / bitmap->width, double(bitmap->hotspot_y) / bitmap->height};
    }

private:
    CursorHandle cursor_;
};

class GdiLoader final : public CursorLoader {
public:
    base::Result<std::unique_ptr<LoadedCursor>> load_cur(const std::filesystem::path& path) override {
        auto cursor = load_cursor_file(path, kRenderSize);
        if (!cursor) return std::unexpected(cursor.error());
        return std::make_unique<GdiCursor>(std::move(*cursor));
    }
    base::Result<std::unique_ptr<LoadedCursor>> load_ani(std::span<const uint8_t> bytes) override {
        auto cursor = native_animation::create_cursor_from_resource(bytes, kRenderSize, kRenderSize);
        if (!cursor) return std::unexpected(cursor.error());
        return std::make_unique<GdiCursor>(std::move(*cursor));
    }
};

}  // namespace

base::Result<ImportedCursor> import_cursor_file(const std::filesystem::path& path) {
    GdiLoader loader;
    return import_cursor_file(path, loader);
}

}  // namespace system_cursor::native_pack
