#pragma once
// Host names to their ASCII form as web addresses take them: the UTS #46 mapping (non-transitional,
// without the STD3 rules, as the URL Standard asks) and Punycode (RFC 3492).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamberlo_desktop_lib::favicon::idna {

// A domain in UTF-8 to its lower-case ASCII form with "xn--" labels; none when a code point is
// disallowed, a Punycode label does not decode to valid text, or nothing is left.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// One label's code points to Punycode (without "xn--") and back; none on overflow or bad input.
std::optional<std::string> punycode_encode(std::u32string_view label);
std::optional<std::u32string> punycode_decode(std::string_view label);

namespace tables {
enum Status : std::uint8_t { Valid = 0, Mapped = 1, Deviation = 2, Ignored = 3, Disallowed = 4, Std3 = 5 };
// Each row holds from its code point up to the next row's.
struct MappingRow {
    char32_t first;
    std::uint8_t status;
    std::uint8_t length;     // of the mapping in mapping_pool; 0: none
    std::uint16_t offset;
};
extern const MappingRow rows[];
extern const std::size_t row_count;
extern const char32_t mapping_pool[];
}  // namespace tables

}  // namespace tamberlo_desktop_lib::favicon::idna
