/*
 * Checks the platform-neutral half of layered drawing: measuring which pixels are visible, sizing
 * a DIB, deciding when a frame is sampled, mirroring for a position text and printing a sample.
 * Pixel buffers are built in memory and time points are made up, so no window, Direct2D target or
 * real clock is involved. The schedule tests carry state from call to call: a taken sample sets
 * the time and size that later calls are compared with, so their lines cannot be reordered.
 */
#include "d2d/layered/frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace d2d::layered {
namespace {

using namespace std::chrono_literals;

// Builds a zeroed frame of 4-byte pixels and sets only the alpha byte of the listed ones. Alpha is
// 1, the smallest visible value, so a measurement with a higher threshold would fail the tests. In
// a 16-wide frame (5, 7) becomes byte (7 * 16 + 5) * 4 + 3 = 471. Coordinates are not checked and
// must lie inside the frame.
std::vector<uint8_t> frame(int w, int h, std::initializer_list<std::pair<int, int>> visible) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
    for (auto [x, y] : visible) pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] = 1;
    return pixels;
}

TEST(AlphaCoverage, CountsVisiblePixelsAndTheirBounds) {
    struct Case {
        const char* name;
        int w, h;
        std::initializer_list<std::pair<int, int>> visible;
        AlphaCoverage expected;
    };
    using Q = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>;
    // Bounds are left, top, right, bottom, with right and bottom one past the last visible pixel.
    // In "scattered" x runs from 4 to 12 and y from 3 to 15, which gives (4, 3, 13, 16). An empty
    // frame still yields a coverage, with no bounds and a count of 0.
    const Case cases[] = {
        {"all transparent", 16, 16, {}, {std::nullopt, 0}},
        {"one pixel", 16, 16, {{5, 7}}, {Q{5, 7, 6, 8}, 1}},
        {"corners", 10, 4, {{0, 0}, {9, 3}}, {Q{0, 0, 10, 4}, 2}},
        {"scattered", 20, 20, {{12, 3}, {4, 15}, {8, 9}}, {Q{4, 3, 13, 16}, 3}},
        {"one by one", 1, 1, {{0, 0}}, {Q{0, 0, 1, 1}, 1}},
    };
    for (const Case& c : cases) {
        const auto pixels = frame(c.w, c.h, c.visible);
        EXPECT_EQ(measure_alpha_coverage(pixels.data(), pixels.size(), c.w, c.h), c.expected)
            << c.name;
    }
}

TEST(AlphaCoverage, OnlyAlphaCountsNotColour) {
    auto pixels = frame(4, 4, {});
    pixels[0] = pixels[1] = pixels[2] = 255;  // colour without alpha is invisible
    // The alpha byte of pixel (1, 2), hence the bounds (1, 2, 2, 3) below.
    pixels[(2 * 4 + 1) * 4 + 3] = 200;
    EXPECT_EQ(measure_alpha_coverage(pixels.data(), pixels.size(), 4, 4),
              (AlphaCoverage{std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>{1, 2, 2, 3}, 1}));
}

