// The lens outlines and the reference rasteriser that the drawing tests compare against.

#include "d2d/lens.h"

#include <gtest/gtest.h>

#include "d2d/reference.h"

namespace d2d {
namespace {

TEST(LensOutline, EachShapeSpansItsBoxAroundTheCentre) {
    struct Case {
        LensShape shape;
        float cx, cy, r;
        LensOutline want;
    };
    // The last row has radius 0, which collapses the box to a single point, and a negative centre,
    // which passes through unchanged.
    const Case cases[] = {
        {LensShape::circle, 300, 300, 200, {true, 100, 100, 500, 500}},
        {LensShape::square, 50, 60, 10, {false, 40, 50, 60, 70}},
        // 16:9 with half height r: radius 90 spans 320 x 180.
        {LensShape::rectangle, 160, 90, 90, {false, 0, 0, 320, 180}},
        {LensShape::circle, -1920 + 100, 40, 0, {true, -1820, 40, -1820, 40}},
    };
    for (const auto& c : cases) {
        const LensOutline got = lens_outline(c.cx, c.cy, c.r, c.shape);
        // Compared with a few units of float tolerance, because the rounded 16:9 constant times 90
        // need not be exactly 160.
        EXPECT_FLOAT_EQ(got.left, c.want.left) << int(c.shape);
        EXPECT_FLOAT_EQ(got.top, c.want.top) << int(c.shape);
        EXPECT_FLOAT_EQ(got.right, c.want.right) << int(c.shape);
        EXPECT_FLOAT_EQ(got.bottom, c.want.bottom) << int(c.shape);
        EXPECT_EQ(got.ellipse, c.want.ellipse) << int(c.shape);
    }
    EXPECT_FLOAT_EQ(lens_outline(0, 0, 90, LensShape::rectangle).right * 2, 320.0f);
}

TEST(LensOutline, CircleContainsItsDiscAndNotTheBoxCorners) {
    const LensOutline o = lens_outline(100, 100, 50, LensShape::circle);
    EXPECT_TRUE(outline_contains(o, 100, 51));
    // Each offset is 35 / 50 = 0.7 and 0.49 + 0.49 = 0.98, just inside. At 140 the sum is 0.64 +
    // 0.64 = 1.28, outside the circle though still within its box.
    EXPECT_TRUE(outline_contains(o, 135, 135));
    EXPECT_FALSE(outline_contains(o, 140, 140));
    EXPECT_FALSE(outline_contains(o, 100, 49));
    EXPECT_TRUE(outline_contains(lens_outline(100, 100, 50, LensShape::square), 149, 149));
    EXPECT_FALSE(outline_contains(lens_outline(100, 100, 0, LensShape::circle), 100, 100));
}

TEST(ReferenceSpotlight, VeilCarriesTheAlphaOutsideAndNothingInsideTheHole) {
    // The hole is centred at (32, 24) with radius 10. Alpha 0.5 is 127.5 of 255 and is stored as
    // 128.
    const auto f = reference::spotlight_mask(64, 48, 32, 24, 10, 0.5f, LensShape::circle);
    EXPECT_EQ(f.image.at(0, 0)[3], 128);
    EXPECT_EQ(f.image.at(63, 47)[3], 128);
    EXPECT_EQ(f.image.at(32, 24)[3], 0);
    // The bytes are added as int and cannot wrap, so a zero sum means each one is zero: the veil
    // is black.
    EXPECT_EQ(
        f.image.at(32, 24)[0] + f.image.at(0, 0)[0] + f.image.at(0, 0)[1] + f.image.at(0, 0)[2], 0);
    // The rim is partly covered and marked as an edge.
    EXPECT_GT(f.image.at(41, 24)[3], 0);
    EXPECT_LT(f.image.at(41, 24)[3], 128);
    EXPECT_TRUE(f.edge[24 * 64 + 41]);
    EXPECT_FALSE(f.edge[0]);
    // Radius 0 leaves a uniform veil; alpha 0 a transparent frame.
    const auto uniform = reference::spotlight_mask(8, 8, 4, 4, 0, 0.5f, LensShape::square);
    // Starting at 3 in steps of 4 visits the alpha bytes only.
    for (size_t i = 3; i < uniform.image.bgra.size(); i += 4) ASSERT_EQ(uniform.image.bgra[i], 128);
    const auto clear = reference::spotlight_mask(8, 8, 4, 4, 2, 0.0f, LensShape::circle);
    for (auto b : clear.image.bgra) ASSERT_EQ(b, 0);
}

// Blue grows with x and green with y, so a pixel's colour tells where it came from. Both sides
// must be at least 2, since the code divides by w - 1 and h - 1.
reference::Image gradient(uint32_t w, uint32_t h) {
    reference::Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = uint8_t(x * 255 / (w - 1)), p[1] = uint8_t(y * 255 / (h - 1)), p[2] = 90,
            p[3] = 255;
        }
    return img;
}

TEST(ReferenceLens, WholeSourceReproducesTheScreenAndAZoomEnlargesInsideOnly) {
    const auto src = gradient(40, 30);
    const reference::SourceRect whole{0, 0, 40, 30};
    // Source and screen are the same size, so the lens shows each pixel at its own place and
    // leaves no visible trace.
    const auto same = reference::magnifier_lens(src, 40, 30, 20, 15, whole, 8, LensShape::circle);
    EXPECT_EQ(same.image.bgra, src.bgra);
    // Twice as large, centred: the lens centre shows the source centre, the corners the screen.
    const auto zoomed =
        reference::magnifier_lens(src, 40, 30, 20, 15, {10, 7.5f, 30, 22.5f}, 6, LensShape::square);
    EXPECT_EQ(zoomed.image.at(0, 0)[0], src.at(0, 0)[0]);
    EXPECT_NEAR(zoomed.image.at(20, 15)[0], src.at(20, 15)[0], 4);
    // The source rectangle is 20 wide on a 40 wide screen, so screen x 24 shows source x 10 + 24 /
    // 2 = 22. One column changes blue by about 6.5, so the unzoomed pixel differs by about 13,
    // which the next check tells apart.
    EXPECT_NEAR(zoomed.image.at(24, 15)[0], src.at(22, 15)[0], 4);
    EXPECT_GT(std::abs(int(zoomed.image.at(24, 15)[0]) - int(src.at(24, 15)[0])), 6);
    const auto frame = reference::zoom_frame(src, 40, 30, whole);
    EXPECT_EQ(frame.image.bgra, src.bgra);
}

TEST(ReferenceCompare, CountsInteriorDifferencesAndToleratesEdges) {
    auto f = reference::spotlight_mask(32, 32, 16, 16, 8, 1.0f, LensShape::circle);
    auto pixels = f.image.bgra;
    auto same = reference::compare(f, pixels.data(), 0, 0);
    EXPECT_EQ(same.interior_over + same.edge_over, 0u);
    // Alpha drops from 255 to 245 at (2, 1), far from the hole, so the difference of 10 exceeds
    // the interior tolerance of 3.
    pixels[(1 * 32 + 2) * 4 + 3] -= 10;      // interior
    // The hole's right end is at x = 16 + 8 = 24, so pixel 23 on row 16 is an edge. Flipping this
    // bit changes alpha by exactly 64 in either direction: within the edge tolerance of 255, but
    // over the 8 used in the last check.
    pixels[(16 * 32 + 23) * 4 + 3] ^= 0x40;  // on the rim
    auto d = reference::compare(f, pixels.data(), 3, 255);
    EXPECT_EQ(d.interior_over, 1u);
    EXPECT_EQ(d.first_x, 2);
    EXPECT_EQ(d.first_y, 1);
    EXPECT_EQ(d.max_interior_delta, 10);
    EXPECT_EQ(d.edge_over, 0u);
    EXPECT_EQ(reference::compare(f, pixels.data(), 3, 8).edge_over, 1u);
}

}  // namespace
}  // namespace d2d
