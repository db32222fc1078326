#include "desktop/context/siphash.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "desktop/context/test_support.h"

namespace tamberlo_desktop_lib::context {
namespace {

std::vector<unsigned char> counting(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

constexpr std::uint64_t kPaperK0 = 0x0706050403020100ULL;  // key bytes 00 .. 0f
constexpr std::uint64_t kPaperK1 = 0x0f0e0d0c0b0a0908ULL;

// The published SipHash-2-4 vectors pin the 64-bit finalisation that the 1-3 form shares.
TEST(SipHash64, MatchesThePublishedTwoFourVectors) {
    EXPECT_EQ(siphash_64(2, 4, kPaperK0, kPaperK1, counting(0)), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(siphash_64(2, 4, kPaperK0, kPaperK1, counting(1)), 0x74f839c593dc67fdULL);
    EXPECT_EQ(siphash_64(2, 4, kPaperK0, kPaperK1, counting(15)), 0xa129ca6149be45e5ULL);
}

// SipHash-1-3-64 with the zero key, against the independent reference (which checks itself
// against the published vectors first), for every tail length and a few longer inputs.
TEST(SipHash64, OneThreeWithZeroKeyMatchesIndependentReference) {
    const std::string script = TAMBERLO_SIPHASH_REFERENCE;
    const std::string folder = script.substr(0, script.rfind('/'));
    const std::string program =
        "import sys; sys.path.insert(0, '" + folder +
        "'); import siphash_reference as r; r.self_check()\n"
        "for n in list(range(40)) + [255, 256, 1000, 8191]:\n"
        "    print(n, '%016x' % r.siphash(bytes(16), bytes(i % 251 for i in range(n)), 1, 3, "
        "False)[0])\n";
    const auto ref = test_support::run("python3 -c " + test_support::quote(program));
    ASSERT_EQ(ref.status, 0) << ref.output;
    std::istringstream lines(ref.output);
    std::size_t n = 0;
    std::string hex;
    int rows = 0;
    while (lines >> n >> hex) {
        std::vector<unsigned char> bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
        EXPECT_EQ(siphash13_64(0, 0, bytes), std::stoull(hex, nullptr, 16)) << "length " << n;
        ++rows;
    }
    EXPECT_EQ(rows, 44);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
