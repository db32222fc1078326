#pragma once
// SipHash-1-3 with the 128-bit output: the hash of the asset table's perfect-hash lookup. The
// 64-bit output fingerprints slide captures.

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

// SipHash-c-d with the 64-bit output; c and d are the compression and finalisation rounds.
std::uint64_t siphash_64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                         std::span<const unsigned char> bytes);

inline std::uint64_t siphash13_64(std::uint64_t k0, std::uint64_t k1,
                                  std::span<const unsigned char> bytes) {
    return siphash_64(1, 3, k0, k1, bytes);
}

}  // namespace tamberlo_desktop_lib::context
