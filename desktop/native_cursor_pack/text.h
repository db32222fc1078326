#pragma once
// Text handling of the cursor pack code: decoders for the encodings that archives and INF files
// arrive in, full Unicode lower-casing and the character classes of the role matcher. Everything
// works on UTF-8 text and never fails: bad input becomes U+FFFD unless a function says otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamberlo_desktop_lib::native_cursor_pack::text {

bool is_valid_utf8(std::span<const std::uint8_t> bytes);
inline bool is_valid_utf8(std::string_view text) {
    return is_valid_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Malformed sequences become U+FFFD (one per maximal bad subpart).
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
std::string decode_utf16_lossy(std::span<const std::uint8_t> bytes, bool big_endian);
std::string decode_cp437(std::span<const std::uint8_t> bytes);
// GBK (two-byte sequences with leads 0x81-0xFE, ASCII below 0x80). Strict: none on any byte
// sequence that GBK does not define.
std::optional<std::string> decode_gbk_strict(std::span<const std::uint8_t> bytes);
std::string decode_gbk_lossy(std::span<const std::uint8_t> bytes);

// The next scalar value of valid UTF-8 at `pos`, advancing it; U+FFFD for a bad byte.
char32_t next_code_point(std::string_view text, std::size_t& pos);
// The scalar value that ends just before `end`, in valid UTF-8.
char32_t code_point_before(std::string_view text, std::size_t end);

// Full lower-casing (unconditional mappings: U+0130 becomes "i" followed by U+0307).
std::string to_lower(std::string_view text);
char32_t simple_lower(char32_t cp);
bool is_alphanumeric(char32_t cp);
bool is_white_space(char32_t cp);
std::string_view trim(std::string_view text);  // Unicode white space at both ends

std::size_t count_code_points(std::string_view text);

}  // namespace tamberlo_desktop_lib::native_cursor_pack::text
