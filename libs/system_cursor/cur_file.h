#pragma once
// A bounded reader for icon and cursor files (and the "icon" frames of animated cursors): the
// directory, and each image decoded to straight-alpha RGBA. Used to check untrusted files before
// Windows sees them, and to read cursor files without Windows.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "system_cursor/image.h"

namespace system_cursor {

struct CursorFileEntry {
    uint32_t width = 0;   // from the image itself, not the one-byte directory field
    uint32_t height = 0;
    uint16_t hotspot_x = 0;  // cursors; for icons the directory's planes and bit count
    uint16_t hotspot_y = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    bool png = false;
};

struct CursorFile {
    uint16_t type = 0;  // 1 icon, 2 cursor
    std::vector<CursorFileEntry> entries;
};

// Most images in one directory.
inline constexpr uint32_t kMaxDirectoryEntries = 256;

// The directory, with each image's header checked: inside the file, DIB or PNG, 1 to 4096 px.
base::Result<CursorFile> read_cursor_directory(std::span<const uint8_t> bytes);

// One image of the directory as RGBA (the AND mask applied; inverting pixels come out white).
base::Result<RgbaImage> decode_cursor_image(std::span<const uint8_t> bytes, const CursorFileEntry& entry);

// A cursor that shows nothing; as the system Arrow it would hide the pointer everywhere.
inline constexpr std::string_view kBlankCursorText = "Cursor must have visible pixels";

// A .cur file as read before Windows sees it: every image decoded. Icon files (type 1) count too:
// Windows loads them as cursors, with the planes and bit count fields read as a hot spot.
struct CheckedCursorFile {
    uint16_t type = 0;
    RgbaImage largest;    // the widest image, for a default hot spot
    bool visible = false; // some image has a visible pixel
};
base::Result<CheckedCursorFile> check_cursor_file(std::span<const uint8_t> bytes);

}  // namespace system_cursor
