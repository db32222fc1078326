#pragma once
// SipHash-1-3 with the 128-bit output: the hash of the asset table's perfect-hash lookup.

#include <cstdint>
#include <span>
#include <string_view>

namespace tamberlo_desktop_lib::context {

struct Hash128 {
    std::uint64_t h1;  // the lower 64 bits (the first finalisation)
    std::uint64_t h2;  // the upper 64 bits
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const unsigned char> bytes);

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
    return siphash13_128(
        k0, k1, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

}  // namespace tamberlo_desktop_lib::context
