#pragma once
// A cursor skin and its hot spots, as they travel over the cursor pipe (types.h) and as the page
// calls carry them: apart from the pipe's messages, which most of their users do not need.

#include <map>
#include <optional>
#include <string>

namespace cursor_protocol {

// A hot spot as fractions of the image's width and height.
struct CursorHotspot {
    double x = 0.0;
    double y = 0.0;

    // Both coordinates inside [0, 1], bounds included; NaN is never valid.
    static bool is_valid(double x, double y) {
        return x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0;
    }
    bool is_valid() const { return is_valid(x, y); }

    friend bool operator==(const CursorHotspot&, const CursorHotspot&) = default;
};

// std::string compares as unsigned bytes, so these maps keep the byte-wise key order the wire
// needs.
using NativePackMap = std::map<std::string, std::string>;
using NativeHotspotMap = std::map<std::string, CursorHotspot>;

// One cursor skin: overlay images with their hot spot, or a cursor pack for the Windows cursor set.
// A default-constructed value is the empty skin.
struct SkinData {
    bool encrypted = false;
    std::string normal;
    std::string left;
    std::string right;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double size = 0.0;
    std::optional<NativePackMap> native_pack;
    NativeHotspotMap native_hotspots;

    friend bool operator==(const SkinData&, const SkinData&) = default;
};

}  // namespace cursor_protocol
