#pragma once
// The bitmap description our cursor bitmaps use: top-down rows, no compression, and for 1-bit
// masks a black-and-white colour table.

#include <windows.h>

#include <cstdint>

namespace system_cursor::native_bitmap {

struct MaskInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

inline MaskInfo top_down_info(uint32_t width, int64_t rows, uint16_t bits) {
    MaskInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = static_cast<LONG>(width);
    info.header.biHeight = -static_cast<LONG>(rows);
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    info.header.biCompression = BI_RGB;
    info.colours[1] = RGBQUAD{0xFF, 0xFF, 0xFF, 0};
    return info;
}

}  // namespace system_cursor::native_bitmap
