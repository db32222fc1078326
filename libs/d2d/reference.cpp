/*
 * Draws the expected frames with plain CPU arithmetic and measures how far a renderer's pixels
 * stray from them. Each drawing function starts from a zeroed frame, works out the pixels one by
 * one in float and rounds to bytes last; the two that draw a lens also flag its partly covered
 * pixels in the edge map. compare reads that map to decide which of its two tolerances a pixel
 * answers to, so a frame from zoom_frame, whose map stays zero, is judged wholly as interior.
 */
#include "d2d/reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace d2d::reference {
namespace {

// 16 by 16 makes 256 samples, so coverage moves in steps of 1/256, close to one step of an 8-bit
// channel.
constexpr int kGrid = 16;

// Rounds to the nearest step and clamps before the cast, so a sum slightly outside 0..1 cannot
// wrap: 0.5 gives lround(127.5) = 128, and 1.002 gives 256, clamped to 255.
uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L));
}

Frame blank(uint32_t width, uint32_t height) {
    Frame f;
    f.image.width = width;
    f.image.height = height;
    // Widening to size_t before the multiplication keeps the product from wrapping in 32 bits.
    f.image.bgra.assign(size_t{width} * height * 4, 0);
    f.edge.assign(size_t{width} * height, 0);
    return f;
}

// Cheap rejection: whether the pixel can touch the outline's box at all.
bool near_box(const LensOutline& o, uint32_t x, uint32_t y) {
    // Pixel x spans x to x + 1. Equality counts as near, so a pixel that merely touches the box
    // still goes on to the exact sampling.
    return float(x + 1) >= o.left && float(x) <= o.right && float(y + 1) >= o.top &&
           float(y) <= o.bottom;
}

// Renderers place an antialiased rim up to a pixel away from the exact outline.
bool near_edge(const Frame& f, uint32_t x, uint32_t y) {
    const uint32_t w = f.image.width, h = f.image.height;
    // The 3 x 3 window is cut off at the frame's borders. The lower end needs the test because y
    // is unsigned: 0 - 1 would wrap to a huge start and the loop would not run.
    for (uint32_t j = y > 0 ? y - 1 : 0; j <= std::min(y + 1, h - 1); ++j)
        for (uint32_t i = x > 0 ? x - 1 : 0; i <= std::min(x + 1, w - 1); ++i)
            if (f.edge[size_t{j} * w + i]) return true;
    return false;
}

}  // namespace

float coverage(const LensOutline& outline, uint32_t x, uint32_t y) {
    if (!near_box(outline, x, y)) return 0.0f;
    int inside = 0;
    // Samples sit at the centres of the grid cells, from x + 0.03125 to x + 0.96875, so none lies
    // on a border shared with the next pixel.
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            if (outline_contains(outline, float(x) + (i + 0.5f) / kGrid,
                                 float(y) + (j + 0.5f) / kGrid))
                ++inside;
    return float(inside) / float(kGrid * kGrid);
}

Frame spotlight_mask(uint32_t width, uint32_t height, float cx, float cy, float radius, float alpha,
                     LensShape shape) {
    Frame f = blank(width, height);
    const LensOutline lens = lens_outline(cx, cy, radius, shape);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const float c = coverage(lens, x, y);
            // The colour bytes stay 0, which is premultiplied black, and alpha falls as the lens
            // covers more. With alpha 0.8 a pixel outside gets 204, a half covered one 102 and one
            // inside 0.
            f.image.at(x, y)[3] = to_byte(alpha * (1.0f - c));
            f.edge[size_t{y} * width + x] = c > 0.0f && c < 1.0f;
        }
    return f;
}

