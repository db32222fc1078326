/*
 * Stretches a square premultiplied BGRA image into the caller's buffer by linear sampling in both
 * directions. compose_frame clears the buffer when there is nothing to draw. Otherwise samples
 * makes one table per axis, with the mirroring already worked in, and each output byte blends up
 * to four source bytes before the opacity is applied.
 */
#include "skin_frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "d2d/layered/frame.h"

namespace tamberlo_cursor {
namespace {

// Where output position i (of `to`) samples the source (of `from`): the pixel and the weight of
// the one after it.
struct Sample {
    std::uint32_t index;
    float next;
};

std::vector<Sample> samples(std::uint32_t from, std::uint32_t to, bool mirrored) {
    std::vector<Sample> out(to);
    for (std::uint32_t i = 0; i < to; ++i) {
        const std::uint32_t at = mirrored ? to - 1 - i : i;
        if (from == to) {
            out[i] = {at, 0.0f};
            continue;
        }
        // Pixel centres are lined up, so 2 stretched to 4 samples at -0.25, 0.25, 0.75 and 1.25,
        // held to 0..1. `from` must be above 0, or from - 1 wraps; compose_frame returns early for
        // an image without a side.
        const double centre =
            std::clamp((at + 0.5) * from / to - 0.5, 0.0, static_cast<double>(from - 1));
        const auto j = static_cast<std::uint32_t>(centre);
        // The last source pixel gets weight 0, which keeps compose_frame from reading a column or
        // row past the image.
        out[i] = {j, j + 1 < from ? static_cast<float>(centre - j) : 0.0f};
    }
    return out;
}

}  // namespace

void compose_frame(const SkinPixels& image, std::uint32_t side, float opacity,
                   std::string_view position, std::uint8_t* out) {
    const float o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;  // NaN draws nothing
    const std::size_t bytes = std::size_t{side} * side * 4;
    if (!image || image.bgra.size() != std::size_t{image.side} * image.side * 4 || o == 0.0f) {
        std::fill(out, out + bytes, std::uint8_t{0});
        return;
    }
    // Only the signs of the two scale factors are used, so a size of 1 x 1 will do.
    const d2d::layered::Affine mirror = d2d::layered::transform_for_position(position, 1, 1);
    const auto across = samples(image.side, side, mirror.m11 < 0);
    const auto down = samples(image.side, side, mirror.m22 < 0);
    const std::size_t stride = std::size_t{image.side} * 4;
    const std::uint8_t* src = image.bgra.data();
    for (std::uint32_t y = 0; y < side; ++y) {
        const Sample& v = down[y];
        const std::uint8_t* row0 = src + v.index * stride;
        const std::uint8_t* row1 = v.next > 0 ? row0 + stride : row0;
        std::uint8_t* px = out + std::size_t{y} * side * 4;
        for (std::uint32_t x = 0; x < side; ++x, px += 4) {
            const Sample& u = across[x];
            const std::size_t a = std::size_t{u.index} * 4, b = u.next > 0 ? a + 4 : a;
            for (int c = 0; c < 4; ++c) {
                const float top = row0[a + c] + (row0[b + c] - row0[a + c]) * u.next;
                const float bottom = row1[a + c] + (row1[b + c] - row1[a + c]) * u.next;
                // Alpha is weighted and faded exactly like the colours, so the result stays
                // premultiplied.
                const float value = (top + (bottom - top) * v.next) * o;
                px[c] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
            }
        }
    }
}

}  // namespace tamberlo_cursor