TEST(AlphaCoverage, AbsentWithoutReadablePixels) {
    const auto pixels = frame(8, 8, {{1, 1}});
    struct Case {
        const char* name;
        const uint8_t* data;
        uint64_t bytes;
        int32_t w, h;
    };
    // Here the whole result is absent, unlike the zero count of a transparent frame. An 8 x 8
    // frame needs 256 bytes, so 255 is refused, and the null row passes the full 256 so that only
    // the pointer can be the cause.
    const Case cases[] = {
        {"no bits", nullptr, 256, 8, 8},
        {"negative width", pixels.data(), pixels.size(), -8, 8},
        {"negative height", pixels.data(), pixels.size(), 8, -8},
        {"zero width", pixels.data(), pixels.size(), 0, 8},
        {"zero height", pixels.data(), pixels.size(), 8, 0},
        {"buffer shorter than the frame", pixels.data(), pixels.size() - 1, 8, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(measure_alpha_coverage(c.data, c.bytes, c.w, c.h), std::nullopt) << c.name;
}

TEST(DibByteSize, SixtyFourBitsAndNoOverflow) {
    EXPECT_EQ(dib_byte_size(1024, 1024), 4u << 20);
    EXPECT_EQ(dib_byte_size(1, 1), 4u);
    EXPECT_EQ(dib_byte_size(0, 5), 0u);
    EXPECT_EQ(dib_byte_size(5, -1), 0u);
    // 65536 x 65536 x 4 does not fit in 32 bits.
    EXPECT_EQ(dib_byte_size(65536, 65536), 1ull << 34);
    // The largest 32-bit sides still fit: (2^31 - 1)^2 * 4 lies just below 2^64.
    const uint64_t m = 0x7FFFFFFF;
    EXPECT_EQ(dib_byte_size(0x7FFFFFFF, 0x7FFFFFFF), m * m * 4);
    // 2^40 * 2^40 * 4 is 2^82, beyond 64 bits, and is reported as 0 like an empty size.
    EXPECT_EQ(dib_byte_size(int64_t{1} << 40, int64_t{1} << 40), 0u);
}

TEST(SampleSchedule, FirstForcedAndPeriodicSamples) {
    const auto t0 = SampleSchedule::Clock::time_point{} + 1000s;
    SampleSchedule s;
    EXPECT_TRUE(s.take(false, t0, 64, 64)) << "the first draw is always sampled";
    EXPECT_FALSE(s.take(false, t0 + 1s, 64, 64));
    EXPECT_FALSE(s.take(false, t0 + 29999ms, 64, 64)) << "29.999 s is 29 whole seconds";
    EXPECT_TRUE(s.take(true, t0 + 2s, 64, 64)) << "forced";
    // A forced sample restarts the period: t0 + 31s is only 29 s after it, and t0 + 32s is the
    // full 30 s.
    EXPECT_EQ(s.last_time(), t0 + 2s);
    EXPECT_FALSE(s.take(false, t0 + 31s, 64, 64));
    EXPECT_TRUE(s.take(false, t0 + 32s, 64, 64));
}

TEST(SampleSchedule, SizeChangeWaitsOneWholeSecondThenThirty) {
    const auto t0 = SampleSchedule::Clock::time_point{} + 50s;
    SampleSchedule s;
    ASSERT_TRUE(s.take(false, t0, 64, 64));
    EXPECT_FALSE(s.take(false, t0 + 999ms, 96, 96));
    // Both refusals are measured from the sample at t0, so it does not matter that this time is
    // earlier than the one before.
    EXPECT_FALSE(s.take(false, t0 + 500ms, 64, 96)) << "one side changed is a size change too";
    EXPECT_TRUE(s.take(false, t0 + 1s, 96, 96));
    EXPECT_FALSE(s.take(false, t0 + 5s, 96, 96)) << "back to 30 s at the new size";
    // Five seconds after the sample at t0 + 1s the size change is enough, though 30 s have not
    // passed.
    EXPECT_TRUE(s.take(false, t0 + 6s, 64, 64)) << "a change back is a change again";
    // The size differs again, but no whole second has passed since the sample just taken.
    EXPECT_FALSE(s.take(false, t0 + 6s, 96, 96));
}

TEST(Mirror, ExactPositionTextsOnly) {
    struct Case {
        const char* text;
        Mirror mirror;
    };
    // Matching is by exact text: other case, a trailing space or an unknown word falls back to no
    // mirroring.
    const Case cases[] = {
        {"top-left", Mirror::none},        {"", Mirror::none},
        {"Top-Right", Mirror::none},       {"top-right ", Mirror::none},
        {"centre", Mirror::none},          {"top-right", Mirror::horizontal},
        {"bottom-left", Mirror::vertical}, {"bottom-right", Mirror::both},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirror_for_position(c.text), c.mirror) << '"' << c.text << '"';
}

TEST(Mirror, TransformMapsCornersOfTheTarget) {
    // Points are row vectors, as in Direct2D, so m21 scales y into x and dx is added last. For
    // "top-right" x becomes 128 - x, which sends (0, 0) to (128, 0). These small whole numbers are
    // exact in float, so plain equality works.
    auto apply = [](const Affine& t, float x, float y) {
        return std::pair{t.m11 * x + t.m21 * y + t.dx, t.m12 * x + t.m22 * y + t.dy};
    };
    struct Case {
        const char* text;
        std::pair<float, float> origin_to, far_to;  // images of (0, 0) and (W, H)
    };
    const float W = 128, H = 64;
    const Case cases[] = {
        {"top-left", {0, 0}, {W, H}},
        {"top-right", {W, 0}, {0, H}},
        {"bottom-left", {0, H}, {W, 0}},
        {"bottom-right", {W, H}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Affine t = transform_for_position(c.text, W, H);
        EXPECT_EQ(apply(t, 0, 0), c.origin_to) << c.text;
        EXPECT_EQ(apply(t, W, H), c.far_to) << c.text;
    }
}

TEST(DebugForm, SampleAndCoverage) {
    LayeredFrameSample sample{
        {256, 256},
        {128, 128},
        {128, 128},
        true,
        AlphaCoverage{std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>{5, 7, 6, 8}, 1},
        std::tuple<int32_t, int32_t, int32_t, int32_t>{-10, 20, 118, 148}};
    EXPECT_EQ(debug_string(sample),
              "LayeredFrameSample { source_bitmap_px: (256, 256), draw_target_px: (128, 128), "
              "submitted_size_px: (128, 128), surface_reused: true, alpha_before_submit: "
              "Some(AlphaCoverage { bounds_ltrb: Some((5, 7, 6, 8)), nonzero_pixels: 1 }), "
              "window_rect_after_submit_px: Some((-10, 20, 118, 148)) }");
    // An empty coverage prints as Some with no bounds, meaning measured but nothing visible, while
    // the reset rectangle prints as None.
    sample.alpha_before_submit = AlphaCoverage{};
    sample.window_rect_after_submit_px.reset();
    EXPECT_EQ(debug_string(sample),
              "LayeredFrameSample { source_bitmap_px: (256, 256), draw_target_px: (128, 128), "
              "submitted_size_px: (128, 128), surface_reused: true, alpha_before_submit: "
              "Some(AlphaCoverage { bounds_ltrb: None, nonzero_pixels: 0 }), "
              "window_rect_after_submit_px: None }");
}

}  // namespace
}  // namespace d2d::layered
