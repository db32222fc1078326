/*
 * Checks the scaler by comparing whole output buffers with values worked out by hand, then by
 * sampling a few pixels of one large reduction. Sources are written as straight RGBA and
 * expectations as premultiplied BGRA, so each comparison also covers the channel swap and the
 * multiplication by alpha. The small cases cover equal, shrinking, growing and uneven sizes.
 */
#include "skin/image_scale.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace skin {
namespace {

using Px = std::array<std::uint8_t, 4>;

// An image from straight RGBA pixels, row by row.
DecodedImage image(std::uint32_t w, std::uint32_t h, std::initializer_list<Px> pixels) {
    // The pixel count is not compared with w * h, so a case must list exactly that many.
    DecodedImage out{w, h, {}};
    for (const Px& p : pixels) out.rgba.insert(out.rgba.end(), p.begin(), p.end());
    return out;
}

// Only joins the bytes: the caller writes them already in B, G, R, A order and premultiplied.
std::vector<std::uint8_t> bgra(std::initializer_list<Px> pixels) {
    std::vector<std::uint8_t> out;
    for (const Px& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// clear_red keeps full red under zero alpha, so any colour leaking from a transparent pixel would
// show. half_green premultiplies to 200 * 128 / 255 = 100.4, stored as 100.
constexpr Px red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear_red{255, 0, 0, 0},
    white{255, 255, 255, 255}, black{0, 0, 0, 255}, half_green{0, 200, 0, 128};

TEST(SkinImageScale, ResamplesToTheDrawnSizeAsPremultipliedBgra) {
    struct Case {
        const char* name;
        DecodedImage source;
        std::uint32_t w, h;
        std::vector<std::uint8_t> expected;
    };
    // Growing 2 pixels to 4 puts the centres at -0.25, 0.25, 0.75 and 1.25, the outer two clamped
    // to 0 and 1, which gives 0, 63.75, 191.25 and 255 before rounding. White beside a clear pixel
    // averages to 127.5, rounded to 128.
    const Case cases[] = {
        {"same size: only the byte order and premultiplication change",
         image(2, 1, {red, half_green}), 2, 1, bgra({{0, 0, 255, 255}, {0, 100, 0, 128}})},
        {"halved: each output pixel is the mean of the four under it",
         image(4, 2, {red, red, blue, blue, red, red, blue, blue}), 2, 1,
         bgra({{0, 0, 255, 255}, {255, 0, 0, 255}})},
        {"a transparent pixel lends no colour to its opaque neighbour",
         image(2, 1, {white, clear_red}), 1, 1, bgra({{128, 128, 128, 128}})},
        {"grown: linear between the source pixels, the ends kept",
         image(2, 1, {black, white}), 4, 1,
         bgra({{0, 0, 0, 255}, {64, 64, 64, 255}, {191, 191, 191, 255}, {255, 255, 255, 255}})},
        {"an uneven ratio keeps a flat colour flat",
         image(3, 3, {half_green, half_green, half_green, half_green, half_green, half_green,
                      half_green, half_green, half_green}),
         2, 2, bgra({{0, 100, 0, 128}, {0, 100, 0, 128}, {0, 100, 0, 128}, {0, 100, 0, 128}})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_to_premultiplied_bgra(c.source, c.w, c.h), c.expected) << c.name;
    }
}

TEST(SkinImageScale, ALargeSourceShrinksToASmallBitmapWithItsShape) {
    // A 2000 px image whose left half is opaque and right half clear, as skins are drawn: the
    // 128 px result keeps the edge in the middle and holds nothing of the source's size.
    DecodedImage source{2000, 2000, std::vector<std::uint8_t>(2000u * 2000 * 4, 0)};
    for (std::uint32_t y = 0; y < 2000; ++y)
        for (std::uint32_t x = 0; x < 1000; ++x) {
            std::uint8_t* p = source.rgba.data() + (std::size_t{y} * 2000 + x) * 4;
            p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 255;
        }
    const auto out = scale_to_premultiplied_bgra(source, 128, 128);
    ASSERT_EQ(out.size(), 128u * 128 * 4);
    // Each output pixel spans 2000 / 128 = 15.625 source pixels, so column 64 starts at exactly
    // 1000, where the clear half begins. Column 63 is thus fully opaque and column 64 fully clear,
    // with no blended column between.
    for (std::uint32_t y : {0u, 64u, 127u}) {
        const std::uint8_t* row = out.data() + std::size_t{y} * 128 * 4;
        EXPECT_EQ(Px({row[63 * 4], row[63 * 4 + 1], row[63 * 4 + 2], row[63 * 4 + 3]}),
                  Px({30, 20, 10, 255})) << "row " << y;
        EXPECT_EQ(row[64 * 4 + 3], 0) << "row " << y;
    }
}

}  // namespace
}  // namespace skin
