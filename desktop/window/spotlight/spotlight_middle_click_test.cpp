// The double-press test of the middle-click hook, as a function of time and the system's metrics.

#include "desktop/window/spotlight/spotlight_middle_click.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamberlo_desktop_lib::spotlight_middle_click {
namespace {

using std::chrono::milliseconds;

struct Press {
    int at_ms;
    int x, y;
};

// Feeds the presses in order to one fresh PressPairs and counts those that complete a pair.
int toggles(const std::vector<Press>& presses, Metrics metrics = {500, 4, 4}) {
    PressPairs pairs;
    // Times are offsets from a fixed point, so no case has to sleep or read the clock.
    const auto t0 = Clock::time_point{} + std::chrono::hours(2);
    int count = 0;
    for (const auto& p : presses)
        count += pairs.press(t0 + milliseconds(p.at_ms), p.x, p.y, metrics);
    return count;
}

TEST(MiddleClickPairs, CountDoublePressesByTimeAndDistance) {
    struct Case {
        const char* name;
        std::vector<Press> presses;
        Metrics metrics;
        int want;
    };
    // A side of 4 allows 4 / 2 = 2 px, tested on each axis separately. In the three-press case the
    // second press is too late for the first but replaces it, so the third, 300 ms later, makes
    // the pair. Four quick presses make two pairs because a completed pair leaves nothing for the
    // third press to match.
    const std::vector<Case> cases = {
        {"200 ms and 1 px apart", {{0, 100, 100}, {200, 101, 100}}, {500, 4, 4}, 1},
        {"600 ms apart", {{0, 100, 100}, {600, 100, 100}}, {500, 4, 4}, 0},
        {"600 ms, then a third press within 500 ms of the second",
         {{0, 5, 5}, {600, 5, 5}, {900, 5, 5}},
         {500, 4, 4},
         1},
        {"3 px apart in a 4 x 4 rectangle", {{0, 100, 100}, {100, 103, 100}}, {500, 4, 4}, 0},
        {"2 px apart in a 4 x 4 rectangle", {{0, 100, 100}, {100, 100, 102}}, {500, 4, 4}, 1},
        {"1 x 1 rectangle allows 1 px", {{0, 0, 0}, {100, 1, -1}}, {500, 1, 1}, 1},
        {"1 x 1 rectangle refuses 2 px", {{0, 0, 0}, {100, 2, 0}}, {500, 1, 1}, 0},
        {"four quick presses toggle twice",
         {{0, 9, 9}, {100, 9, 9}, {200, 9, 9}, {300, 9, 9}},
         {500, 4, 4},
         2},
        {"exactly the double-click time counts", {{0, 0, 0}, {500, 0, 0}}, {500, 4, 4}, 1},
        {"negative coordinates", {{0, -1900, -5}, {50, -1901, -4}}, {500, 4, 4}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(toggles(c.presses, c.metrics), c.want) << c.name;
}

// Integer division rounds down, so 3 gives 1 and 9 gives 4. Sides of 0 and 1 count as 2 first;
// halved as they are, they would give 0 and demand the very same pixel.
TEST(MiddleClickPairs, AllowedDistanceIsHalfTheSideAtLeastOne) {
    EXPECT_EQ(allowed_distance(0), 1);
    EXPECT_EQ(allowed_distance(1), 1);
    EXPECT_EQ(allowed_distance(2), 1);
    EXPECT_EQ(allowed_distance(3), 1);
    EXPECT_EQ(allowed_distance(4), 2);
    EXPECT_EQ(allowed_distance(9), 4);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::spotlight_middle_click
