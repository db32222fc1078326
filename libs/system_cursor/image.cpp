/*
 * Decodes, checks, resizes and encodes cursor images as plain RGBA buffers, and derives hot spots
 * and file extensions. Both decoders follow one order: file size, header dimensions, claimed size
 * against the data present, and only then the decoding under a memory budget, so oversized input
 * is refused before its pixels are allocated. validate_png builds on decode_png and, for large
 * images, wraps resize_cursor_image in a premultiply and un-premultiply pass, since the resizing
 * treats alpha as just another channel. Failures come back as base::Result messages.
 */
#include "system_cursor/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include "skin/image_check.h"
#include "system_cursor/stb_budget.h"

namespace system_cursor {

// Sides are checked before multiplying, so the result is at most 4096 * 4096 * 4 = 64 MiB. A zero
// side gives 0 as well, which lets encode_png refuse both cases with one test.
uint64_t rgba_size(uint64_t width, uint64_t height) {
    if (width > kMaxImageSide || height > kMaxImageSide) return 0;
    return width * height * 4;
}

namespace {

// Source span [first, last] of output cell `index` when `source` pixels shrink to `target`.
struct Span {
    uint64_t first;
    uint64_t last;
};

// Rounds the start down and the end up, so partly covered source cells are included. For 3 px into
// 2, output 0 spans cells 0 to 1 and output 1 spans cells 1 to 2; they share the middle cell.
Span covered(uint64_t index, uint64_t source, uint64_t target) {
    uint64_t first = index * source / target;
    uint64_t last = ((index + 1) * source + target - 1) / target - 1;
    return {first, last};
}

// Overlap of source cell k with output cell x, in coordinates multiplied by `target`.
uint64_t overlap(uint64_t k, uint64_t x, uint64_t source, uint64_t target) {
    uint64_t lo = std::max(k * target, x * source);
    uint64_t hi = std::min((k + 1) * target, (x + 1) * source);
    return hi > lo ? hi - lo : 0;
}

// Each output pixel is the weighted mean of the source area under it. Row and column weights
// multiply, so the weights of a pixel sum to w * h, which is the divisor. The four channels are
// averaged separately: colours of clear pixels bleed in unless the caller has premultiplied them.
RgbaImage area_average(const RgbaImage& src, uint32_t n) {
    const uint64_t w = src.width, h = src.height;
    RgbaImage out{n, n, std::vector<uint8_t>(rgba_size(n, n))};
    const uint64_t total = w * h;
    for (uint64_t y = 0; y < n; ++y) {
        Span rows = covered(y, h, n);
        for (uint64_t x = 0; x < n; ++x) {
            Span cols = covered(x, w, n);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint64_t k = rows.first; k <= rows.last; ++k) {
                uint64_t wy = overlap(k, y, h, n);
                if (wy == 0) continue;
                const uint8_t* row = src.pixels.data() + k * w * 4;
                for (uint64_t c = cols.first; c <= cols.last; ++c) {
                    uint64_t weight = wy * overlap(c, x, w, n);
                    const uint8_t* p = row + c * 4;
                    for (int i = 0; i < 4; ++i) sum[i] += p[i] * weight;
                }
            }
            uint8_t* o = out.pixels.data() + (y * n + x) * 4;
            // Adding half the divisor rounds to nearest, with halves going up.
            for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>((sum[i] + total / 2) / total);
        }
    }
    return out;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool is_png(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

}  // namespace

// Always returns a side x side image and stretches a source that is not square. Shrinking below
// both sides uses the exact area average, an equal size is a copy, and the rest goes through a
// triangle filter, for instance 4 x 2 into 2 x 2, where only one side shrinks.
RgbaImage resize_cursor_image(const RgbaImage& image, uint32_t side) {
    const uint64_t expected = uint64_t{image.width} * image.height * 4;
    if (side < image.width && side < image.height && image.pixels.size() == expected) {
        return area_average(image, side);
    }
    RgbaImage out{side, side, std::vector<uint8_t>(uint64_t{side} * side * 4)};
    // A buffer that does not match its stated size is not read; the caller gets a fully
    // transparent image instead.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != expected) return out;
    if (side == image.width && side == image.height) return image;
    // Strides of 0 mean tightly packed rows. Without an alpha channel named, alpha is filtered
    // like a colour, and the linear setting applies no gamma.
    stbir_resize_uint8_generic(image.pixels.data(), static_cast<int>(image.width),
                               static_cast<int>(image.height), 0, out.pixels.data(),
                               static_cast<int>(side), static_cast<int>(side), 0, 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

base::Result<RgbaImage> decode_png(std::span<const uint8_t> bytes) {
    if (!is_png(bytes)) return base::fail("Invalid PNG signature");
    // This limit also keeps the length within the int that stb takes.
    if (bytes.size() > kMaxCursorFileBytes) return base::fail("PNG file is too large");
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
        return base::fail(std::string("PNG decoding failed: ") + stbi_failure_reason());
    }
    if (w <= 0 || h <= 0 || static_cast<uint64_t>(w) > kMaxImageSide ||
        static_cast<uint64_t>(h) > kMaxImageSide) {
        return base::fail("PNG dimensions exceed the limit of 4096 x 4096 px");
    }
    if (auto why = skin::claims_too_much(bytes)) return base::fail(*why);
    const auto cleaned = skin::png_without_empty_data_chunks(bytes);
    // bytes now views the data in cleaned, which is why cleaned lives until the function ends and
    // the length is taken again below.
    if (cleaned) bytes = *cleaned;
    const int decoded_length = static_cast<int>(bytes.size());
    detail::DecodeBudget budget{kMaxDecodeBytes};
    std::unique_ptr<uint8_t, void (*)(void*)> data(nullptr, stbi_image_free);
    {
        detail::DecodeBudgetScope scope(budget);
        data.reset(stbi_load_from_memory(bytes.data(), decoded_length, &w, &h, &channels, 4));
        if (!data) {
            // stb only reports a failed load, so the budget's flag is what tells a hit memory
            // limit from a damaged file.
            if (budget.exceeded) return base::fail("PNG decoding exceeds the memory limit of 512 MiB");
            return base::fail(std::string("PNG decoding failed: ") + stbi_failure_reason());
        }
    }
    RgbaImage image{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {}};
    const uint64_t size = rgba_size(image.width, image.height);
    image.pixels.assign(data.get(), data.get() + size);
    {
        // The buffer was allocated under this budget and is released under it too, once its pixels
        // have been copied out.
        detail::DecodeBudgetScope scope(budget);
        data.reset();
    }
    return image;
}

base::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxCursorFileBytes) return base::fail("Image file is too large");
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // An empty input is caught before stb is called, and so gets its own message instead of stb's
    // last failure reason.
    if (bytes.empty() || !stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
        return base::fail(std::string("Image decoding failed: ") +
                          (bytes.empty() ? "empty file" : stbi_failure_reason()));
    }
    if (w <= 0 || h <= 0 || static_cast<uint64_t>(w) > kMaxImageSide ||
        static_cast<uint64_t>(h) > kMaxImageSide) {
        return base::fail("Image dimensions exceed the limit of 4096 x 4096 px");
    }
    // Every format: GIF, BMP and JPEG decoders fill the claimed size even when the data stops.
    if (auto why = skin::claims_too_much(bytes)) return base::fail(*why);
    const auto cleaned = skin::png_without_empty_data_chunks(bytes);
    if (cleaned) bytes = *cleaned;
    const int decoded_length = static_cast<int>(bytes.size());
    detail::DecodeBudget budget{kMaxDecodeBytes};
    std::unique_ptr<uint8_t, void (*)(void*)> data(nullptr, stbi_image_free);
    {
        detail::DecodeBudgetScope scope(budget);
        // Asking for 4 channels makes the buffer width * height * 4 bytes, whatever number of
        // channels the file itself has.
        data.reset(stbi_load_from_memory(bytes.data(), decoded_length, &w, &h, &channels, 4));
        if (!data) {
            if (budget.exceeded) return base::fail("Image decoding exceeds the memory limit of 512 MiB");
            return base::fail(std::string("Image decoding failed: ") + stbi_failure_reason());
        }
    }
    RgbaImage image{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {}};
    image.pixels.assign(data.get(), data.get() + rgba_size(image.width, image.height));
    {
        detail::DecodeBudgetScope scope(budget);
        data.reset();
    }
    return image;
}

base::Result<std::vector<uint8_t>> encode_png(const RgbaImage& image) {
    const uint64_t size = rgba_size(image.width, image.height);
    if (size == 0 || image.pixels.size() != size) return base::fail("PNG encoding failed: bad image size");
    std::vector<uint8_t> out;
    // stb takes a plain function pointer, so the lambda captures nothing and reaches the output
    // vector through the context argument. It appends, so the data may come in several pieces.
    auto sink = [](void* context, void* data, int length) {
        auto* bytes = static_cast<uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(
            static_cast<std::vector<uint8_t>*>(context)->end(), bytes, bytes + length);
    };
    int ok = stbi_write_png_to_func(sink, &out, static_cast<int>(image.width),
                                    static_cast<int>(image.height), 4, image.pixels.data(),
                                    static_cast<int>(image.width * 4));
    if (!ok) return base::fail("PNG encoding failed");
    return out;
}

bool has_visible_pixel(const RgbaImage& image) {
    // Starts at the first alpha byte. An alpha of 1 already counts as visible.
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 0) return true;
    }
    return false;
}

