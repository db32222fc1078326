#pragma once
// Plain RGBA images and the pure operations on cursor images: resampling, the PNG check, default
// hot spots, file extensions.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "cursor_protocol/types.h"

namespace system_cursor {

// Straight alpha, rows from the top, 4 bytes per pixel R, G, B, A; exactly width * height * 4 bytes.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The protocol's hot spot: fractions of the image's width and height.
using CursorHotspot = cursor_protocol::CursorHotspot;

// Largest side accepted from any file or cursor handle.
inline constexpr uint32_t kMaxImageSide = 4096;
// Largest cursor file (PNG, CUR, ANI) read at all.
inline constexpr uint64_t kMaxCursorFileBytes = 64ull << 20;
// Most bytes the PNG decoder may allocate for one image.
inline constexpr uint64_t kMaxDecodeBytes = 512ull << 20;

inline constexpr std::array<std::string_view, 17> kCursorRoles = {
    "Arrow",    "Help",   "AppStarting", "Wait",     "Crosshair", "IBeam",
    "NWPen",    "No",     "SizeNS",      "SizeWE",   "SizeNWSE",  "SizeNESW",
    "SizeAll",  "UpArrow", "Hand",       "Pin",      "Person"};

// Bytes of a width x height RGBA buffer, computed in 64 bits; 0 when a side exceeds kMaxImageSide.
uint64_t rgba_size(uint64_t width, uint64_t height);

RgbaImage resize_cursor_image(const RgbaImage& image, uint32_t side);

// PNG only (the signature is checked, not guessed); at most 4096 px a side and 512 MiB allocated.
base::Result<RgbaImage> decode_png(std::span<const uint8_t> bytes);
// PNG, JPEG, GIF (first frame) or BMP, recognised from the content, as 8-bit RGBA; the same
// limits as decode_png.
base::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes);

base::Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);

// A square RGBA image of 16 to 256 px with some visible pixel, or the reason it is refused.
base::Result<RgbaImage> validate_png(std::span<const uint8_t> bytes);

bool has_visible_pixel(const RgbaImage& image);

// The hot spot a role gets when none is given, as fractions of the image's width and height.
std::pair<double, double> default_hotspot(const RgbaImage& image, std::string_view role);

// The file's extension without the dot, A-Z lowered; empty when there is none or it is not UTF-8.
std::string lowercase_extension(std::string_view path);

bool is_valid_hotspot(double x, double y);

}  // namespace system_cursor
