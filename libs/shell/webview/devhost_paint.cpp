// The development host's paint images: a tab's PNG screenshot to the premultiplied pixels a layered
// window shows. The decoder's functions stay private to this file, so they never meet the cursor
// library's own copy of it in one program.

#include <cstring>
#include <memory>

#include "shell/webview/devhost.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS (1 << 20)
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace shell::webview::devhost {
namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t premultiplied_bgra(const unsigned char* rgba) {
    const std::uint32_t a = rgba[3];
    auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | scale(rgba[0]) << 16 | scale(rgba[1]) << 8 | scale(rgba[2]);
}

}  // namespace

base::Result<PaintImage> decode_paint_png(std::string_view bytes) {
    if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
        return base::fail("not a PNG image");
    if (bytes.size() > kMaxPaintBytes) return base::fail("paint image too large: " + std::to_string(bytes.size()) + " bytes");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The size comes from the header alone, before any pixel memory is taken.
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return base::fail(std::string("undecodable PNG image: ") + stbi_failure_reason());
    if (width <= 0 || height <= 0 || width > kMaxPaintSide || height > kMaxPaintSide ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxPaintPixels)
        return base::fail("paint image too large: " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels (at most " + std::to_string(kMaxPaintSide) + " a side and " +
                          std::to_string(kMaxPaintPixels) + " in all)");
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(stbi_load_from_memory(data, length, &width, &height, &channels, 4),
                                                  stbi_image_free);
    if (!rgba) return base::fail(std::string("undecodable PNG image: ") + stbi_failure_reason());
    PaintImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = premultiplied_bgra(rgba.get() + 4 * i);
    return image;
}

}  // namespace shell::webview::devhost
