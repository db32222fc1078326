#pragma once
// The one input policy for skin images, applied before any Windows codec sees the data: a file
// size cap, a known format, at most 4096 pixels a side, and a full decode (PNG, GIF, JPEG, BMP) or
// a structural check of the container (WebP, which no decoder here reads) in bounded memory.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace skin {

inline constexpr std::uint32_t max_image_side = 4096;
// Most bytes the decode check may allocate for one image.
inline constexpr std::uint64_t max_decode_bytes = 512ull << 20;

enum class ImageFormat { png, gif, jpeg, bmp, webp };

std::string_view format_name(ImageFormat format);  // "PNG", "GIF", "JPEG", "BMP", "WebP"

struct ImageInfo {
    ImageFormat format;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

// Error texts.
inline constexpr std::string_view unknown_format_error =
    "skin image is not a PNG, GIF, JPEG, BMP or WebP file";

// The format, from the data itself (never from the file name), and the size from its header.
base::Result<ImageInfo> read_image_header(std::span<const std::uint8_t> bytes);

// Why the data cannot hold the pixels its header claims, or none. The decoders allocate, and for
// GIF, BMP and JPEG also fill, the claimed size before they meet the data, so a few dozen bytes
// claiming 4096 x 4096 px would cost 150 MiB and a tenth of a second (a second under a sanitizer
// or Wine). Each bound is the fewest bytes any encoder of the format needs for that many pixels.
// "PNG header claims 4096 x 4096 px, more than its 80 bytes can hold". WebP is not decoded here.
std::optional<std::string> claims_too_much(std::span<const std::uint8_t> bytes);

// A PNG file without its empty IDAT chunks, when it has any. The decoder copies each chunk's bytes
// into a buffer it makes on the first non-empty one: an empty one first copies into no buffer
// (a null pointer to memcpy). Chunks stand alone (each has its own CRC), so leaving one out changes
// nothing else.
std::optional<std::vector<std::uint8_t>> png_without_empty_data_chunks(std::span<const std::uint8_t> bytes);

// read_image_header, the size cap, the claimed size against the data, then the full decode or the
// container check.
base::Result<ImageInfo> check_image(std::span<const std::uint8_t> bytes);

// Pixels as the check decoded them: rows top-down, 4 bytes a pixel, straight (not premultiplied)
// RGBA.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// One skin image, read, checked and (but WebP) decoded in that one pass: the check's own decode is
// the image's only decode, so nothing decodes it a second time. An encrypted skin is read from its
// ".png" name (encrypted_image_path) and decrypted with the build's key, a plain one as it is.
// Files over max_file_size are refused unread.
struct LoadedImage {
    ImageInfo info;
    std::optional<DecodedImage> pixels;  // all but WebP
    std::vector<std::uint8_t> webp;      // WebP only: checked bytes for the system codec
    // What each step took, for the overlay's trace.
    std::chrono::nanoseconds read{}, decrypt{}, decode{};
};
base::Result<LoadedImage> load_image(std::string_view path, bool encrypted);
// The same with a given key (tests use keys of their own).
base::Result<LoadedImage> load_image(std::string_view path, bool encrypted,
                                     const std::array<std::uint8_t, 32>& key);

namespace detail {
// The full decode of PNG, GIF, JPEG and BMP data in a bounded allocation budget; the pixels must
// match the header's size.
base::Result<DecodedImage> decode(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                  std::uint32_t height);
}  // namespace detail

}  // namespace skin
