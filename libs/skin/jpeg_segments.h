#pragma once
// A walk over a JPEG file's marker segments, before any decoder sees them. The decoder here trusts
// some table fields it reads (a Huffman table's 16 counts may sum past the 256 symbols its arrays
// hold), so every table it would read is checked first, as the decoder reads it: bytes past the end
// of the data read as zero, and a cut file is left for the decoder to report.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace skin {

// Why the decoder must not read these JPEG bytes ("skin image is a JPEG file with a broken Huffman
// table: its counts sum to 4080 codes, more than 256"), or none; none for data that is not JPEG.
std::optional<std::string> jpeg_table_fault(std::span<const std::uint8_t> bytes);

}  // namespace skin