base::Result<RgbaImage> validate_png(std::span<const uint8_t> bytes) {
    auto decoded = decode_png(bytes);
    if (!decoded) return std::unexpected(decoded.error());
    RgbaImage image = std::move(*decoded);
    if (image.width < 16 || image.width != image.height) {
        return base::fail("PNG must be a square with a side of at least 16 px");
    }
    // Colours are weighted by alpha before the shrink and divided by it afterwards. Take opaque
    // red columns beside clear green ones at 512 px: the green drops to 0, a 2 x 2 block averages
    // to red 128 and alpha 128, and the division brings red back to 255.
    if (image.width > 256) {
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            uint32_t a = image.pixels[i + 3];
            for (int c = 0; c < 3; ++c) {
                image.pixels[i + c] = static_cast<uint8_t>((image.pixels[i + c] * a + 127) / 255);
            }
        }
        image = resize_cursor_image(image, 256);
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            uint32_t a = image.pixels[i + 3];
            // Clear pixels have no colour to restore, and dividing by their alpha would be a
            // division by zero.
            if (a == 0) {
                std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(i), 4, uint8_t{0});
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                image.pixels[i + c] =
                    static_cast<uint8_t>(std::min<uint32_t>(255, (image.pixels[i + c] * 255 + a / 2) / a));
            }
        }
    }
    // Checked after the shrink, because averaging can erase faint pixels: a lone pixel of alpha 1
    // in a 512 px image becomes (1 + 2) / 4 = 0.
    if (!has_visible_pixel(image)) return base::fail("PNG must have visible pixels");
    return image;
}

