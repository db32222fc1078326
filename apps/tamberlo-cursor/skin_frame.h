#pragma once
// The overlay's frame made on the processor: the skin image, already at the size it is drawn at
// (skin_loads.h), copied into the window's pixels with the opacity and the mirror of its position.
// Only while a size is still changing is the image stretched (linearly) to the new side. No
// graphics device is needed for that, which keeps the overlay small.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tamberlo_cursor {

// side x side premultiplied BGRA, rows top-down; empty: no image.
struct SkinPixels {
    std::uint32_t side = 0;
    std::vector<std::uint8_t> bgra;
    explicit operator bool() const { return side != 0; }
};

// Fills `out` (side x side x 4 bytes) with `image` stretched to side x side, every channel times
// `opacity` (clamped to 0..1), mirrored as the position text asks (d2d::layered::transform_for_position).
void compose_frame(const SkinPixels& image, std::uint32_t side, float opacity,
                   std::string_view position, std::uint8_t* out);

}  // namespace tamberlo_cursor
