#include "skin/image_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace skin {
namespace {

struct Tap {
    std::uint32_t index;
    float weight;
};

// For each of `to` output positions along one axis, the source positions it draws from.
std::vector<std::vector<Tap>> taps(std::uint32_t from, std::uint32_t to) {
    std::vector<std::vector<Tap>> out(to);
    const double scale = static_cast<double>(from) / to;
    for (std::uint32_t i = 0; i < to; ++i) {
        if (to < from) {
            // The output pixel covers [begin, end) of the source; each source pixel weighs its
            // overlap with that span.
            const double begin = i * scale, end = (i + 1) * scale;
            for (auto j = static_cast<std::uint32_t>(begin); j < from && j < end; ++j) {
                const double overlap = std::min<double>(end, j + 1) - std::max<double>(begin, j);
                if (overlap > 0) out[i].push_back({j, static_cast<float>(overlap / scale)});
            }
        } else {
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, from - 1.0);
            const auto j = static_cast<std::uint32_t>(centre);
            const auto f = static_cast<float>(centre - j);
            out[i].push_back({j, 1.0f - f});
            if (f > 0 && j + 1 < from) out[i].push_back({j + 1, f});
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> scale_to_premultiplied_bgra(const DecodedImage& image,
                                                      std::uint32_t width, std::uint32_t height) {
    const std::uint32_t sw = image.width;
    const auto across = taps(sw, width), down = taps(image.height, height);
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    // One output row at a time: the source rows under it summed at full width, then narrowed.
    // Clear pixels add nothing to a premultiplied sum and are skipped (most of a skin is clear).
    std::vector<float> row(std::size_t{sw} * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (const Tap& t : down[y]) {
            const std::uint8_t* in = image.rgba.data() + std::size_t{t.index} * sw * 4;
            for (std::uint32_t x = 0; x < sw; ++x) {
                const std::uint8_t alpha = in[x * 4 + 3];
                if (alpha == 0) continue;
                const float a = alpha / 255.0f * t.weight;
                float* sum = row.data() + std::size_t{x} * 4;
                sum[0] += in[x * 4 + 2] * a;  // B
                sum[1] += in[x * 4 + 1] * a;  // G
                sum[2] += in[x * 4 + 0] * a;  // R
                sum[3] += alpha * t.weight;
            }
        }
        std::uint8_t* px = out.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, px += 4) {
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& t : across[x])
                for (int c = 0; c < 4; ++c) sum[c] += row[std::size_t{t.index} * 4 + c] * t.weight;
            // Rounding can lift a colour a hair above its alpha; premultiplied colour never is.
            const float alpha = std::clamp(std::round(sum[3]), 0.0f, 255.0f);
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<std::uint8_t>(std::clamp(std::round(sum[c]), 0.0f, alpha));
            px[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return out;
}

}  // namespace skin