// Picks an anchor by role, then looks for the nearest pixel of at least half opacity. Role names
// match exactly, so "arrow" falls through to the centre like any other name not listed.
std::pair<double, double> default_hotspot(const RgbaImage& image, std::string_view role) {
    const uint32_t w = image.width, h = image.height;
    const uint32_t b = w / 2;
    if (w == 0 || h == 0) return {0.0, 0.0};
    uint32_t ax, ay = 0;
    if (role == "Arrow" || role == "Help" || role == "AppStarting" || role == "NWPen") {
        ax = 0;
    } else if (role == "UpArrow" || role == "Hand" || role == "Pin" || role == "Person") {
        ax = b;
    } else {
        return {double(b) / w, double(b) / h};
    }
    bool found = false;
    uint32_t best_x = 0, best_y = 0, best_d = 0;
    // With a buffer of the wrong size the scan is skipped, and the anchor itself is returned.
    const bool complete = image.pixels.size() == uint64_t{w} * h * 4;
    for (uint32_t y = 0; complete && y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            if (image.pixels[(uint64_t{y} * w + x) * 4 + 3] < 128) continue;
            // Horizontal plus vertical distance. The larger value comes first because the numbers
            // are unsigned. For a Hand at 32 px the anchor is (16, 0), so pixels (16, 4) and (12,
            // 0) are both 4 away.
            uint32_t d = (x > ax ? x - ax : ax - x) + (y - ay);
            // Row-major order already prefers the smaller y, then the smaller x, on a tie.
            if (!found || d < best_d) {
                found = true;
                best_d = d;
                best_x = x;
                best_y = y;
            }
        }
    }
    if (!found) return {double(ax) / w, 0.0};
    return {double(best_x) / w, double(best_y) / h};
}

namespace {
// Decodes each sequence to its code point: n is the number of continuation bytes, cp collects the
// payload bits. C3 89 gives 3 << 6 | 9 = 0xC9.
bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // The last continuation byte sits at i + n, so a sequence cut off by the end of the string
        // is refused before it is read.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses code points written with more bytes than they need (C0 80 decodes to 0, below
        // 0x80), those above the Unicode range, and surrogates.
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}
}  // namespace

std::string lowercase_extension(std::string_view path) {
    size_t sep = path.find_last_of("/\\");
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    if (name == "..") return {};
    size_t dot = name.rfind('.');
    // A dot at the very start belongs to the name, so ".cur" has no extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    if (!valid_utf8(ext)) return {};
    for (char& c : ext) {
        // Only ASCII letters change, independent of locale; the bytes of multi-byte characters all
        // lie above this range and stay intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

bool is_valid_hotspot(double x, double y) { return CursorHotspot::is_valid(x, y); }

}  // namespace system_cursor