void sample_stretched(const Image& source, SourceRect rect, uint32_t width, uint32_t height,
                      uint32_t x, uint32_t y, float out[4]) {
    const float sx = (rect.right - rect.left) / float(width),
                sy = (rect.bottom - rect.top) / float(height);
    // Pixel centres map to pixel centres; the neighbours of the mapped point are blended.
    const float u = rect.left + (float(x) + 0.5f) * sx - 0.5f,
                v = rect.top + (float(y) + 0.5f) * sy - 0.5f;
    // Example: a rectangle from 0 to 100 over 200 pixels has sx = 0.5, so pixel 0 maps to u =
    // -0.25, with fu = -1 and tu = 0.75. Both neighbours, -1 and 0, clamp to texel 0, which comes
    // out unblended.
    const float fu = std::floor(u), fv = std::floor(v);
    const float tu = u - fu, tv = v - fv;
    auto texel = [&](float px, float py, int channel) {
        // The clamp runs in float because casting a negative float to an unsigned type is
        // undefined. Its limits are those of the whole image, not of rect, so at the rim of a
        // smaller rectangle the blend takes in source pixels just outside it.
        const auto cx = static_cast<uint32_t>(std::clamp(px, 0.0f, float(source.width - 1)));
        const auto cy = static_cast<uint32_t>(std::clamp(py, 0.0f, float(source.height - 1)));
        return source.at(cx, cy)[channel] / 255.0f;
    };
    for (int c = 0; c < 4; ++c) {
        const float top = texel(fu, fv, c) * (1 - tu) + texel(fu + 1, fv, c) * tu;
        const float bottom = texel(fu, fv + 1, c) * (1 - tu) + texel(fu + 1, fv + 1, c) * tu;
        out[c] = top * (1 - tv) + bottom * tv;
    }
}

Frame magnifier_lens(const Image& source, uint32_t width, uint32_t height, float cx, float cy,
                     SourceRect rect, float radius, LensShape shape) {
    Frame f = blank(width, height);
    const LensOutline lens = lens_outline(cx, cy, radius, shape);
    const SourceRect whole{0, 0, float(source.width), float(source.height)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float under[4], lensed[4];
            sample_stretched(source, whole, width, height, x, y, under);
            const float c = coverage(lens, x, y);
            // lensed stays unset outside the lens, so each later read of it first tests c.
            if (c > 0.0f) sample_stretched(source, rect, width, height, x, y, lensed);
            uint8_t* p = f.image.at(x, y);
            for (int k = 0; k < 4; ++k) {
                // The enlarged part lies over the whole-screen copy (source-over, premultiplied).
                const float top = c > 0.0f ? lensed[k] * c : 0.0f;
                // The lens part's own alpha times its coverage decides how much of the copy below
                // is hidden: an opaque sample at c = 0.25 gives a quarter of lensed plus three
                // quarters of under.
                const float top_alpha = c > 0.0f ? lensed[3] * c : 0.0f;
                p[k] = to_byte(top + under[k] * (1.0f - top_alpha));
            }
            f.edge[size_t{y} * width + x] = c > 0.0f && c < 1.0f;
        }
    return f;
}

Frame zoom_frame(const Image& source, uint32_t width, uint32_t height, SourceRect rect) {
    Frame f = blank(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            float value[4];
            sample_stretched(source, rect, width, height, x, y, value);
            for (int k = 0; k < 4; ++k) f.image.at(x, y)[k] = to_byte(value[k]);
        }
    return f;
}

Difference compare(const Frame& expected, const uint8_t* actual, int tolerance,
                   int edge_tolerance) {
    Difference d;
    const Image& e = expected.image;
    for (uint32_t y = 0; y < e.height; ++y)
        for (uint32_t x = 0; x < e.width; ++x) {
            const uint8_t* want = e.at(x, y);
            const uint8_t* got = actual + (size_t{y} * e.width + x) * 4;
            int delta = 0;
            // The pixel's delta is its worst channel, alpha included, and not a sum over channels.
            for (int k = 0; k < 4; ++k)
                delta = std::max(delta, std::abs(int(want[k]) - int(got[k])));
            // Pixels near the rim leave the loop here, so they affect neither the interior maximum
            // nor the first reported position.
            if (near_edge(expected, x, y)) {
                if (delta > edge_tolerance) ++d.edge_over;
                continue;
            }
            d.max_interior_delta = std::max(d.max_interior_delta, delta);
            if (delta > tolerance) {
                // The old count is tested, so the position is stored once, for the first offender
                // in row order.
                if (d.interior_over++ == 0) d.first_x = x, d.first_y = y;
            }
        }
    return d;
}

}  // namespace d2d::reference
