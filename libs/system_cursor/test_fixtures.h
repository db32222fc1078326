/*
 * Builds cursor, animated cursor and RIFF bytes in memory, so a test can state each header field
 * itself, wrong values included. The little-endian put functions are the base: cur_file lays out a
 * single image with them, and ani_file wraps such files as frames in chunks inside a RIFF
 * container. The le32, le16 and set_le32 helpers read or patch fields of finished files.
 */
#pragma once
// Cursor, animation and PNG files built byte by byte for the tests.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system_cursor/image.h"

namespace system_cursor::test {

using Bytes = std::vector<uint8_t>;

// Keeps the low 16 bits only; higher bits are dropped silently.
inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put_id(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

// Solid image; `paint` may change single pixels.
inline RgbaImage image(uint32_t w, uint32_t h, std::function<void(uint32_t, uint32_t, uint8_t*)> paint = {}) {
    RgbaImage img{w, h, Bytes(uint64_t{w} * h * 4, 0)};
    if (paint) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) paint(x, y, &img.pixels[(uint64_t{y} * w + x) * 4]);
    }
    return img;
}

// A cursor file with one 32-bit image (alpha from the RGBA, AND mask set where alpha is 0).
inline Bytes cur_file(const RgbaImage& img, uint16_t hx, uint16_t hy, uint16_t type = 2) {
    const uint32_t w = img.width, h = img.height;
    // Mask rows are padded to whole 32-bit words: a width of 32 takes 4 bytes, 33 takes 8.
    const uint32_t mask_stride = (w + 31) / 32 * 4;
    Bytes dib;
    put32(dib, 40);
    put32(dib, w);
    // The height in a cursor's DIB header counts the colour rows and the mask rows together, hence
    // twice the image height.
    put32(dib, 2 * h);
    put16(dib, 1);
    put16(dib, 32);
    // The fields so far take 16 bytes; 24 zeros complete the 40-byte header.
    dib.insert(dib.end(), 24, 0);
    // DIB rows run from the bottom up. Testing y-- > 0 ends the unsigned loop after row 0 without
    // wrapping into the body.
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &img.pixels[(uint64_t{y} * w + x) * 4];
            dib.insert(dib.end(), {p[2], p[1], p[0], p[3]});
        }
    for (uint32_t y = h; y-- > 0;) {
        Bytes row(mask_stride, 0);
        for (uint32_t x = 0; x < w; ++x)
            if (img.pixels[(uint64_t{y} * w + x) * 4 + 3] == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        dib.insert(dib.end(), row.begin(), row.end());
    }
    Bytes f;
    put16(f, 0);
    put16(f, type);
    put16(f, 1);
    // The directory has one byte per dimension, and 0 stands for 256.
    f.push_back(w < 256 ? uint8_t(w) : 0);
    f.push_back(h < 256 ? uint8_t(h) : 0);
    f.push_back(0);
    f.push_back(0);
    put16(f, hx);
    put16(f, hy);
    put32(f, uint32_t(dib.size()));
    // Offset of the image: 6 bytes of file header plus one 16-byte directory entry.
    put32(f, 22);
    f.insert(f.end(), dib.begin(), dib.end());
    return f;
}

// A small opaque arrow-like shape: a filled triangle in the top-left corner of colour `rgb`.
inline RgbaImage arrow(uint32_t side, uint32_t rgb) {
    return image(side, side, [&](uint32_t x, uint32_t y, uint8_t* p) {
        if (x <= y && y < side * 3 / 4) {
            p[0] = uint8_t(rgb >> 16);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb);
            p[3] = 255;
        }
    });
}

// The size field leaves out the padding byte, as RIFF requires. Passing pad = false gives an
// odd-sized chunk with no padding, which shifts whatever follows.
inline void chunk(Bytes& b, const char* id, const Bytes& data, bool pad = true) {
    put_id(b, id);
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (pad && data.size() % 2) b.push_back(0);
}

inline Bytes words(const std::vector<uint32_t>& values) {
    Bytes b;
    for (uint32_t v : values) put32(b, v);
    return b;
}

// Description of an animation for ani_file. Non-zero counts go into the header as given, so they
// can contradict the frames really present.
struct Ani {
    std::vector<Bytes> frames;
    uint32_t frame_count = 0;  // 0: the number of frames
    uint32_t steps = 0;        // 0: the number of frames
    uint32_t default_rate = 6;
    uint32_t flags = 1;
    std::optional<std::vector<uint32_t>> rate;
    std::optional<std::vector<uint32_t>> seq;
    std::vector<Bytes> extra_chunks;  // whole chunks placed after "seq "
};

// The leading 36 is the structure's own size: nine 32-bit fields.
inline Bytes anih(uint32_t frames, uint32_t steps, uint32_t rate, uint32_t flags) {
    return words({36, frames, steps, 0, 0, 0, 0, rate, flags});
}

// The RIFF size covers the "ACON" tag as well as the chunks, hence the extra 4.
inline Bytes riff(const Bytes& chunks) {
    Bytes f;
    put_id(f, "RIFF");
    put32(f, uint32_t(chunks.size() + 4));
    put_id(f, "ACON");
    f.insert(f.end(), chunks.begin(), chunks.end());
    return f;
}

inline Bytes ani_file(const Ani& a) {
    const uint32_t n = uint32_t(a.frames.size());
    Bytes body;
    chunk(body, "anih", anih(a.frame_count ? a.frame_count : n, a.steps ? a.steps : n, a.default_rate, a.flags));
    if (a.rate) chunk(body, "rate", words(*a.rate));
    if (a.seq) chunk(body, "seq ", words(*a.seq));
    for (const Bytes& c : a.extra_chunks) body.insert(body.end(), c.begin(), c.end());
    // The list's data starts with its type "fram", so the chunk size computed later includes those
    // 4 bytes.
    Bytes list;
    put_id(list, "fram");
    for (const Bytes& f : a.frames) chunk(list, "icon", f);
    chunk(body, "LIST", list);
    return riff(body);
}

inline uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void set_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Deterministic pseudo-random numbers for the hostile-input tests.
struct Lcg {
    uint64_t state;
    uint32_t next() {
        // The arithmetic wraps modulo 2^64. The low bits of such a generator repeat quickly, so
        // only the top 31 are returned.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
};

}  // namespace system_cursor::test
