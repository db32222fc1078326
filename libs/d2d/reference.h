#pragma once
// A CPU rasteriser that draws what each drawer is meant to draw: the oracle of the drawing tests
// and of the screenshots. Pixels are premultiplied BGRA, rows top-down, like the window surfaces.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "d2d/lens.h"

namespace d2d::reference {

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;  // width * height * 4
    const uint8_t* at(uint32_t x, uint32_t y) const { return &bgra[(size_t{y} * width + x) * 4]; }
    uint8_t* at(uint32_t x, uint32_t y) { return &bgra[(size_t{y} * width + x) * 4]; }
};

// Left, top, right, bottom in source pixels.
struct SourceRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// A frame and the pixels an antialiased edge crosses, where renderers may differ.
struct Frame {
    Image image;
    std::vector<uint8_t> edge;  // 1 where the outline passes through the pixel
};

// Share of the pixel (x, y) inside the outline, from a 16 x 16 grid of samples.
float coverage(const LensOutline& outline, uint32_t x, uint32_t y);

Frame spotlight_mask(uint32_t width, uint32_t height, float cx, float cy, float radius, float alpha,
                     LensShape shape);
// The source drawn whole over the frame, with its source rectangle stretched over the frame
// inside the lens.
Frame magnifier_lens(const Image& source, uint32_t width, uint32_t height, float cx, float cy,
                     SourceRect rect, float radius, LensShape shape);
Frame zoom_frame(const Image& source, uint32_t width, uint32_t height, SourceRect rect);

// Linear interpolation of a source rectangle stretched over a width x height destination, at
// the destination pixel (x, y); edges clamp.
void sample_stretched(const Image& source, SourceRect rect, uint32_t width, uint32_t height,
                      uint32_t x, uint32_t y, float out[4]);

struct Difference {
    uint64_t interior_over = 0;  // interior pixels with a channel off by more than the tolerance
    uint64_t edge_over = 0;      // pixels within one of the rim off by more than the edge tolerance
    int max_interior_delta = 0;
    int64_t first_x = -1, first_y = -1;  // the first interior pixel over the tolerance
};

// Compares premultiplied BGRA pixels (actual rows of exactly width * 4 bytes) with the frame.
Difference compare(const Frame& expected, const uint8_t* actual, int tolerance, int edge_tolerance);

}  // namespace d2d::reference
