/*
 * Builds cursor files and animated cursors in memory, appending each number low byte first.
 * write_cursor_file turns every image into its stored body before it writes the directory, because
 * each directory entry needs the size and offset of its body. The same pass checks the images, so
 * bad input ends the call before any output exists. write_animated_cursor wraps finished cursor
 * files in chunks and fills in the two enclosing sizes last, once the total is known. A failure
 * returns an error text and no partial bytes.
 */
#include "system_cursor/cursor_writer.h"

#include <algorithm>
#include <string>

namespace system_cursor {
namespace {

// Keeps only the low 16 bits of the value: 0x1234 is appended as 34 12, and anything above is
// dropped.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void put_id(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

// Overwrites four bytes that are already in the buffer, so at + 4 must not exceed its size.
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// PNG stores its numbers high byte first, unlike the formats written here. The caller must make
// sure that four bytes exist from the given position.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The DIB of an icon or cursor image: header with the doubled height, BGRA rows from the bottom,
// then the AND mask (set where the pixel is fully transparent), rows padded to 32 bits.
std::vector<uint8_t> dib(const RgbaImage& img) {
    const uint32_t w = img.width, h = img.height;
    // Rounds up to whole 32-bit words: 32 pixels take 4 bytes a row, 33 take 8.
    const uint32_t mask_stride = (w + 31) / 32 * 4;
    std::vector<uint8_t> out;
    out.reserve(40 + size_t{w} * h * 4 + size_t{mask_stride} * h);
    put32(out, 40);
    put32(out, w);
    // The doubled height counts the colour rows and the mask rows together.
    put32(out, 2 * h);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    // Cannot overflow at the sizes image_bytes lets through: 256 x 256 gives 262144 + 8192 =
    // 270336.
    put32(out, w * h * 4 + mask_stride * h);
    // The header has 24 bytes so far; these zeros complete the 40 it announces.
    out.insert(out.end(), 16, 0);
    // The test runs before the decrement, so the body sees h - 1 down to 0 and the unsigned
    // counter never wraps inside it.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &img.pixels[(size_t{y} * w + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (uint32_t y = h; y-- > 0;) {
        std::vector<uint8_t> row(mask_stride, 0);
        for (uint32_t x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (img.pixels[(size_t{y} * w + x) * 4 + 3] == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Checks one image and returns its stored form. The index counts from 0, the error text from 1.
// The side limits come first because the later steps rely on them.
base::Result<std::vector<uint8_t>> image_bytes(const CursorFileImage& image, size_t index) {
    const std::string which = "cursor image " + std::to_string(index + 1);
    if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256) {
        return base::fail(which + " must be 1 to 256 px a side");
    }
    if (image.hotspot_x >= image.width || image.hotspot_y >= image.height) {
        return base::fail(which + " has its hot spot outside the image");
    }
    if (!image.png.empty()) {
        static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        const auto& p = image.png;
        // 33 bytes are the 8-byte signature plus a whole IHDR chunk, so the length test must come
        // first to keep the reads up to byte 23 in bounds. Only this header is examined, not the
        // picture data.
        if (p.size() < 33 || !std::equal(kSignature, kSignature + 8, p.begin()) ||
            !std::equal(p.begin() + 12, p.begin() + 16, "IHDR")) {
            return base::fail(which + " is not a PNG");
        }
        if (be32(p, 16) != image.width || be32(p, 20) != image.height) {
            return base::fail(which + ": the PNG's size differs from the image's");
        }
        return p;
    }
    // dib indexes the pixels by width and height without checks of its own, so the three values
    // must agree here.
    if (image.rgba.width != image.width || image.rgba.height != image.height ||
        image.rgba.pixels.size() != size_t{image.width} * image.height * 4) {
        return base::fail(which + ": the pixels do not match its size");
    }
    return dib(image.rgba);
}

}  // namespace

base::Result<std::vector<uint8_t>> write_cursor_file(std::span<const CursorFileImage> images) {
    if (images.empty() || images.size() > 256) return base::fail("a cursor file holds 1 to 256 images");
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t i = 0; i < images.size(); ++i) {
        auto body = image_bytes(images[i], i);
        if (!body) return std::unexpected(body.error());
        bodies.push_back(std::move(*body));
    }
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 2);
    put16(out, uint32_t(images.size()));
    // Bodies start after the 6-byte header and 16 bytes per entry; with two images the first body
    // is at 38.
    uint64_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        const CursorFileImage& img = images[i];
        // The field is one byte, so 256 is stored as 0. That is unambiguous because a side of 0
        // was refused earlier.
        out.push_back(img.width == 256 ? 0 : uint8_t(img.width));
        out.push_back(img.height == 256 ? 0 : uint8_t(img.height));
        out.push_back(0);
        out.push_back(0);
        put16(out, img.hotspot_x);
        put16(out, img.hotspot_y);
        put32(out, uint32_t(bodies[i].size()));
        put32(out, uint32_t(offset));
        offset += bodies[i].size();
        // Tested after each addition, so the offset written for the next entry is already known to
        // fit in 32 bits.
        if (offset > UINT32_MAX) return base::fail("a cursor file must stay below 4 GiB");
    }
    for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
    return out;
}

