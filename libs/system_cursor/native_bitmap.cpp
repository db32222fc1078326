/*
 * Holds the portable arithmetic on cursor pixels: row sizes, growing a bitmap, placing its hot
 * spot and serialising it as a one-image cursor. Buffers keep their rows from the top with each
 * row padded to 4 bytes, and stride is the one place that computes this, so the checks, the
 * copying and the writer agree. Padding adds transparent space at the right and bottom, which
 * leaves hot spot pixels valid. The writer flips rows to the bottom-up order that the resource
 * needs.
 */
#include "system_cursor/native_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "system_cursor/image.h"

namespace system_cursor::native_bitmap {

uint64_t stride(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

bool is_consistent(const CursorBitmap& b) {
    if (b.width == 0 || b.height == 0 || b.width > kMaxImageSide || b.height > kMaxImageSide) return false;
    if (b.bits_per_pixel != 1 && b.bits_per_pixel != 32) return false;
    return b.colour.size() == stride(b.width, b.bits_per_pixel) * b.height &&
           b.mask.size() == stride(b.width, 1) * b.height;
}

namespace {

// Copies the rows of `old` (old_width px of `bits` each) to the start of new rows; the bits past
// the old width in the last copied byte take the fill.
std::vector<uint8_t> repack(const std::vector<uint8_t>& old, uint64_t bits, uint64_t old_width,
                            uint64_t old_height, uint64_t width, uint64_t height, uint8_t fill) {
    const uint64_t old_stride = stride(old_width, bits);
    const uint64_t new_stride = stride(width, bits);
    std::vector<uint8_t> out(new_stride * height, fill);
    const uint64_t used_bits = bits * old_width;
    const uint64_t copy = (used_bits + 7) / 8;
    const unsigned spare = static_cast<unsigned>((8 - used_bits % 8) % 8);
    for (uint64_t y = 0; y < old_height; ++y) {
        uint8_t* dst = out.data() + y * new_stride;
        std::memcpy(dst, old.data() + y * old_stride, copy);
        // For 33 one-bit pixels, 5 bytes are copied and 7 bits are spare, so low is 0x7F. Those
        // bits were row padding but become real pixels in the wider row, so they must take the
        // fill.
        if (spare != 0) {
            const auto low = static_cast<uint8_t>((1u << spare) - 1);
            dst[copy - 1] = fill ? static_cast<uint8_t>(dst[copy - 1] | low)
                                 : static_cast<uint8_t>(dst[copy - 1] & ~low);
        }
    }
    return out;
}

}  // namespace

base::Status pad_bitmap(CursorBitmap& b, uint32_t width, uint32_t height) {
    if (!is_consistent(b) || width < b.width || height < b.height || width > kMaxImageSide ||
        height > kMaxImageSide) {
        return base::fail(std::string(kInvalidArgText));
    }
    if (width == b.width && height == b.height) return {};
    // A set AND bit with a zero XOR bit or zero colour leaves the screen as it is, hence the
    // opposite fills. Both calls need the old size, so width and height change only afterwards.
    b.mask = repack(b.mask, 1, b.width, b.height, width, height, 0xFF);
    b.colour = repack(b.colour, b.bits_per_pixel, b.width, b.height, width, height, 0x00);
    b.width = width;
    b.height = height;
    return {};
}

namespace {
// Clamps before the cast, since converting NaN or an out-of-range double to an integer is
// undefined: 1.0 of 48 rounds to 48 and becomes 47, the last pixel.
uint32_t place(uint32_t size, double fraction) {
    double v = std::round(double(size) * fraction);
    if (std::isnan(v) || v < 0) v = 0;
    double top = size > 0 ? double(size - 1) : 0.0;
    return static_cast<uint32_t>(std::min(v, top));
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put_rows_bottom_up(std::vector<uint8_t>& out, const std::vector<uint8_t>& rows, uint64_t row_bytes,
                        uint64_t height) {
    for (uint64_t y = height; y-- > 0;) {
        const uint8_t* row = rows.data() + y * row_bytes;
        out.insert(out.end(), row, row + row_bytes);
    }
}
}  // namespace

void set_hotspot(CursorBitmap& b, double fx, double fy) {
    b.hotspot_x = place(b.width, fx);
    b.hotspot_y = place(b.height, fy);
}

void write_cursor_resource(const CursorBitmap& b, std::vector<uint8_t>& out) {
    const uint64_t colour_stride = stride(b.width, b.bits_per_pixel);
    const uint64_t mask_stride = stride(b.width, 1);
    // Only whole rows that the buffers actually hold are written.
    const uint64_t colour_rows = std::min<uint64_t>(b.height, colour_stride ? b.colour.size() / colour_stride : 0);
    const uint64_t mask_rows = std::min<uint64_t>(b.height, b.mask.size() / mask_stride);
    const bool mono = b.bits_per_pixel == 1;
    const uint64_t resource = colour_stride * colour_rows + (mono ? 8 : 0) + mask_stride * mask_rows + 40;
    put16(out, 0);
    put16(out, 2);
    put16(out, 1);
    // The directory byte cannot hold 256 or more, so 0 stands in; the full width follows in the
    // 40-byte header.
    out.push_back(b.width < 256 ? static_cast<uint8_t>(b.width) : 0);
    out.push_back(b.height < 256 ? static_cast<uint8_t>(b.height) : 0);
    out.push_back(0);
    out.push_back(0);
    put16(out, b.hotspot_x & 0xFFFF);
    put16(out, b.hotspot_y & 0xFFFF);
    put32(out, static_cast<uint32_t>(resource));
    put32(out, 22);
    put32(out, 40);
    put32(out, b.width);
    // The height counts colour and mask rows together, so 48 is written as 96.
    put32(out, 2 * b.height);
    put16(out, 1);
    put16(out, mono ? 1 : 32);
    // Zeroes the six remaining header fields: 16 of the 40 bytes are already written.
    out.insert(out.end(), 24, 0);
    if (mono) {
        const uint8_t table[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
        out.insert(out.end(), table, table + 8);
    }
    put_rows_bottom_up(out, b.colour, colour_stride, colour_rows);
    put_rows_bottom_up(out, b.mask, mask_stride, mask_rows);
}

}  // namespace system_cursor::native_bitmap
