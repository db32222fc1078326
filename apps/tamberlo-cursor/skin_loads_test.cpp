#include "skin_loads.h"

#include <gtest/gtest.h>

namespace tamberlo_cursor {
namespace {

using namespace std::chrono_literals;

// Runs the tick's part: asks, and loads what was asked for at the side asked with.
SkinImage step(SkinLoads& loads, bool changed, std::uint32_t side, Instant now) {
    const SkinImage image = loads.next(changed, side, now);
    loads.loaded(image, side);
    return image;
}

TEST(SkinLoads, ASwitchLoadsTheNormalImageFirstThenOnePressedImageATurn) {
    SkinLoads loads;
    const Instant t0{};
    EXPECT_EQ(step(loads, true, 128, t0), SkinImage::normal);
    EXPECT_EQ(loads.side(), 128u);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::left);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::right);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::none);

    // A switch in the middle starts over with the new skin's normal image.
    EXPECT_EQ(step(loads, true, 128, t0), SkinImage::normal);
    EXPECT_EQ(step(loads, true, 128, t0), SkinImage::normal);
    EXPECT_EQ(step(loads, false, 128, t0), SkinImage::left);
}

TEST(SkinLoads, NothingLoadsWhileNothingIsDrawnAndTheSwitchWaitsForASize) {
    SkinLoads loads;
    const Instant t0{};
    EXPECT_EQ(step(loads, true, 0, t0), SkinImage::none);
    EXPECT_EQ(step(loads, false, 0, t0), SkinImage::none);
    EXPECT_EQ(step(loads, false, 64, t0), SkinImage::normal) << "the switch was not forgotten";
}

TEST(SkinLoads, ANewSizeLoadsOnceItHasHeld) {
    SkinLoads loads;
    const Instant t0{};
    step(loads, true, 128, t0);
    step(loads, false, 128, t0);
    step(loads, false, 128, t0);

    // Dragged through 140 and 160: stretched meanwhile, loaded at the size it stopped at.
    EXPECT_EQ(step(loads, false, 140, t0 + 10ms), SkinImage::none);
    EXPECT_EQ(step(loads, false, 160, t0 + 100ms), SkinImage::none);
    EXPECT_EQ(step(loads, false, 160, t0 + 100ms + SkinLoads::size_settle - 1ms), SkinImage::none);
    EXPECT_EQ(step(loads, false, 160, t0 + 100ms + SkinLoads::size_settle), SkinImage::normal);
    EXPECT_EQ(loads.side(), 160u);
    EXPECT_EQ(step(loads, false, 160, t0 + 1s), SkinImage::left);

    // Back to the loaded size before it settles: nothing to load.
    EXPECT_EQ(step(loads, false, 160, t0 + 1s), SkinImage::right);
    EXPECT_EQ(step(loads, false, 170, t0 + 2s), SkinImage::none);
    EXPECT_EQ(step(loads, false, 160, t0 + 3s), SkinImage::none);
}

}  // namespace
}  // namespace tamberlo_cursor
