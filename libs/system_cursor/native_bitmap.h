#pragma once
// A cursor's pixels as a plain record: read from a cursor handle, padded, given a hot spot and
// written back as a one-image cursor resource.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace system_cursor::native_bitmap {

// The system's text for E_INVALIDARG, which the portable operations also report.
inline constexpr std::string_view kInvalidArgText = "The parameter is incorrect. (0x80070057)";

struct CursorBitmap {
    // 32 bpp: rows from the top, B, G, R, A. 1 bpp: the XOR mask, rows from the top.
    std::vector<uint8_t> colour;
    // AND mask, 1 bpp, rows from the top, most significant bit leftmost; a set bit is transparent.
    std::vector<uint8_t> mask;
    uint32_t hotspot_x = 0;
    uint32_t hotspot_y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits_per_pixel = 32;
};

// Bytes in one row, padded to 4 bytes; computed in 64 bits.
uint64_t stride(uint64_t width, uint64_t bits);

// Width and height from 1 to 4096, 1 or 32 bits, and both buffers of exactly their size.
bool is_consistent(const CursorBitmap& bitmap);

base::Status pad_bitmap(CursorBitmap& bitmap, uint32_t width, uint32_t height);
void set_hotspot(CursorBitmap& bitmap, double fx, double fy);
void write_cursor_resource(const CursorBitmap& bitmap, std::vector<uint8_t>& out);

#ifdef _WIN32
base::Result<CursorBitmap> read_cursor_bitmap(HCURSOR cursor);
#endif

}  // namespace system_cursor::native_bitmap
