#pragma once
// Skin pixels brought to the size they are drawn at, once per image, so that the overlay keeps
// and draws a bitmap of its own size rather than the much larger source.

#include <cstdint>
#include <vector>

#include "skin/image_check.h"

namespace skin {

// The image resampled to width x height (both above 0): an area average where it shrinks, linear
// where it grows, computed on premultiplied colour so that transparent pixels lend no colour to
// their neighbours. Rows top-down, 4 bytes a pixel, premultiplied BGRA (what Direct2D and layered
// windows take).
std::vector<std::uint8_t> scale_to_premultiplied_bgra(const DecodedImage& image,
                                                      std::uint32_t width, std::uint32_t height);

}  // namespace skin
