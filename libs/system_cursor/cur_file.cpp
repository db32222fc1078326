/*
 * Parses icon and cursor files from memory and decodes their images to RGBA. read_cursor_directory
 * checks the directory and each image's header and yields entries with offsets into the same
 * bytes. decode_cursor_image takes one entry and sends it to the PNG decoder or to the bitmap
 * decoder here. check_cursor_file runs both steps over the whole file and keeps the widest image.
 * The first error ends the work and is passed up.
 */
#include "system_cursor/cur_file.h"

#include <cstring>

namespace system_cursor {

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; as a signed int, a top byte of 0x80 or
    // more would not fit after moving 24 bits.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
int32_t le32s(const uint8_t* p) { return static_cast<int32_t>(le32(p)); }

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct DibHeader {
    uint32_t header_size;
    uint32_t width;
    uint32_t height;  // of the image, half the stored height
    uint16_t bits;
    // Stays 0 for 24 and 32 bits, so no palette space is counted for them.
    uint32_t colours;  // palette entries
};

base::Result<DibHeader> read_dib_header(std::span<const uint8_t> image) {
    // The fields read below end at byte 36, so this check covers them all.
    if (image.size() < 40) return base::fail("Cursor image header is truncated");
    DibHeader h{};
    h.header_size = le32(image.data());
    if (h.header_size < 40 || h.header_size > image.size()) return base::fail("Cursor image header is invalid");
    int32_t w = le32s(image.data() + 4);
    // The stored height counts the colour rows and the mask rows together: a 32 pixel image says
    // 64. Odd, zero and negative values are refused.
    int32_t stored = le32s(image.data() + 8);
    h.bits = le16(image.data() + 14);
    uint32_t compression = le32(image.data() + 16);
    uint32_t used = le32(image.data() + 32);
    if (w <= 0 || stored <= 0 || stored % 2 != 0 || uint32_t(w) > kMaxImageSide ||
        uint32_t(stored / 2) > kMaxImageSide) {
        return base::fail("Cursor image dimensions are invalid");
    }
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24 && h.bits != 32) {
        return base::fail("Cursor image bit depth is not supported");
    }
    if (compression != 0 && !(compression == 3 && h.bits == 32)) {
        return base::fail("Cursor image compression is not supported");
    }
    h.width = uint32_t(w);
    h.height = uint32_t(stored / 2);
    if (h.bits <= 8) {
        const uint32_t full = 1u << h.bits;
        // Zero means a full palette, and larger counts are cut to it. At 4 bits, 0 and 300 both
        // give 16, while 10 stays 10.
        h.colours = used == 0 || used > full ? full : used;
    }
    return h;
}

