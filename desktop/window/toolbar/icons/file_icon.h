#pragma once
// File icons of local bookmarks: the shell's icon for a path at the largest size it has, as a
// 32-bit PNG data URL. The pixel work is here and portable; the shell and GDI calls are in
// file_icon_win.cpp.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tamberlo_desktop_lib::file_icon {

// True for a path whose icon may be asked of the shell: the opener's path rule (absolute, no
// device names, none of the \\?\, \\.\ and \??\ forms) and not a share on another host.
// Asking about the others can make Windows contact a host or open a device: they have no icon.
bool is_local_path(std::string_view path);

// Top-down BGRA colour pixels to RGBA. When no pixel has alpha (an old-style icon) transparency
// comes from the AND mask (black: opaque, white: transparent), or everything is opaque without a
// mask (or when it could not be read); otherwise the colour's own alpha is kept.
std::vector<std::uint8_t> icon_pixels_to_rgba(std::span<const std::uint8_t> bgra,
                                              const std::optional<std::vector<std::uint8_t>>& mask_bgra);

// A monochrome icon has only a mask of twice the icon's height: the AND half on top giving the
// alpha, the XOR half below giving the colour. Returns width x (height / 2) RGBA.
std::vector<std::uint8_t> mask_only_icon_to_rgba(std::span<const std::uint8_t> mask_bgra, std::uint32_t width,
                                                 std::uint32_t double_height);

// "data:image/png;base64," and the PNG of the pixels; the encoder's message on failure.
base::Result<std::string> png_data_url(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

#ifdef _WIN32
// The shell's icon for a path (jumbo list, then extra large, then SHGFI_ICON); none when the
// shell knows none. Runs its shell calls on a helper thread with COM initialised.
base::Result<std::optional<std::string>> get_local_file_icon(const std::string& path);
// Which road gave the last icon on this thread ("jumbo", "extralarge", "shgfi_icon"), for tests.
std::string last_icon_road();
#endif

}  // namespace tamberlo_desktop_lib::file_icon
