/*
 * Turns a skin into owned cursors, one per system cursor id. prepare_cursor_set picks the pack
 * path or the plain path; both read bytes through a SkinFileReader and get handles from a
 * CursorFactory, so neither touches the system directly. PNG files and plain skins pass through
 * cursor_pixels_from_rgba, which resizes and sharpens the image and builds colour and mask
 * buffers, while .cur and .ani files are checked here and then rendered by the factory. An error
 * ends the work at once, and the partly filled set destroys the handles it holds.
 */
#include "system_cursor/cursor_set.h"

#include "system_cursor/cur_file.h"

#include <algorithm>
#include <cmath>

#include "skin/skin.h"
#include "system_cursor/cur_file.h"
#include "system_cursor/native_animation.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/native_pack.h"

namespace system_cursor {

// Compares the two role lists at compile time, so adding, renaming or moving a role in only one of
// them stops the build.
static_assert(
    [] {
        for (size_t i = 0; i < kCursorRoles.size(); ++i)
            if (kCursorRoleIds[i].name != kCursorRoles[i]) return false;
        return kCursorRoleIds.size() == kCursorRoles.size();
    }(),
    "the role table with ids lists the roles in the same order");

namespace {

// The char8_t string makes std::filesystem read the text as UTF-8. A plain char string would be
// taken in the system code page on Windows, and names outside it would break.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Halves away from zero; NaN gives 0; the result is clamped to [0, last].
uint32_t place_hotspot(double fraction, uint32_t size) {
    const double v = std::round(fraction * size);
    // NaN and negative values must leave before the cast, because converting them to an unsigned
    // integer is undefined.
    if (std::isnan(v) || v <= 0.0) return 0;
    const double last = size == 0 ? 0.0 : double(size - 1);
    return static_cast<uint32_t>(std::min(v, last));
}

// Scales the channel's distance from the old lightness lm and sets it around the new one, lp. The
// clamp comes before the cast, since a float outside 0 to 255 has no defined conversion to a byte.
uint8_t boost_channel(float c, float lm, float gain, float lp) {
    const float v = std::round((c - lm) * gain + lp);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

class DefaultReader final : public SkinFileReader {
public:
    base::Result<std::vector<uint8_t>> read(const std::filesystem::path& path) override {
        return native_pack::read_cursor_file_bytes(path);
    }
    base::Result<std::vector<uint8_t>> decrypt(const std::string& path) override {
        return skin::decrypt_file(path);
    }
};

}  // namespace

// Computes 1 - t^8, where t runs from 0 at 24 px to 1 at 181 px. The eighth power keeps the boost
// near full for most of the range and drops it late: about 0.997 at 100 px and 0.83 at 150 px.
// Sizes are capped at 181 before the signed cast, so a huge value can't turn negative.
float boost_strength(uint32_t size) {
    const uint32_t e = std::max<uint32_t>(size, 24);
    const int32_t k = std::max<int32_t>(0, 181 - static_cast<int32_t>(std::min<uint32_t>(e, 181)));
    const float t = 1.0f + static_cast<float>(k) / -157.0f;
    const float t2 = t * t;
    const float t4 = t2 * t2;
    const float t8 = t4 * t4;
    return 1.0f - t8;
}

// Works in premultiplied colour up to the resize and in straight colour after it, since the boost
// and the output both need straight values. The skin fills the top-left size x size square and the
// rest of the canvas stays transparent.
base::Result<CursorPixels> cursor_pixels_from_rgba(RgbaImage image, double hot_x, double hot_y,
                                                   double base, uint32_t size) {
    // The pixel loop reads four bytes at a time, so the buffer has to match the stated sides
    // exactly.
    if (size > kMaxImageSide || image.pixels.size() != rgba_size(image.width, image.height)) {
        return base::fail("Invalid cursor image");
    }
    if (size == 0) return base::fail(std::string(kNoVisiblePixels));
    // Weighting colour by alpha keeps the hidden colour of transparent pixels from bleeding into
    // the edges during the resize. A channel of 200 at alpha 128 becomes 100.
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint32_t a = image.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            image.pixels[i + c] = static_cast<uint8_t>((image.pixels[i + c] * a + 127) / 255);
    }
    const RgbaImage resized = resize_cursor_image(image, size);

    CursorPixels out;
    out.side = std::max(size, kMinCanvasSide);
    out.mask_stride = static_cast<uint32_t>(native_bitmap::stride(out.side, 1));
    out.bgra.assign(size_t(out.side) * out.side * 4, 0);
    // Starts fully transparent; a pixel that is drawn clears its own bit below.
    out.mask.assign(size_t(out.mask_stride) * out.side, 0xFF);

