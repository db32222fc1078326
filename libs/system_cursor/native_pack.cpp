/*
 * Converts a PNG, CUR or ANI file into one encoded image plus a hot spot for each role.
 * import_cursor_file picks the path by extension; each path reads the file under a size limit and
 * checks it before any CursorLoader sees it. Still images come out as PNG, while an animation is
 * thinned by plan_gif_frames, drawn step by step and encoded as a GIF. A cursor brings its own hot
 * spot, which all roles share; PNG files and icon-type CUR files get a default for each role.
 * recover_alpha rebuilds transparency from two opaque renders.
 */
#include "system_cursor/native_pack.h"

#include <algorithm>
#include <fstream>

#include "system_cursor/cur_file.h"
#include "system_cursor/gif_encoder.h"
#include "system_cursor/native_animation.h"

namespace system_cursor::native_pack {

// A pixel drawn over white gains 255 - alpha compared with black, so one channel's difference
// yields the alpha. Blue 64 on black and 191 on white differ by 127: alpha is 128, and 64 * 255 /
// 128 restores blue to 127. Only whole pixels present in both inputs are used.
std::vector<uint8_t> recover_alpha(std::span<const uint8_t> on_black, std::span<const uint8_t> on_white) {
    const size_t n = std::min(on_black.size(), on_white.size()) / 4;
    std::vector<uint8_t> out;
    out.reserve(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* k = on_black.data() + i * 4;
        const uint8_t* w = on_white.data() + i * 4;
        // A pixel darker on white than on black, such as one that inverts the screen, counts as no
        // difference and comes out opaque.
        const uint32_t d = w[0] >= k[0] ? uint32_t(w[0] - k[0]) : 0;
        const uint32_t alpha = 255 - d;
        // Colour is unknowable at zero alpha, and the division below would fail.
        if (alpha == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        auto un = [&](uint8_t c) { return uint8_t(std::min<uint32_t>(255, uint32_t{c} * 255 / alpha)); };
        out.insert(out.end(), {un(k[2]), un(k[1]), un(k[0]), uint8_t(alpha)});
    }
    return out;
}

std::vector<GifFrame> plan_gif_frames(std::span<const uint32_t> durations) {
    const uint64_t steps = durations.size();
    const uint64_t frames = std::min<uint64_t>(steps, kMaxGifFrames);
    std::vector<GifFrame> plan;
    for (uint64_t i = 0; i < frames; ++i) {
        // Splits the steps into runs without gaps or overlaps. With 60 steps and 24 frames, frame
        // 0 covers steps 0 and 1, frame 1 covers 2 to 4; as frames never exceeds steps, no run is
        // empty. Only a run's first step is shown, for the time of the whole run.
        const uint64_t u = i * steps / frames, v = (i + 1) * steps / frames;
        uint32_t jiffies = 0;
        for (uint64_t s = u; s < v; ++s) jiffies += durations[s];
        // A jiffy is 1/60 second: 10 jiffies give 166 ms and a delay of 16. From 655360 ms on the
        // value would not fit 16 bits, so it stays at 65535.
        const uint64_t ms = uint64_t{jiffies} * 1000 / 60;
        const uint16_t delay = ms >= 655360 ? uint16_t{65535} : uint16_t(ms / 10);
        plan.push_back({uint32_t(u), delay});
    }
    return plan;
}

base::Result<std::vector<uint8_t>> read_cursor_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::fail("Could not open " + path.string());
    in.seekg(0, std::ios::end);
    const auto length = static_cast<int64_t>(in.tellg());
    // tellg gives -1 on failure, which must be caught before the unsigned cast below.
    if (length < 0) return base::fail("Could not read " + path.string());
    if (static_cast<uint64_t>(length) > kMaxCursorFileBytes) return base::fail("Cursor file is larger than 64 MiB");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return base::fail("Could not read " + path.string());
    return bytes;
}

namespace {

std::map<std::string, CursorHotspot> same_for_all(CursorHotspot h) {
    std::map<std::string, CursorHotspot> map;
    for (auto role : kCursorRoles) map.emplace(role, h);
    return map;
}

constexpr std::string_view kBlankCursor = kBlankCursorText;

base::Result<ImportedCursor> import_png(const std::filesystem::path& path) {
    auto bytes = read_cursor_file_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto image = validate_png(*bytes);
    if (!image) return std::unexpected(image.error());
    auto png = encode_png(*image);
    if (!png) return std::unexpected(png.error());
    ImportedCursor result{std::move(*png), "png", {}};
    for (auto role : kCursorRoles) {
        auto [x, y] = default_hotspot(*image, role);
        result.hotspots.emplace(role, CursorHotspot{x, y});
    }
    return result;
}

base::Result<ImportedCursor> import_cur(const std::filesystem::path& path, CursorLoader& loader) {
    auto bytes = read_cursor_file_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    // Our reader sees the file before Windows does.
    auto checked = check_cursor_file(*bytes);
    if (!checked) return std::unexpected(checked.error());
    if (checked->type == 1) {
        // Icon resources in a .cur file: Windows loads them as cursors, reading the planes and
        // bit count as a hot spot, so each role gets its default hot spot instead.
        if (!checked->visible) return base::fail(std::string(kBlankCursor));
        auto png = encode_png(checked->largest);
        if (!png) return std::unexpected(png.error());
        ImportedCursor result{std::move(*png), "png", {}};
        for (auto role : kCursorRoles) {
            auto [x, y] = default_hotspot(checked->largest, role);
            result.hotspots.emplace(role, CursorHotspot{x, y});
        }
        return result;
    }
    auto cursor = loader.load_cur(path);
    if (!cursor) return std::unexpected(cursor.error());
    auto image = (*cursor)->render(0);
    if (!image) return std::unexpected(image.error());
    if (!has_visible_pixel(*image)) return base::fail(std::string(kBlankCursor));
    auto png = encode_png(*image);
    if (!png) return std::unexpected(png.error());
    auto hotspot = (*cursor)->hotspot();
    if (!hotspot) return std::unexpected(hotspot.error());
    return ImportedCursor{std::move(*png), "png", same_for_all(*hotspot)};
}

base::Result<ImportedCursor> import_ani(const std::filesystem::path& path, CursorLoader& loader) {
    auto bytes = read_cursor_file_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto timing = native_animation::read_animation_timing(*bytes);
    if (!timing) return std::unexpected(timing.error());
    // Windows trusts the counts and offsets inside the file; check them first.
    if (auto layout = native_animation::check_animation(*bytes); !layout) return std::unexpected(layout.error());
    // The repair edits the bytes in place, so it follows the layout check and precedes both users
    // of the buffer, the loader and decode_step.
    native_animation::repair_for_windows(*bytes);
    auto cursor = loader.load_ani(*bytes);
    if (!cursor) return std::unexpected(cursor.error());
    GifEncoder gif;
    bool visible = false;
    for (const GifFrame& frame : plan_gif_frames(*timing)) {
        auto image = (*cursor)->render(frame.step);
        if (!image) {
            // Wine's converter draws the first step of some animations (frames holding BMP and
            // PNG images together) and fails the rest: that frame goes through our own decoder.
            auto own = native_animation::decode_step(*bytes, frame.step, kRenderSize);
            if (!own) {
                return base::fail("Animation step " + std::to_string(frame.step + 1) + " of " +
                                  std::to_string(timing->size()) + " could not be drawn: " +
                                  image.error() + "; our decoder: " + own.error());
            }
            image = std::move(own);
        }
        // Single blank frames are accepted; only an animation with nothing visible in any planned
        // frame is refused below.
        visible = visible || has_visible_pixel(*image);
        if (auto ok = gif.add_frame(*image, frame.delay_centiseconds); !ok) return std::unexpected(ok.error());
    }
    if (!visible) return base::fail(std::string(kBlankCursor));
    auto bytes_out = gif.finish();
    if (!bytes_out) return std::unexpected(bytes_out.error());
    auto hotspot = (*cursor)->hotspot();
    if (!hotspot) return std::unexpected(hotspot.error());
    return ImportedCursor{std::move(*bytes_out), "gif", same_for_all(*hotspot)};
}

}  // namespace

// The extension alone decides, not the content, so a PNG named .cur goes through the cursor
// checks.
base::Result<ImportedCursor> import_cursor_file(const std::filesystem::path& path, CursorLoader& loader) {
    const std::string ext = lowercase_extension(path.string());
    if (ext == "png") return import_png(path);
    if (ext == "cur") return import_cur(path, loader);
    if (ext == "ani") return import_ani(path, loader);
    return base::fail("Expected a PNG, CUR or ANI file");
}

}  // namespace system_cursor::native_pack
