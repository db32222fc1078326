#pragma once
// A skin turned into Windows cursors: one owned cursor per system cursor id, ready for
// SetSystemCursor. The pixel work is portable; the handles come from a CursorFactory, which is
// Windows GDI in the programs and a fake in the native tests.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "cursor_protocol/types.h"
#include "system_cursor/image.h"

namespace system_cursor {

// Owns one cursor handle, kept opaque so the code that juggles cursors stays portable. The
// destroy function is DestroyCursor on Windows; its failure is ignored.
class OwnedCursor {
public:
    using Handle = std::uintptr_t;
    using Destroy = void (*)(Handle) noexcept;

    OwnedCursor() noexcept = default;
    OwnedCursor(Handle handle, Destroy destroy) noexcept : handle_(handle), destroy_(destroy) {}
    OwnedCursor(OwnedCursor&& other) noexcept
        : handle_(std::exchange(other.handle_, 0)), destroy_(other.destroy_) {}
    OwnedCursor& operator=(OwnedCursor&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, 0);
            destroy_ = other.destroy_;
        }
        return *this;
    }
    OwnedCursor(const OwnedCursor&) = delete;
    OwnedCursor& operator=(const OwnedCursor&) = delete;
    ~OwnedCursor() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != 0; }
    // Gives the handle away (SetSystemCursor takes it over) without destroying it.
    Handle release() noexcept { return std::exchange(handle_, 0); }
    void reset() noexcept {
        if (Handle h = std::exchange(handle_, 0); h != 0 && destroy_ != nullptr) destroy_(h);
    }

private:
    Handle handle_ = 0;
    Destroy destroy_ = nullptr;
};

struct CursorSetEntry {
    uint32_t id = 0;  // system cursor id, OCR_*
    OwnedCursor cursor;
};

// In role order for a pack, Arrow/Hand/AppStarting for a plain skin. Dropping it destroys every
// handle still in it.
using CursorSet = std::vector<CursorSetEntry>;

struct CursorRole {
    std::string_view name;
    uint32_t id;
};

inline constexpr std::array<CursorRole, 17> kCursorRoleIds = {{
    {"Arrow", 32512},
    {"Help", 32651},
    {"AppStarting", 32650},
    {"Wait", 32514},
    {"Crosshair", 32515},
    {"IBeam", 32513},
    {"NWPen", 32631},
    {"No", 32648},
    {"SizeNS", 32645},
    {"SizeWE", 32644},
    {"SizeNWSE", 32642},
    {"SizeNESW", 32643},
    {"SizeAll", 32646},
    {"UpArrow", 32516},
    {"Hand", 32649},
    {"Pin", 32671},
    {"Person", 32672},
}};

inline constexpr uint32_t kArrowId = 32512;
inline constexpr uint32_t kHandId = 32649;
inline constexpr uint32_t kAppStartingId = 32650;
// A plain skin becomes these three cursors, in this order.
inline constexpr std::array<uint32_t, 3> kPlainSkinIds = {kArrowId, kHandId, kAppStartingId};

// Cursors are drawn on a canvas at least this wide and high.
inline constexpr uint32_t kMinCanvasSide = 257;

inline constexpr std::string_view kMissingNormalCursor = "Missing the normal cursor";
inline constexpr std::string_view kUnsupportedCursorAsset = "Unsupported cursor asset";
inline constexpr std::string_view kInvalidSkinDimensions = "Invalid skin dimensions";
inline constexpr std::string_view kNoVisiblePixels = "The skin has no visible pixels";

// The pixels of one cursor as CreateIconIndirect wants them: a square canvas of `side` pixels,
// the skin in its top-left size x size square.
struct CursorPixels {
    uint32_t side = 0;
    std::vector<uint8_t> bgra;  // side * side * 4, top-down, straight alpha
    std::vector<uint8_t>
        mask;  // 1 bpp AND mask, top-down, rows of mask_stride bytes; 1 = transparent
    uint32_t mask_stride = 0;
    uint32_t hotspot_x = 0;
    uint32_t hotspot_y = 0;
};

// Premultiply, resize to size x size, boost small sizes, place on the canvas, hot spot in
// units where `base` is one image side. Fails with kNoVisiblePixels.
base::Result<CursorPixels> cursor_pixels_from_rgba(RgbaImage image, double hot_x, double hot_y,
                                                   double base, uint32_t size);

// The small-size boost strength s: 1 up to 24 px, 0 from 181 px.
float boost_strength(uint32_t size);

// Where Windows handles come from.
class CursorFactory {
public:
    virtual ~CursorFactory() = default;
    // One cursor of these pixels (CreateIconIndirect).
    virtual base::Result<OwnedCursor> from_pixels(const CursorPixels& pixels) = 0;
    // A .cur file loaded at size and rebuilt on the 257 px canvas, with the hot spot moved.
    virtual base::Result<OwnedCursor> from_cur_file(
        const std::filesystem::path& path, uint32_t size,
        std::optional<std::pair<double, double>> hotspot) = 0;
    // A .ani file's bytes, re-rendered at size; one handle keeps the whole animation.
    virtual base::Result<OwnedCursor> from_ani_bytes(
        std::span<const uint8_t> bytes, uint32_t size,
        std::optional<std::pair<double, double>> hotspot) = 0;
};

// Reads files and skins: a whole plain file, and an encrypted skin image by its record path.
class SkinFileReader {
public:
    virtual ~SkinFileReader() = default;
    virtual base::Result<std::vector<uint8_t>> read(const std::filesystem::path& path) = 0;
    virtual base::Result<std::vector<uint8_t>> decrypt(const std::string& path) = 0;
};

// Plain files capped at kMaxCursorFileBytes; skins through skin::decrypt_file with the build key.
SkinFileReader& default_skin_file_reader();

// One cursor per id of `ids`, in that order, each its own handle.
base::Result<CursorSet> create_cursor_from_rgba(RgbaImage image, double hot_x, double hot_y,
                                                double base, uint32_t size,
                                                std::span<const uint32_t> ids,
                                                CursorFactory& factory);

// The skin at `size` px as cursors: a pack by its roles, a plain skin as Arrow, Hand, AppStarting.
// On failure no handle survives.
base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin, uint32_t size,
                                           CursorFactory& factory, SkinFileReader& files);

#ifdef _WIN32
// GDI and USER: CreateDIBSection, CreateIconIndirect, LoadImageW, CreateIconFromResourceEx.
CursorFactory& win32_cursor_factory();
base::Result<CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin, uint32_t size);
#endif

}  // namespace system_cursor
