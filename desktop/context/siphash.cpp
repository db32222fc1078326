/*
 * Computes SipHash with a chosen number of rounds, in a 64-bit and a 128-bit form. Both mix the
 * two key words into four state words, absorb the message eight bytes at a time, then run
 * finalisation rounds and fold the state with XOR. The 128-bit form marks the state differently
 * and finalises twice.
 */
#include "desktop/context/siphash.h"

#include <bit>

namespace tamberlo_desktop_lib::context {
namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    // The word enters v3 before the rounds and v0 after them; both halves are needed for the hash
    // to match.
    void absorb(std::uint64_t m, int rounds) {
        v3 ^= m;
        for (int i = 0; i < rounds; ++i) round();
        v0 ^= m;
    }
    // Every word of the message, the last one with the length in its top byte.
    void compress(std::span<const unsigned char> bytes, int rounds);
};

// Reads byte by byte, so the result is the same on any machine: 01 02 gives 0x0201. With n = 0 it
// reads nothing and returns 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
    return m;
}

State initial(std::uint64_t k0, std::uint64_t k1) {
    return {0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
            0x7465646279746573ULL ^ k1};
}

void State::compress(std::span<const unsigned char> bytes, int rounds) {
    const std::size_t whole = bytes.size() - bytes.size() % 8;
    for (std::size_t i = 0; i < whole; i += 8) absorb(load_le(bytes.data() + i, 8), rounds);
    // The tail has at most 7 bytes, which leaves the top byte free for the length modulo 256. This
    // word is absorbed even without a tail: 16 bytes make three words.
    absorb(load_le(bytes.data() + whole, bytes.size() - whole) |
               (std::uint64_t{bytes.size() & 0xff} << 56),
           rounds);
}

}  // namespace

std::uint64_t siphash_64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                         std::span<const unsigned char> bytes) {
    State s = initial(k0, k1);
    s.compress(bytes, c_rounds);
    s.v2 ^= 0xff;
    for (int i = 0; i < d_rounds; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const unsigned char> bytes) {
    State s = initial(k0, k1);
    s.v1 ^= 0xee;
    s.compress(bytes, 1);
    s.v2 ^= 0xee;
    for (int i = 0; i < 3; ++i) s.round();
    // Taken before v1 changes, since the second half continues from this same state.
    const std::uint64_t h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    s.v1 ^= 0xdd;
    for (int i = 0; i < 3; ++i) s.round();
    return {h1, s.v0 ^ s.v1 ^ s.v2 ^ s.v3};
}

}  // namespace tamberlo_desktop_lib::context
