#pragma once
// Writers for cursor files (.cur, several sizes in one file) and animated cursors (.ani, RIFF form
// "ACON"), the formats that Windows loads as a cursor set. Used at build time for the built-in packs.

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "system_cursor/image.h"

namespace system_cursor {

// One image of a cursor file. With `png` set the image is stored as those PNG bytes (whose size
// must be width x height); otherwise `rgba` is stored as a 32-bit DIB with its AND mask.
struct CursorFileImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t hotspot_x = 0;
    uint16_t hotspot_y = 0;
    RgbaImage rgba;
    std::vector<uint8_t> png;
};

// A cursor file (type 2) holding the images in the given order: 1 to 256 images, each 1 to 256 px
// a side, hot spots inside the image.
base::Result<std::vector<uint8_t>> write_cursor_file(std::span<const CursorFileImage> images);

// An animated cursor of the given frames (each a whole cursor file), shown in order, each for
// `jiffies[i]` sixtieths of a second. A rate list is written only when the times differ.
base::Result<std::vector<uint8_t>> write_animated_cursor(std::span<const std::vector<uint8_t>> frames,
                                                         std::span<const uint32_t> jiffies);

}  // namespace system_cursor
