/*
 * Checks the choice of file and the cache's keys and eviction without touching the disk: each case
 * carries its own set of existing files, and the stamps are made up. The cache test runs on one
 * cache from start to end, so its steps depend on what earlier ones left in it and on which entry
 * was used last.
 */
#include "skin_sizes.h"

#include <gtest/gtest.h>

#include <set>

namespace tamberlo_cursor {
namespace {

TEST(SkinImageFile, TheSmallestStoredCopyThatCoversTheDrawnSide) {
    struct Case {
        const char* title;
        std::string path;
        bool encrypted;
        std::uint32_t side;
        std::set<std::string> files;
        std::string expected;
    };
    // The sides 500 and 501 sit on both sides of the stored size, so they catch a comparison that
    // is off by one.
    const std::vector<Case> cases = {
        {"a built-in skin drawn small",
         "C:/app/skins/pen.webp",
         true,
         64,
         {"C:/app/skins/pen@500.png"},
         "C:/app/skins/pen@500.png"},
        {"at the largest side",
         "C:/app/skins/pen_left.webp",
         true,
         500,
         {"C:/app/skins/pen_left@500.png"},
         "C:/app/skins/pen_left@500.png"},
        {"above every stored side: the picture itself",
         "C:/app/skins/pen.webp",
         true,
         501,
         {"C:/app/skins/pen@500.png"},
         "C:/app/skins/pen.webp"},
        {"no stored copy", "C:/app/skins/pen.webp", true, 64, {}, "C:/app/skins/pen.webp"},
        {"a user's own file is read as it is",
         "C:/me/pen.png",
         false,
         64,
         {"C:/me/pen@500.png"},
         "C:/me/pen.png"},
    };
    for (const auto& c : cases) {
        const auto exists = [&](const std::string& f) { return c.files.contains(f); };
        EXPECT_EQ(skin_image_file(c.path, c.encrypted, c.side, exists), c.expected) << c.title;
    }
}

TEST(ScaledSkinCache, KeepsImagesPerFileVersionAndSideUpToItsBudget) {
    ScaledSkinCache cache;
    const ScaledSkinCache::Key pen64{"pen.png", true, 64, {100, 1}};
    cache.put(pen64, std::vector<std::uint8_t>(64 * 64 * 4, 7));
    ASSERT_TRUE(cache.find(pen64));
    EXPECT_EQ(cache.find(pen64)->front(), 7);
    auto other = pen64;
    other.side = 65;
    EXPECT_FALSE(cache.find(other));  // another side is made anew
    // Starting again from pen64 leaves the stamp as the only difference.
    other = pen64;
    other.stamp.written = 2;
    EXPECT_FALSE(cache.find(other));  // the file changed
    other = pen64;
    other.encrypted = false;
    EXPECT_FALSE(cache.find(other));

    // Filling it past its budget drops the least recently used: pen64 was used last, so it stays.
    const std::size_t big = 500 * 500 * 4;
    // Each image takes 1,000,000 bytes and pen64 16,384, against a budget of 6,291,456. Six large
    // ones fit beside pen64, so the seventh and eighth puts push out skin0 and skin1.
    std::vector<ScaledSkinCache::Key> keys;
    for (std::uint32_t i = 0; i < 8; ++i) {
        keys.push_back({"skin" + std::to_string(i) + ".png", true, 500, {1, 1}});
        cache.put(keys.back(), std::vector<std::uint8_t>(big));
        // This lookup also moves pen64 back to the front; without it pen64 would reach the tail
        // and go first.
        ASSERT_TRUE(cache.find(pen64));
    }
    EXPECT_LE(cache.bytes(), ScaledSkinCache::max_bytes);
    EXPECT_FALSE(cache.find(keys.front()));
    EXPECT_TRUE(cache.find(keys.back()));
    // Larger than the whole budget: not kept.
    cache.put({"huge.png", true, 2000, {1, 1}},
              std::vector<std::uint8_t>(ScaledSkinCache::max_bytes + 1));
    // The refused image must not have evicted anything either, which the next line checks.
    EXPECT_FALSE(cache.find({"huge.png", true, 2000, {1, 1}}));
    EXPECT_TRUE(cache.find(keys.back()));
}

}  // namespace
}  // namespace tamberlo_cursor
