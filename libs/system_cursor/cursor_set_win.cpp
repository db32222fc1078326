// Windows handles for the cursor set: DIB sections and CreateIconIndirect, cursor files through
// LoadImageW, animations through CreateIconFromResourceEx.

#include <windows.h>

#include <cstring>

#include "base/win/unique_handle.h"
#include "cursor_protocol/local_path.h"
#include "system_cursor/bitmap_info_win.h"
#include "system_cursor/cursor_set.h"
#include "system_cursor/cursor_win.h"
#include "system_cursor/native_animation.h"
#include "system_cursor/win_error.h"

namespace system_cursor {

namespace {

// Stored as the deleter in each OwnedCursor built here, whichever route made the handle.
void destroy_cursor(OwnedCursor::Handle handle) noexcept {
    ::DestroyCursor(reinterpret_cast<HCURSOR>(handle));
}

// release() gives up the handle before OwnedCursor takes it, so it has one owner and is not
// destroyed twice.
OwnedCursor own(CursorHandle cursor) {
    return OwnedCursor(reinterpret_cast<OwnedCursor::Handle>(cursor.release()), destroy_cursor);
}

// Copies data whole into a new square bitmap, so its layout must match the section: rows from the
// top, each padded to four bytes. For side 257 that is 1028 bytes a row at 32 bits and 36 bytes at
// 1 bit.
base::Result<base::win::UniqueGdiObject> dib_section(uint32_t side, uint16_t bits,
                                                     const std::vector<uint8_t>& data) {
    auto info = native_bitmap::top_down_info(side, side, bits);
    void* pixels = nullptr;
    ::SetLastError(0);
    HBITMAP bitmap = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                        DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr || pixels == nullptr) {
        // Nothing owns the raw handle yet, so it has to be deleted by hand here.
        if (bitmap != nullptr) ::DeleteObject(bitmap);
        return base::fail(last_error_text());
    }
    std::memcpy(pixels, data.data(), data.size());
    return base::win::UniqueGdiObject(bitmap);
}

class Win32Factory final : public CursorFactory {
public:
    base::Result<OwnedCursor> from_pixels(const CursorPixels& pixels) override {
        auto colour = dib_section(pixels.side, 32, pixels.bgra);
        if (!colour) return std::unexpected(colour.error());
        auto mask = dib_section(pixels.side, 1, pixels.mask);
        if (!mask) return std::unexpected(mask.error());
        ICONINFO info{};
        // FALSE asks for a cursor; for an icon Windows would ignore the hot spot.
        info.fIcon = FALSE;
        info.xHotspot = pixels.hotspot_x;
        info.yHotspot = pixels.hotspot_y;
        info.hbmMask = static_cast<HBITMAP>(mask->get());
        info.hbmColor = static_cast<HBITMAP>(colour->get());
        ::SetLastError(0);
        // Windows copies both bitmaps into the cursor, so colour and mask can be freed when this
        // method returns.
        HICON made = ::CreateIconIndirect(&info);
        if (made == nullptr || made == INVALID_HANDLE_VALUE) return base::fail(last_error_text());
        return OwnedCursor(reinterpret_cast<OwnedCursor::Handle>(made), destroy_cursor);
    }

    base::Result<OwnedCursor> from_cur_file(
        const std::filesystem::path& path, uint32_t size,
        std::optional<std::pair<double, double>> hotspot) override {
        auto loaded = load_cursor_file(path, size);
        if (!loaded) return std::unexpected(loaded.error());
        // The handle moves into rebuild_cursor, which applies the override and the padding and
        // returns either the same cursor or a new one.
        auto rebuilt = native_bitmap::rebuild_cursor(std::move(*loaded), size, hotspot);
        if (!rebuilt) return std::unexpected(rebuilt.error());
        return own(std::move(*rebuilt));
    }

    base::Result<OwnedCursor> from_ani_bytes(
        std::span<const uint8_t> bytes, uint32_t size,
        std::optional<std::pair<double, double>> hotspot) override {
        auto cursor = native_animation::parse_ani(bytes, size, hotspot);
        if (!cursor) return std::unexpected(cursor.error());
        return own(std::move(*cursor));
    }
};

}  // namespace

CursorFactory& win32_cursor_factory() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // callers.
    static Win32Factory factory;
    return factory;
}

base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin, uint32_t size) {
    // Never a network or device path, whoever sent it: opening one reaches another host.
    if (auto local = cursor_protocol::check_local_skin_paths(skin); !local) return std::unexpected(local.error());
    // This call opens the skin's files, so the path check has to stay ahead of it.
    return prepare_cursor_set(skin, size, win32_cursor_factory(), default_skin_file_reader());
}

}  // namespace system_cursor
