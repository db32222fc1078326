/*
 * Loads cursor files into owned handles and rebuilds such a handle when its hot spot must change
 * or its image is too small. rebuild_cursor takes over the handle, reads its bitmaps into memory,
 * edits them and has Windows make a new cursor from them. A cursor that needs neither change is
 * handed back as it came.
 */
#include "base/win/unique_handle.h"
#include "system_cursor/cursor_win.h"

#include <cstring>

#include "system_cursor/bitmap_info_win.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/win_error.h"

namespace system_cursor {

base::Result<CursorHandle> load_cursor_file(const std::filesystem::path& path, uint32_t size) {
    ::SetLastError(0);
    HANDLE image = ::LoadImageW(nullptr, path.wstring().c_str(), IMAGE_CURSOR, static_cast<int>(size),
                                static_cast<int>(size), LR_LOADFROMFILE);
    if (image == nullptr || image == INVALID_HANDLE_VALUE) return base::fail(last_error_text());
    return CursorHandle(static_cast<HCURSOR>(image));
}

namespace native_bitmap {

namespace {
// rows is separate from width because a monochrome mask is twice as high as its cursor. data must
// fill the section exactly as laid out, since it is copied without a size check.
base::Result<base::win::UniqueGdiObject> dib_section(uint32_t width, int64_t rows, uint16_t bits,
                                                     const std::vector<uint8_t>& data) {
    MaskInfo info = top_down_info(width, rows, bits);
    void* pixels = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap == nullptr || pixels == nullptr) return base::fail(last_error_text());
    std::memcpy(pixels, data.data(), data.size());
    return base::win::UniqueGdiObject(bitmap);
}
}  // namespace

base::Result<CursorHandle> rebuild_cursor(CursorHandle cursor, uint32_t size,
                                          std::optional<std::pair<double, double>> hotspot) {
    // At 257 px or more, with no override, there is nothing to change, so the bitmaps are not even
    // read.
    if (size >= 257 && !hotspot) return cursor;
    auto read = read_cursor_bitmap(cursor.get());
    if (!read) return std::unexpected(read.error());
    CursorBitmap& bitmap = *read;
    // Has to come before the padding: the fractions refer to the image itself, and 0.5 of a 48 px
    // image is 24, not the middle of a 257 px canvas.
    if (hotspot) set_hotspot(bitmap, hotspot->first, hotspot->second);
    if (std::max(bitmap.width, bitmap.height) <= 256) {
        if (auto ok = pad_bitmap(bitmap, 257, 257); !ok) return std::unexpected(ok.error());
    } else if (!hotspot) {
        // The image turned out larger than 256 px although a smaller size was asked for, so the
        // original can stay.
        return cursor;
    }
    const bool mono = bitmap.bits_per_pixel == 1;
    std::vector<uint8_t> mask_rows = bitmap.mask;
    // Without a colour bitmap, Windows expects both halves in one mask: the AND rows on top and
    // the XOR rows below. A 257 px cursor therefore gets 514 rows.
    if (mono) mask_rows.insert(mask_rows.end(), bitmap.colour.begin(), bitmap.colour.end());
    auto mask = dib_section(bitmap.width, int64_t{bitmap.height} * (mono ? 2 : 1), 1, mask_rows);
    if (!mask) return std::unexpected(mask.error());
    base::win::UniqueGdiObject colour;
    if (!mono) {
        auto made = dib_section(bitmap.width, bitmap.height, 32, bitmap.colour);
        if (!made) return std::unexpected(made.error());
        colour = std::move(*made);
    }
    ICONINFO info{};
    info.fIcon = FALSE;
    info.xHotspot = bitmap.hotspot_x;
    info.yHotspot = bitmap.hotspot_y;
    info.hbmMask = static_cast<HBITMAP>(mask->get());
    // Stays null for a monochrome cursor, which tells Windows to use the double-height mask.
    info.hbmColor = static_cast<HBITMAP>(colour.get());
    HICON made = ::CreateIconIndirect(&info);
    if (made == nullptr) return base::fail(last_error_text());
    // The new cursor has its own copies of the bitmaps; the old handle and both sections are
    // released as their owners go out of scope.
    return CursorHandle(static_cast<HCURSOR>(made));
}

}  // namespace native_bitmap
}  // namespace system_cursor
