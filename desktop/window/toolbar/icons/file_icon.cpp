/*
 * Turns Windows icon bitmaps into RGBA pixels and then into a PNG data URL, and tells whether a
 * path is local. Colour icons and mask-only icons have separate converters, as they keep
 * transparency in different places; both give four bytes a pixel, ready for png_data_url with the
 * matching width and height.
 */
#include "desktop/window/toolbar/icons/file_icon.h"

#include <algorithm>

#include "desktop/native_cursor_pack/records.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/scope.h"
#include "system_cursor/image.h"

namespace tamberlo_desktop_lib::file_icon {

bool is_local_path(std::string_view path) {
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    // Two leading slashes of either kind mean a network or device path such as \\server\share,
    // refused before it is parsed.
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) return false;
    return shell::plugin::normal_absolute(shell::plugin::path_from_text(path)).has_value();
}

std::vector<std::uint8_t> icon_pixels_to_rgba(std::span<const std::uint8_t> bgra,
                                              const std::optional<std::vector<std::uint8_t>>& mask_bgra) {
    std::vector<std::uint8_t> out(bgra.size());
    bool has_alpha = false;
    // Alpha that is zero throughout means the bitmap has none, and copying it would make the icon
    // invisible. The mask then decides: 0 is opaque.
    for (std::size_t i = 3; i < bgra.size(); i += 4) has_alpha = has_alpha || bgra[i] != 0;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        out[i] = bgra[i + 2];
        out[i + 1] = bgra[i + 1];
        out[i + 2] = bgra[i];
        if (has_alpha) out[i + 3] = bgra[i + 3];
        else if (mask_bgra && i < mask_bgra->size()) out[i + 3] = (*mask_bgra)[i] == 0 ? 255 : 0;
        else out[i + 3] = 255;
    }
    return out;
}

std::vector<std::uint8_t> mask_only_icon_to_rgba(std::span<const std::uint8_t> mask_bgra, std::uint32_t width,
                                                 std::uint32_t double_height) {
    const std::uint32_t height = double_height / 2;
    const std::size_t half = std::size_t(width) * height * 4;
    std::vector<std::uint8_t> out(half);
    // The mask stacks the AND half above the XOR half, so 32 x 64 gives a 32 x 32 icon. Too short
    // a buffer gives a fully transparent one.
    if (mask_bgra.size() < 2 * half) return out;
    for (std::size_t i = 0; i < half; i += 4) {
        const bool opaque = mask_bgra[i] == 0;  // AND 0: the XOR colour is drawn
        const std::uint8_t value = mask_bgra[half + i] ? 255 : 0;
        out[i] = out[i + 1] = out[i + 2] = value;
        out[i + 3] = opaque ? 255 : 0;
    }
    return out;
}

base::Result<std::string> png_data_url(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
    system_cursor::RgbaImage image{width, height, std::move(rgba)};
    auto png = system_cursor::encode_png(image);
    if (!png) return base::fail(png.error());
    return "data:image/png;base64," + native_cursor_pack::base64(*png);
}

}  // namespace tamberlo_desktop_lib::file_icon