// Rows are padded to whole groups of 4 bytes: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8, and
// 3 pixels at 24 bits give 12.
uint64_t row_bytes(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

base::Result<RgbaImage> decode_dib(std::span<const uint8_t> image) {
    auto header = read_dib_header(image);
    if (!header) return std::unexpected(header.error());
    const DibHeader& h = *header;
    const uint64_t palette_at = h.header_size + (le32(image.data() + 16) == 3 ? 12 : 0);
    // Palette, colour rows and mask rows follow one another. For a 32 by 32 image at 1 bit with a
    // 40-byte header, the palette starts at 40, the colours at 48 and the mask at 176, and the
    // data ends at 304.
    const uint64_t xor_at = palette_at + uint64_t{h.colours} * 4;
    const uint64_t xor_stride = row_bytes(h.width, h.bits);
    const uint64_t and_at = xor_at + xor_stride * h.height;
    const uint64_t and_stride = row_bytes(h.width, 1);
    const uint64_t end = and_at + and_stride * h.height;
    // Many 32-bit cursors leave the AND mask out; everything else must be whole.
    const bool has_mask = end <= image.size();
    // The palette and the colour rows end at and_at, so this one check lets the loops below read
    // both without testing each pixel. A mask that is only partly there counts as absent.
    if (and_at > image.size() || (!has_mask && h.bits != 32)) return base::fail("Cursor image data is truncated");

    RgbaImage out{h.width, h.height, std::vector<uint8_t>(rgba_size(h.width, h.height))};
    bool any_alpha = false;
    for (uint32_t y = 0; y < h.height; ++y) {
        // Rows are stored bottom-up.
        const uint8_t* row = image.data() + xor_at + (h.height - 1 - y) * xor_stride;
        const uint8_t* mask = has_mask ? image.data() + and_at + (h.height - 1 - y) * and_stride : nullptr;
        for (uint32_t x = 0; x < h.width; ++x) {
            uint8_t* o = out.pixels.data() + (uint64_t{y} * h.width + x) * 4;
            // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of byte 1. A
            // set bit means transparent.
            bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
            uint8_t r, g, b, a = 255;
            if (h.bits == 32) {
                b = row[x * 4];
                g = row[x * 4 + 1];
                r = row[x * 4 + 2];
                a = row[x * 4 + 3];
                any_alpha = any_alpha || a != 0;
            } else if (h.bits == 24) {
                b = row[x * 3];
                g = row[x * 3 + 1];
                r = row[x * 3 + 2];
            } else {
                uint32_t index;
                // At 4 bits the left pixel of a pair is in the high half, so 0xA3 gives 10 and
                // then 3.
                if (h.bits == 8) index = row[x];
                else if (h.bits == 4) index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                else index = (row[x / 8] >> (7 - x % 8)) & 1;
                // A short palette can leave indices without an entry; they use the first colour,
                // which keeps the read inside the palette.
                if (index >= h.colours) index = 0;
                const uint8_t* entry = image.data() + palette_at + index * 4;
                b = entry[0];
                g = entry[1];
                r = entry[2];
            }
            if (h.bits != 32 && transparent) {
                // AND 1 with a non-black XOR inverts the screen: shown as opaque white.
                bool inverts = r | g | b;
                o[0] = o[1] = o[2] = inverts ? 255 : 0;
                o[3] = inverts ? 255 : 0;
                continue;
            }
            o[0] = r;
            o[1] = g;
            o[2] = b;
            // At 32 bits the stored alpha is kept and the mask is ignored, unless the pass below
            // finds that no pixel had any alpha.
            o[3] = h.bits == 32 ? a : 255;
        }
    }
    if (h.bits == 32 && !any_alpha) {
        // A 32-bit image without alpha uses its AND mask instead.
        for (uint32_t y = 0; y < h.height; ++y) {
            const uint8_t* mask = has_mask ? image.data() + and_at + (h.height - 1 - y) * and_stride : nullptr;
            for (uint32_t x = 0; x < h.width; ++x) {
                bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
                // Without a mask every pixel becomes opaque, since zero alpha throughout would
                // leave nothing to see.
                out.pixels[(uint64_t{y} * h.width + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return out;
}

}  // namespace

base::Result<CursorFile> read_cursor_directory(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxCursorFileBytes) return base::fail("Cursor file is too large");
    if (bytes.size() < 6) return base::fail("Cursor file is truncated");
    CursorFile file;
    file.type = le16(bytes.data() + 2);
    const uint16_t count = le16(bytes.data() + 4);
    if (le16(bytes.data()) != 0 || (file.type != 1 && file.type != 2)) return base::fail("Not an icon or cursor file");
    if (count == 0 || count > kMaxDirectoryEntries) return base::fail("Cursor file has an invalid image count");
    // The header takes 6 bytes and each entry 16, so three images need at least 54 bytes.
    if (6 + uint64_t{count} * 16 > bytes.size()) return base::fail("Cursor file is truncated");
    for (uint16_t i = 0; i < count; ++i) {
        // The entry's first four bytes are not read; width and height come from the image itself,
        // as the one-byte fields cannot hold 256 or more.
        const uint8_t* d = bytes.data() + 6 + i * 16;
        CursorFileEntry e;
        // In an icon file (type 1) the format uses these two fields for planes and bit depth, so
        // they are a hotspot only when the type is 2.
        e.hotspot_x = le16(d + 4);
        e.hotspot_y = le16(d + 6);
        e.size = le32(d + 8);
        e.offset = le32(d + 12);
        // The sum is made in 64 bits; in 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to
        // 0x10 and pass.
        if (e.size == 0 || uint64_t{e.offset} + e.size > bytes.size()) {
            return base::fail("Cursor image lies outside the file");
        }
        auto image = bytes.subspan(e.offset, e.size);
        // A PNG has its width at byte 16 and its height at byte 20, hence the minimum of 24.
        if (image.size() >= 24 && std::memcmp(image.data(), kPngSignature, 8) == 0) {
            e.png = true;
            // PNG stores numbers with the high byte first, so le32 does not fit here.
            uint32_t w = (uint32_t{image[16]} << 24) | (uint32_t{image[17]} << 16) | (uint32_t{image[18]} << 8) | image[19];
            uint32_t h = (uint32_t{image[20]} << 24) | (uint32_t{image[21]} << 16) | (uint32_t{image[22]} << 8) | image[23];
            if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) {
                return base::fail("Cursor image dimensions are invalid");
            }
            e.width = w;
            e.height = h;
        } else {
            auto header = read_dib_header(image);
            if (!header) return std::unexpected(header.error());
            e.width = header->width;
            e.height = header->height;
        }
        file.entries.push_back(e);
    }
    return file;
}

base::Result<RgbaImage> decode_cursor_image(std::span<const uint8_t> bytes, const CursorFileEntry& entry) {
    // Checked again because the caller supplies the bytes and the entry separately, and they need
    // not belong together.
    if (uint64_t{entry.offset} + entry.size > bytes.size()) return base::fail("Cursor image lies outside the file");
    auto image = bytes.subspan(entry.offset, entry.size);
    if (entry.png) return decode_png(image);
    return decode_dib(image);
}

base::Result<CheckedCursorFile> check_cursor_file(std::span<const uint8_t> bytes) {
    auto directory = read_cursor_directory(bytes);
    if (!directory) return std::unexpected(directory.error());
    if (directory->entries.empty()) return base::fail("Cursor file has no images");
    CheckedCursorFile checked;
    checked.type = directory->type;
    for (const CursorFileEntry& entry : directory->entries) {
        // Decoding each image means that one damaged image rejects the whole file, even if the
        // others are sound.
        auto image = decode_cursor_image(bytes, entry);
        if (!image) return std::unexpected(image.error());
        // Must come before the next line, which may move the pixels away.
        checked.visible = checked.visible || has_visible_pixel(*image);
        // Only a strictly wider image takes over, so the earlier of two equal widths stays; height
        // is not compared.
        if (image->width > checked.largest.width) checked.largest = std::move(*image);
    }
    return checked;
}

}  // namespace system_cursor
