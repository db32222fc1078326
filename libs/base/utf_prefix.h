#pragma once
// Cutting UTF-8 text to a byte budget without splitting a character.

#include <cstddef>
#include <string_view>

namespace base {

// The length of the longest prefix of `text` within `capacity` bytes that does not end inside a
// UTF-8 sequence.
std::size_t utf8_prefix_length(std::string_view text, std::size_t capacity);

}  // namespace base
