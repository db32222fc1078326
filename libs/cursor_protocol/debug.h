#pragma once
// The debug forms of the skin records that log lines show, e.g.
//   Some(SkinData { encrypted: false, normal: "C:\\skins\\a.png", ..., native_pack: None,
//   native_hotspots: {"Arrow": CursorHotspot { x: 0.5, y: 0.5 }} })

#include <optional>
#include <string>
#include <string_view>

#include "cursor_protocol/types.h"

namespace cursor_protocol {

std::string debug_form(const SkinData& skin);
std::string debug_form(const std::optional<SkinData>& skin);  // "None" or "Some(...)"
std::string debug_form(const CursorHotspot& hotspot);

// A text in double quotes with backslashes, quotes, control and unprintable characters escaped.
std::string debug_text(std::string_view text);

// Shortest form that reads back to the same value, always with a fractional part or an
// exponent: 0.0, 256.0, 0.5, 1e-5, 1e16, NaN, inf, -inf.
std::string debug_float(double value);

// The plain form of a number in log lines: shortest round-trip digits, no fraction when whole,
// never an exponent ("167", "0.9", "100000000000000000000").
std::string display_float(double value);

}  // namespace cursor_protocol
