/*
 * Tests the JPEG table walk on a small fixture file, by damaging one field at a time and comparing
 * the exact error text. Helpers find a segment by its marker and turn it into the offset of a
 * field, and a patching function overwrites bytes there in a fresh copy. Damaged files also go
 * through the full image check, which has to give the same text. The second test covers what the
 * walk must let through: the intact file, every cut from three bytes up, a table that is exactly
 * full, and data that is no JPEG.
 */
#include "skin/jpeg_segments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "skin/image_check.h"
#include "skin/test_files.h"

namespace skin {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::small_jpeg;

// Where the first segment with this marker starts (its 0xFF).
size_t segment(const Bytes& b, uint8_t marker) {
    // Starts after the two-byte start marker. A segment's big-endian length counts its own two
    // bytes but not the marker, hence the extra 2 in each step. Entropy-coded data has no such
    // lengths, so this finds only segments up to and including the first scan header.
    for (size_t i = 2; i + 4 <= b.size(); i += 2 + (size_t(b[i + 2]) << 8 | b[i + 3]))
        if (b[i + 1] == marker) return i;
    throw std::runtime_error("no such segment");
}

// Takes the locator as a function so that the offset is computed on the very copy being changed.
// Bytes are overwritten in place, so segment lengths stay as they were and the values must fit
// before the end.
Bytes patched(size_t (*at)(const Bytes&), std::initializer_list<uint8_t> values) {
    Bytes b = small_jpeg();
    std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(at(b)));
    return b;
}

// Field offsets inside the fixture's segments.
size_t dht_class(const Bytes& b) {
    // Past the marker and length, two bytes each. The high four bits are the class and the low
    // four the id, so 0x20 reads as class 2, id 0.
    return segment(b, 0xC4) + 4;
}
size_t dht_counts(const Bytes& b) {
    return segment(b, 0xC4) + 5;
}
size_t dqt_id(const Bytes& b) {
    return segment(b, 0xDB) + 4;
}
size_t sof_components(const Bytes& b) {
    // The marker, length, precision, height and width take 9 bytes before the component count. The
    // first component's id follows it, then its sampling at 11 and its quantisation table at 12.
    return segment(b, 0xC0) + 9;
}
size_t sof_sampling(const Bytes& b) {
    return segment(b, 0xC0) + 11;
}
size_t sof_table(const Bytes& b) {
    return segment(b, 0xC0) + 12;
}
size_t sos_components(const Bytes& b) {
    return segment(b, 0xDA) + 4;
}
size_t sos_tables(const Bytes& b) {
    // Skips the component count at 4 and the first component's id at 5.
    return segment(b, 0xDA) + 6;
}

// A Huffman table segment whose 16 counts are all 0xFF, and its values.
Bytes bad_huffman_segment() {
    // The two zeros after the marker hold the place of the length, filled in once the size is
    // known.
    Bytes s = {0xFF, 0xC4, 0, 0, 0x00};
    s.insert(s.end(), 16, 0xFF);
    s.insert(s.end(), 16 * 0xFF, 0x00);
    // 5 + 16 + 4080 bytes make 4101, less the marker 4099, stored as 0x10, 0x03. The length agrees
    // with the counts, so only their sum is at fault.
    const size_t length = s.size() - 2;
    s[2] = uint8_t(length >> 8), s[3] = uint8_t(length);
    return s;
}