    const float s = boost_strength(size);
    const float max_gain = 1.0f + 0.25f * s;
    bool visible = false;
    for (uint32_t row = 0; row < size; ++row) {
        for (uint32_t col = 0; col < size; ++col) {
            const uint8_t* p = &resized.pixels[(size_t(row) * size + col) * 4];
            const uint32_t a = p[3];
            // Skipping leaves the canvas at zero and the mask bit set, and keeps the division by
            // alpha below from dividing by zero.
            if (a == 0) continue;
            visible = true;
            uint32_t rgb[3];
            // Undoes the premultiplication with rounding: 100 at alpha 128 gives 199. The cap
            // covers a resized channel that ends up larger than its alpha.
            for (int c = 0; c < 3; ++c) rgb[c] = std::min<uint32_t>(255, (p[c] * 255u + a / 2) / a);
            if (s > 0.0f) {
                const uint32_t mx = std::max({rgb[0], rgb[1], rgb[2]});
                const uint32_t mn = std::min({rgb[0], rgb[1], rgb[2]});
                const float lm = static_cast<float>(mn + mx) * 0.5f;
                const float l = lm / 255.0f;
                // Pushes lightness away from the middle, light pixels up and dark ones down. The
                // factor 4l(1 - l) fades to 0 at black and white, so those stay put. At full
                // strength a lightness of 191.5 moves to about 200.
                const float lp = (l * 4.0f * (1.0f - l) * s) * ((lm - 127.5f) * 0.18f) + lm;
                float gain = max_gain;
                // Limits the gain so that the brightest and darkest channels still fit in 0 to 255
                // around lp, which avoids clipping one channel and shifting the hue. Channels 0
                // and 255 give a limit of 1, so they don't move. A grey pixel has no spread to
                // divide by, and its gain has no effect.
                if (mx > mn)
                    gain = std::min(max_gain,
                                    2.0f * std::min(lp, 255.0f - lp) / static_cast<float>(mx - mn));
                for (auto& c : rgb) c = boost_channel(static_cast<float>(c), lm, gain, lp);
            }
            uint8_t* q = &out.bgra[(size_t(row) * out.side + col) * 4];
            q[0] = static_cast<uint8_t>(rgb[2]);
            q[1] = static_cast<uint8_t>(rgb[1]);
            q[2] = static_cast<uint8_t>(rgb[0]);
            q[3] = static_cast<uint8_t>(a);
            // The leftmost pixel is the highest bit: column 10 clears 0x20 in the row's second
            // byte.
            out.mask[size_t(row) * out.mask_stride + col / 8] &=
                static_cast<uint8_t>(~(0x80u >> (col % 8)));
        }
    }
    if (!visible) return base::fail(std::string(kNoVisiblePixels));
    // Dividing by base turns the hot spot into a fraction of the image side: 16 of 32 at size 48
    // gives 24. The clamp uses size, not the canvas side, so the point stays on the drawn skin.
    out.hotspot_x = place_hotspot(hot_x / base, size);
    out.hotspot_y = place_hotspot(hot_y / base, size);
    return out;
}

// The pixels are prepared once, but the factory is called for each id, because SetSystemCursor
// takes over the handle it is given and one handle can't serve two ids.
base::Result<CursorSet> create_cursor_from_rgba(RgbaImage image, double hot_x, double hot_y,
                                                double base, uint32_t size,
                                                std::span<const uint32_t> ids,
                                                CursorFactory& factory) {
    auto pixels = cursor_pixels_from_rgba(std::move(image), hot_x, hot_y, base, size);
    if (!pixels) return std::unexpected(pixels.error());
    CursorSet set;
    set.reserve(ids.size());
    for (uint32_t id : ids) {
        auto cursor = factory.from_pixels(*pixels);
        if (!cursor) return std::unexpected(cursor.error());  // `set` destroys what it holds
        set.push_back({id, std::move(*cursor)});
    }
    return set;
}

namespace {

// The caller must have checked that native_pack is set. Walking the role table, not the pack,
// gives the set its fixed order and ignores pack names that aren't roles.
base::Result<CursorSet> prepare_pack(const cursor_protocol::SkinData& skin, uint32_t size,
                                     CursorFactory& factory, SkinFileReader& files) {
    const auto& pack = *skin.native_pack;
    if (!pack.contains("Arrow")) return base::fail(std::string(kMissingNormalCursor));
    CursorSet set;
    for (const auto& role : kCursorRoleIds) {
        const auto entry = pack.find(std::string(role.name));
        // Only Arrow is required; another role missing from the pack is left out of the set.
        if (entry == pack.end()) continue;
        const std::string& path = entry->second;
        std::optional<std::pair<double, double>> hotspot;
        // An invalid stored hot spot counts as none, so the defaults below apply.
        if (auto h = skin.native_hotspots.find(std::string(role.name));
            h != skin.native_hotspots.end() && h->second.is_valid()) {
            hotspot = std::pair{h->second.x, h->second.y};
        }
        const std::string ext = lowercase_extension(path);
        // Starts as an error, so an extension that matches no branch fails at the check after
        // them.
        base::Result<OwnedCursor> cursor = base::fail(std::string(kUnsupportedCursorAsset));
        if (ext == "png") {
            auto bytes = files.read(path_from_utf8(path));
            if (!bytes) return std::unexpected(bytes.error());
            auto image = validate_png(*bytes);
            if (!image) return std::unexpected(image.error());
            const auto [hx, hy] = hotspot ? *hotspot : default_hotspot(*image, role.name);
            const uint32_t id[] = {role.id};
            // Hot spots here are already fractions of the side, hence a base of 1.0. With one id,
            // success means exactly one entry, which makes front() below valid.
            auto one = create_cursor_from_rgba(std::move(*image), hx, hy, 1.0, size, id, factory);
            if (!one) return std::unexpected(one.error());
            cursor = std::move(one->front().cursor);
        } else if (ext == "cur") {
            // Windows trusts what the file says; our reader checks it first.
            auto bytes = files.read(path_from_utf8(path));
            if (!bytes) return std::unexpected(bytes.error());
            auto checked = check_cursor_file(*bytes);
            if (!checked) return std::unexpected(checked.error());
            // Other roles may be blank; only an invisible Arrow is refused.
            if (role.id == kArrowId && !checked->visible) return base::fail(std::string(kBlankCursorText));
            // An icon file's hot spot fields hold its planes and bit count.
            if (!hotspot && checked->type == 1) hotspot = default_hotspot(checked->largest, role.name);
            cursor = factory.from_cur_file(path_from_utf8(path), size, hotspot);
        } else if (ext == "ani") {
            auto bytes = files.read(path_from_utf8(path));
            if (!bytes) return std::unexpected(bytes.error());
            if (role.id == kArrowId) {
                // As for a .cur: an Arrow that draws nothing in any frame hides the pointer.
                auto visible = native_animation::has_visible_frame(*bytes);
                if (!visible) return std::unexpected(visible.error());
                if (!*visible) return base::fail(std::string(kBlankCursorText));
            }
            cursor = factory.from_ani_bytes(*bytes, size, hotspot);
        }
        if (!cursor) return std::unexpected(cursor.error());
        set.push_back({role.id, std::move(*cursor)});
    }
    return set;
}

base::Result<CursorSet> prepare_plain(const cursor_protocol::SkinData& skin, uint32_t size,
                                      CursorFactory& factory, SkinFileReader& files) {
    // The skin's size later divides the offsets, so zero, negative, infinite and NaN values have
    // to stop here.
    if (!std::isfinite(skin.size) || !(skin.size > 0.0))
        return base::fail(std::string(kInvalidSkinDimensions));
    auto bytes = skin.encrypted ? files.decrypt(skin::encrypted_image_path(skin.normal))
                                : files.read(path_from_utf8(skin.normal));
    if (!bytes) return std::unexpected(bytes.error());
    auto image = decode_image(*bytes);
    if (!image) return std::unexpected(image.error());
    return create_cursor_from_rgba(std::move(*image), skin.offset_x, skin.offset_y, skin.size, size,
                                   kPlainSkinIds, factory);
}

}  // namespace

// A pack that is present but empty still takes the pack path and fails there for want of an Arrow;
// it doesn't fall back to the plain skin.
base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin, uint32_t size,
                                           CursorFactory& factory, SkinFileReader& files) {
    return skin.native_pack ? prepare_pack(skin, size, factory, files)
                            : prepare_plain(skin, size, factory, files);
}

// The reader holds no state, so one shared instance, created on first use, serves all callers.
SkinFileReader& default_skin_file_reader() {
    static DefaultReader reader;
    return reader;
}

}  // namespace system_cursor
