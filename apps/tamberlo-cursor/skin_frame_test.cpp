/*
 * Runs compose_frame on images of 1 to 4 pixels, small enough that the expected bytes can be
 * worked out by hand. The pixels helper builds the source and the expected images, and frame draws
 * into a buffer already filled with other bytes, so a pixel left unwritten shows up as a mismatch.
 * The cases cover mirroring, opacity, stretching, shrinking and images that cannot be drawn.
 */
#include "skin_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

namespace tamberlo_cursor {
namespace {

using Px = std::array<std::uint8_t, 4>;  // premultiplied B, G, R, A

// The list is row by row from the top left. Its length is not checked against the side, which lets
// a test build an image with too few pixels.
SkinPixels pixels(std::uint32_t side, std::initializer_list<Px> list) {
    SkinPixels out{side, {}};
    for (const Px& p : list) out.bgra.insert(out.bgra.end(), p.begin(), p.end());
    return out;
}

std::vector<std::uint8_t> frame(const SkinPixels& image, std::uint32_t side, float opacity,
                                std::string_view position) {
    std::vector<std::uint8_t> out(std::size_t{side} * side * 4, 0xEE);  // stale pixels
    compose_frame(image, side, opacity, position, out.data());
    return out;
}

// half_red holds 128 because 255 x 0.5 is 127.5 and lround rounds halves away from zero.
constexpr Px red{0, 0, 255, 255}, blue{255, 0, 0, 255}, green{0, 255, 0, 255}, clear{0, 0, 0, 0},
    half_red{0, 0, 128, 128};

TEST(SkinFrame, CopiesMirrorsAndFadesTheImageAtItsOwnSize) {
    // Four different pixels, so each of the four mirrorings gives a different result.
    const SkinPixels quad = pixels(2, {red, blue, green, clear});
    struct Case {
        const char* name;
        float opacity;
        const char* position;
        SkinPixels expected;
    };
    const Case cases[] = {
        {"top-left: as it is", 1.0f, "top-left", pixels(2, {red, blue, green, clear})},
        {"top-right: mirrored left to right", 1.0f, "top-right", pixels(2, {blue, red, clear, green})},
        {"bottom-left: mirrored top to bottom", 1.0f, "bottom-left", pixels(2, {green, clear, red, blue})},
        {"bottom-right: both", 1.0f, "bottom-right", pixels(2, {clear, green, blue, red})},
        {"half opacity scales every channel, alpha too", 0.5f, "top-left",
         pixels(2, {half_red, {128, 0, 0, 128}, {0, 128, 0, 128}, clear})},
        {"no opacity, and NaN, draw nothing", 0.0f, "top-left", pixels(2, {clear, clear, clear, clear})},
        {"above 1 is 1", 7.0f, "top-left", pixels(2, {red, blue, green, clear})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame(quad, 2, c.opacity, c.position), c.expected.bgra) << c.name;
    }
    // NaN fails the `opacity > 0` comparison and so takes the same path as 0.
    EXPECT_EQ(frame(quad, 2, std::nanf(""), "top-left"), pixels(2, {clear, clear, clear, clear}).bgra);
}

TEST(SkinFrame, StretchesWhileASizeIsStillChangingAndKeepsColourWithinAlpha) {
    // 2 x 2 drawn at 4 x 4: the ends keep the source, the middle is linear between them.
    const SkinPixels edge = pixels(2, {red, clear, red, clear});
    const auto out = frame(edge, 4, 1.0f, "top-left");
    ASSERT_EQ(out.size(), 4u * 4 * 4);
    for (std::uint32_t y = 0; y < 4; ++y) {
        const std::uint8_t* row = out.data() + y * 16;
        EXPECT_EQ(Px({row[0], row[1], row[2], row[3]}), red) << "row " << y;
        EXPECT_EQ(Px({row[12], row[13], row[14], row[15]}), clear) << "row " << y;
        // Column 1 samples at (1 + 0.5) x 2 / 4 - 0.5 = 0.25, a quarter of the way from red to
        // clear: 255 x 0.75 = 191.25, stored as 191.
        EXPECT_EQ(Px({row[4], row[5], row[6], row[7]}), (Px{0, 0, 191, 191})) << "row " << y;
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_LE(row[x * 4 + c], row[x * 4 + 3]);
    }
    // Shrunk 2 x 2 to 1 x 1: the middle of the four.
    EXPECT_EQ(frame(pixels(2, {red, red, clear, clear}), 1, 1.0f, "top-left"),
              (std::vector<std::uint8_t>{0, 0, 128, 128}));
}

TEST(SkinFrame, NoImageOrAnImageOfTheWrongSizeClearsTheFrame) {
    EXPECT_EQ(frame(SkinPixels{}, 2, 1.0f, "top-left"), std::vector<std::uint8_t>(16, 0));
    // Three pixels are 12 bytes where side 2 needs 16; sampling it would read past the vector, so
    // the size check has to come first.
    SkinPixels short_image = pixels(2, {red, red, red});
    EXPECT_EQ(frame(short_image, 2, 1.0f, "top-left"), std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace tamberlo_cursor
