#pragma once
// Layout of the generated text tables (generated/*.cpp, made by tools/unicode-tables).

#include <cstddef>
#include <cstdint>

namespace tamberlo_desktop_lib::native_cursor_pack::text::tables {

struct CodeRange {
    char32_t first;
    char32_t last;
};
struct LowerMapping {
    char32_t from;
    char32_t to;
};
struct LowerSpecial {
    char32_t from;
    char32_t to[3];  // 0 ends the mapping early
};

// Alphabetic or Numeric (general category Nd, Nl, No), sorted, not overlapping.
extern const CodeRange alphanumeric[];
extern const std::size_t alphanumeric_count;
// Simple lower-case mappings, sorted by code point; the multi-character ones are in lower_special.
extern const LowerMapping lower_simple[];
extern const std::size_t lower_simple_count;
extern const LowerSpecial lower_special[];
extern const std::size_t lower_special_count;

inline constexpr unsigned kGbkLeadFirst = 0x81;
inline constexpr unsigned kGbkLeadLast = 0xFE;
inline constexpr unsigned kGbkTrailCount = 190;  // 0x40-0xFE without 0x7F
extern const char16_t gbk[(kGbkLeadLast - kGbkLeadFirst + 1) * kGbkTrailCount];

}  // namespace tamberlo_desktop_lib::native_cursor_pack::text::tables
