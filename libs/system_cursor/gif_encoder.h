#pragma once
// A GIF89a encoder for looping animations: every frame full size with its own palette of at most
// 256 colours, alpha 0 as the transparent colour, disposal "restore to background".

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "system_cursor/image.h"

namespace system_cursor {

// Up to `max_colours` colours for the pixels with alpha != 0: exact when they have that few
// colours, else median cut refined by k-means until it settles.
std::vector<uint32_t> quantise_palette(const RgbaImage& image, uint32_t max_colours);

class GifEncoder {
public:
    // Writes the header, a logical screen of the first frame's size and a loop-forever extension.
    GifEncoder() = default;
    base::Status add_frame(const RgbaImage& frame, uint16_t delay_centiseconds);
    // The finished file; the encoder is spent afterwards.
    base::Result<std::vector<uint8_t>> finish();

private:
    std::vector<uint8_t> out_;
    uint32_t frames_ = 0;
};

}  // namespace system_cursor
