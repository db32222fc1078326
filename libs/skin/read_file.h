#pragma once
// Whole-file reading for skin files, one implementation per platform.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace skin::detail {

// Reads the file at a UTF-8 path while other processes may read, write or delete it. I/O
// failures come back as "<system text> (os error N)"; files over `limit` bytes are refused.
base::Result<std::vector<std::uint8_t>> read_file(std::string_view path, std::uint64_t limit);

std::string too_large_error(std::uint64_t limit);

}  // namespace skin::detail
