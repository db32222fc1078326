#pragma once
// Converting one cursor file (PNG, CUR or ANI) into an image with a hot spot for every role.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "system_cursor/image.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace system_cursor::native_pack {

inline constexpr uint32_t kRenderSize = 48;
inline constexpr uint32_t kMaxGifFrames = 24;

struct ImportedCursor {
    std::vector<uint8_t> bytes;
    std::string_view format;  // "png" or "gif"
    std::map<std::string, CursorHotspot> hotspots;
};

// Straight RGBA from a render on black and one on white (B, G, R, x each, equal length).
std::vector<uint8_t> recover_alpha(std::span<const uint8_t> on_black, std::span<const uint8_t> on_white);

struct GifFrame {
    uint32_t step = 0;             // the animation step shown
    uint16_t delay_centiseconds = 0;
};
// At most 24 frames for the step durations (jiffies), each standing for a run of steps.
std::vector<GifFrame> plan_gif_frames(std::span<const uint32_t> durations);

// A cursor as Windows loaded it; the seam between the conversion and GDI.
class LoadedCursor {
public:
    virtual ~LoadedCursor() = default;
    virtual base::Result<RgbaImage> render(uint32_t step) = 0;  // 48 x 48, straight alpha
    virtual base::Result<CursorHotspot> hotspot() = 0;          // fractions of its bitmap
};

class CursorLoader {
public:
    virtual ~CursorLoader() = default;
    virtual base::Result<std::unique_ptr<LoadedCursor>> load_cur(const std::filesystem::path& path) = 0;
    virtual base::Result<std::unique_ptr<LoadedCursor>> load_ani(std::span<const uint8_t> bytes) = 0;
};

base::Result<std::vector<uint8_t>> read_cursor_file_bytes(const std::filesystem::path& path);

base::Result<ImportedCursor> import_cursor_file(const std::filesystem::path& path, CursorLoader& loader);

#ifdef _WIN32
// Through GDI: LoadImageW, CreateIconFromResourceEx and DrawIconEx.
base::Result<ImportedCursor> import_cursor_file(const std::filesystem::path& path);
base::Result<RgbaImage> render_cursor(HCURSOR cursor, uint32_t step);
#endif

}  // namespace system_cursor::native_pack
