// Mutations of a real JPEG through the image check, for the sanitizer build: a table the walk lets
// through that the decoder then reads out of bounds stops the run there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "skin/image_check.h"
#include "skin/jpeg_segments.h"
#include "skin/test_files.h"

namespace skin {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::small_jpeg;

TEST(JpegTableWalkFuzz, MutatedFilesReachTheDecoderOnlyWithTablesItCanHold) {
    const Bytes seed = small_jpeg();
    std::mt19937 random(20261217);  // fixed: a finding replays
    const int runs =
        std::getenv("JPEG_FUZZ_RUNS") ? std::atoi(std::getenv("JPEG_FUZZ_RUNS")) : 50000;
    int walk_refused = 0, decoded = 0;
    for (int run = 0; run < runs; ++run) {
        Bytes b = seed;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = 2 + random() % (b.size() - 2);
            switch (random() % 4) {
                case 0:
                    b[at] = static_cast<uint8_t>(random());
                    break;
                case 1:
                    b[at] = 0xFF;
                    break;
                case 2:
                    b[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                    break;
                default:  // a run of one byte value, as in a table of counts
                    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at),
                                std::min<size_t>(1 + random() % 17, b.size() - at),
                                static_cast<uint8_t>(random()));
            }
        }
        if (random() % 8 == 0) b.resize(2 + random() % (b.size() - 2));
        const auto fault = jpeg_table_fault(b);
        auto info = check_image(b);
        if (fault) {
            ++walk_refused;
            // The check stops at the walk or earlier (the header and the size come first).
            EXPECT_FALSE(info) << "run " << run;
        } else if (info) {
            ++decoded;
        }
    }
    // Both sides were reached: the walk refused some, the decoder took some whole.
    EXPECT_GT(walk_refused, runs / 100);
    EXPECT_GT(decoded, runs / 100);
    std::printf("%d runs: %d refused by the table walk, %d decoded\n", runs, walk_refused, decoded);
}

}  // namespace
}  // namespace skin
