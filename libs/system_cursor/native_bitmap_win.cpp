/*
 * Reads a cursor handle back into a CursorBitmap through GDI. GetIconInfo yields the mask and
 * colour bitmaps, their size is checked, and read_rows then copies the pixels out through a memory
 * device context. A cursor without a colour bitmap keeps both of its masks in one bitmap of double
 * height, which is split in two at the end.
 */
#include <windows.h>

#include "system_cursor/bitmap_info_win.h"

#include "base/win/unique_handle.h"
#include "system_cursor/image.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/win_error.h"

namespace system_cursor::native_bitmap {

namespace {

bool read_rows(HDC dc, HBITMAP bitmap, uint32_t width, uint32_t rows, uint16_t bits, std::vector<uint8_t>& out) {
    MaskInfo info = top_down_info(width, rows, bits);
    out.assign(stride(width, bits) * rows, 0);
    // GetDIBits returns the number of rows copied, and 0 on failure, so a short read counts as
    // failure too.
    int got = ::GetDIBits(dc, bitmap, 0, rows, out.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    return got >= 0 && static_cast<uint32_t>(got) >= rows;
}

}  // namespace

base::Result<CursorBitmap> read_cursor_bitmap(HCURSOR cursor) {
    ICONINFO icon{};
    if (!::GetIconInfo(cursor, &icon)) return base::fail(last_error_text());
    // GetIconInfo creates both bitmaps for the caller, so they are owned here at once and deleted
    // on every return path.
    base::win::UniqueGdiObject mask(icon.hbmMask);
    base::win::UniqueGdiObject colour(icon.hbmColor);
    const bool has_colour = icon.hbmColor != nullptr && icon.hbmColor != reinterpret_cast<HBITMAP>(-1);
    // Gives up ownership without deleting, because null or -1 is not a bitmap to free.
    if (!has_colour) colour.release();
    BITMAP header{};
    if (!::GetObjectW(has_colour ? icon.hbmColor : icon.hbmMask, sizeof header, &header)) {
        return base::fail(last_error_text());
    }
    const LONG w = header.bmWidth, h = header.bmHeight;
    // A bitmap larger than any cursor is refused before anything is allocated for it.
    const LONG limit = static_cast<LONG>(kMaxImageSide) * (has_colour ? 1 : 2);
    if (w <= 0 || h <= 0 || (!has_colour && h % 2 != 0) || w > static_cast<LONG>(kMaxImageSide) || h > limit) {
        return base::fail(std::string(kInvalidArgText));
    }
    base::win::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return base::fail(last_error_text());
    CursorBitmap bitmap;
    bitmap.width = static_cast<uint32_t>(w);
    bitmap.hotspot_x = icon.xHotspot;
    bitmap.hotspot_y = icon.yHotspot;
    std::vector<uint8_t> mask_rows;
    if (!read_rows(dc.get(), icon.hbmMask, bitmap.width, static_cast<uint32_t>(h), 1, mask_rows)) {
        return base::fail(last_error_text());
    }
    if (has_colour) {
        bitmap.height = static_cast<uint32_t>(h);
        bitmap.bits_per_pixel = 32;
        if (!read_rows(dc.get(), icon.hbmColor, bitmap.width, bitmap.height, 32, bitmap.colour)) {
            return base::fail(last_error_text());
        }
        bitmap.mask = std::move(mask_rows);
    } else {
        bitmap.height = static_cast<uint32_t>(h / 2);
        bitmap.bits_per_pixel = 1;
        // The AND mask comes first, the XOR mask below it: a 32 x 32 cursor has 64 rows of 4
        // bytes, split at byte 128.
        const uint64_t half = stride(bitmap.width, 1) * bitmap.height;
        bitmap.mask.assign(mask_rows.begin(), mask_rows.begin() + static_cast<std::ptrdiff_t>(half));
        bitmap.colour.assign(mask_rows.begin() + static_cast<std::ptrdiff_t>(half), mask_rows.end());
    }
    return bitmap;
}

}  // namespace system_cursor::native_bitmap