TEST(JpegTableWalk, RefusesEveryTableTheDecoderTrustsBeforeItReadsOne) {
    const Bytes counts_ff = patched(dht_counts, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The same table after the first scan, where a progressive file defines its later tables.
    Bytes after_scan = small_jpeg();
    const Bytes bad = bad_huffman_segment();
    // Goes in before the last two bytes, the end marker, because the walk stops there and would
    // not see anything after it.
    after_scan.insert(after_scan.end() - 2, bad.begin(), bad.end());
    const std::string p = "skin image is a JPEG file with ";
    struct Case {
        const char* name;
        Bytes bytes;
        // Each patch breaks the first rule the walk tests for that field. The 257 case, 0xFF + 2,
        // is the smallest sum refused. Two components also contradict the header length, but the
        // count is tested first.
        std::string error;
    } cases[] = {
        {"Huffman counts all 0xFF", counts_ff,
         p + "a broken Huffman table: its counts sum to 4080 codes, more than 256"},
        {"Huffman counts 257",
         patched(dht_counts, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 2}),
         p + "a broken Huffman table: its counts sum to 257 codes, more than 256"},
        {"Huffman table after the scan", after_scan,
         p + "a broken Huffman table: its counts sum to 4080 codes, more than 256"},
        {"Huffman class 2", patched(dht_class, {0x20}),
         p + "a broken Huffman table: class 2, id 0"},
        {"Huffman id 4", patched(dht_class, {0x04}), p + "a broken Huffman table: class 0, id 4"},
        {"quantisation id 4", patched(dqt_id, {0x04}),
         p + "a broken quantisation table: precision 0, id 4"},
        {"quantisation precision 2", patched(dqt_id, {0x20}),
         p + "a broken quantisation table: precision 2, id 0"},
        {"two components", patched(sof_components, {2}),
         p + "a frame of 2 components; 1, 3 or 4 are read"},
        {"sampling 5 x 1", patched(sof_sampling, {0x51}),
         p + "a component sampled 5 x 1; 1 to 4 each way are read"},
        {"sampling 1 x 0", patched(sof_sampling, {0x10}),
         p + "a component sampled 1 x 0; 1 to 4 each way are read"},
        {"frame quantisation id 4", patched(sof_table, {4}),
         p + "a component using quantisation table 4"},
        {"scan of 5 components", patched(sos_components, {5}),
         p + "a scan of 5 components in a frame of 3"},
        {"scan Huffman id 4", patched(sos_tables, {0x40}),
         p + "a scan using a Huffman table past id 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jpeg_table_fault(c.bytes), c.error);
        // The image check refuses it with the same text, before the decoder reads it (the sanitizer
        // build would stop at the decoder's write past its table otherwise).
        auto info = check_image(c.bytes);
        // An assertion, since error() may be read only when the check has failed.
        ASSERT_FALSE(info);
        EXPECT_EQ(info.error(), c.error);
    }
}

TEST(JpegTableWalk, LeavesSoundAndCutFilesToTheDecoder) {
    const Bytes good = small_jpeg();
    EXPECT_EQ(jpeg_table_fault(good), std::nullopt);
    EXPECT_TRUE(check_image(good));
    // A file cut anywhere has no table fault of its own; the decoder reports the missing data.
    for (size_t keep = 3; keep < good.size(); ++keep) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(jpeg_table_fault(cut), std::nullopt) << keep << " bytes";
    }
    // Counts that sum to exactly 256 are a full table.
    Bytes full = good;
    const size_t at = segment(good, 0xC4);
    // Removes the whole first Huffman segment, marker included, so that the full table can take
    // its place.
    full.erase(full.begin() + static_cast<std::ptrdiff_t>(at),
               full.begin() + static_cast<std::ptrdiff_t>(
                                  at + 2 + (size_t(good[at + 2]) << 8 | good[at + 3])));
    // The length 0x0113 is 275: 2 for itself, 1 for class and id, 16 counts and 256 values. The
    // two counts of 0x80 add up to 256.
    Bytes table = {0xFF, 0xC4, 0x01, 0x13, 0x03, 0, 0, 0, 0, 0, 0,
                   0,    0x80, 0x80, 0,    0,    0, 0, 0, 0, 0};
    table.insert(table.end(), 256, 0);
    full.insert(full.begin() + static_cast<std::ptrdiff_t>(at), table.begin(), table.end());
    EXPECT_EQ(jpeg_table_fault(full), std::nullopt);
    EXPECT_EQ(jpeg_table_fault(Bytes{'h', 'i'}), std::nullopt) << "not a JPEG";
}

}  // namespace
}  // namespace skin