base::Result<std::vector<uint8_t>> write_animated_cursor(std::span<const std::vector<uint8_t>> frames,
                                                         std::span<const uint32_t> jiffies) {
    if (frames.empty() || frames.size() > 1024) return base::fail("an animated cursor holds 1 to 1024 frames");
    if (jiffies.size() != frames.size()) return base::fail("an animated cursor needs one time per frame");
    if (std::any_of(jiffies.begin(), jiffies.end(), [](uint32_t j) { return j < 1 || j > 600; })) {
        return base::fail("a frame is shown for 1 to 600 sixtieths of a second");
    }
    // jiffies[0] exists here, since there is at least one frame and one time per frame.
    const bool same = std::all_of(jiffies.begin(), jiffies.end(), [&](uint32_t j) { return j == jiffies[0]; });
    std::vector<uint8_t> out;
    put_id(out, "RIFF");
    put32(out, 0);
    put_id(out, "ACON");
    put_id(out, "anih");
    // The first 36 is the chunk length; the second is the header's own size field, the first of
    // its nine 32-bit values.
    put32(out, 36);
    put32(out, 36);
    put32(out, uint32_t(frames.size()));  // frames
    put32(out, uint32_t(frames.size()));  // steps: each frame once, in order
    put32(out, 0);                        // width, height, bit count, planes: taken from the frames
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, jiffies[0]);
    put32(out, 1);  // the frames are cursor files, not raw bitmaps; no sequence
    if (!same) {
        put_id(out, "rate");
        put32(out, uint32_t(4 * jiffies.size()));
        for (uint32_t j : jiffies) put32(out, j);
    }
    put_id(out, "LIST");
    const size_t list_size = out.size();
    put32(out, 0);
    put_id(out, "fram");
    for (const auto& frame : frames) {
        if (frame.empty()) return base::fail("an animated cursor frame is empty");
        put_id(out, "icon");
        put32(out, uint32_t(frame.size()));
        out.insert(out.end(), frame.begin(), frame.end());
        // RIFF chunks start at even offsets. The padding byte is not part of the chunk's size: a
        // 5-byte frame is recorded as 5 but takes 6.
        if (frame.size() % 2) out.push_back(0);
        if (out.size() > UINT32_MAX) return base::fail("an animated cursor must stay below 4 GiB");
    }
    // Each size counts what follows its own field. One 10-byte frame gives a list size of 22: 4
    // for the list type, 8 for the chunk header and 10 for the data.
    set32(out, list_size, uint32_t(out.size() - list_size - 4));
    set32(out, 4, uint32_t(out.size() - 8));
    return out;
}

}  // namespace system_cursor
