/*
 * Table-driven checks of the toolbar's pixel arithmetic and of the script text sent to its page.
 * Rounding and scaling are tested first, because the sizes, shape classification, resizing and
 * screen placement checked afterwards are whole pixels derived from them. The resize cases share
 * one idea: a point or edge near the ball stays put while the window around it changes. The script
 * tests compare exact text, and for switchTool they also parse the arguments back, so both the
 * escaping and the meaning are held.
 */
#include "desktop/window/toolbar/toolbar_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.h"

namespace {

using namespace tamberlo_desktop_lib::window::toolbar;

// Saturation matters because converting an out-of-range double to a 32-bit integer is undefined in
// C++: 1e12 must become 2147483647, and NaN must become 0. The lowest value is written as
// -2147483647 - 1 because 2147483648 does not fit an int before the minus applies.
TEST(ToolbarRounding, HalvesGoAwayFromZeroAndValuesSaturate) {
    struct Case {
        double v;
        std::int32_t want;
    } cases[] = {
        {0.5, 1}, {-0.5, -1}, {4.5, 5}, {2.4999, 2}, {-2.5, -3}, {std::nan(""), 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(round_px(c.v), c.want) << c.v;
    // Halving drops the fraction towards zero, unlike round_px: -7 / 2 is -3.5 and gives -3, where
    // rounding would give -4.
    EXPECT_EQ(half(-7), -3);
}

// The orbit depends on the monitor scale alone, 360 × 1.5 = 540, while the ball follows both
// scales. At scale 0.25 a tolerance of 6 × 0.25 would be 1.5, which the floor lifts to 3.
TEST(ToolbarSizes, BallOrbitAndBarFollowTheScales) {
    struct Case {
        double s, b;
        std::int32_t ball, orbit, tolerance;
    } cases[] = {
        {1.0, 0.8, 70, 360, 6},
        {1.5, 0.8, 106, 540, 9},
        {1.0, 1.0, 86, 360, 6},
        {0.25, 0.8, 18, 90, 3},  // the tolerance never drops below 3
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ball_side(c.s, c.b), c.ball) << c.s << " " << c.b;
        EXPECT_EQ(orbit_side(c.s), c.orbit) << c.s;
        EXPECT_EQ(orbit_tolerance(c.s), c.tolerance) << c.s;
    }
}

// Offsets are measured from the bar's top-left corner to the ball's centre. The ball sits near the
// right end of a horizontal bar, 726 - 688 = 38 pixels in, and near the bottom of a vertical one,
// 448 - 410 = 38.
TEST(ToolbarSizes, BarsAndTheirBallFollowTheOffsetTable) {
    Metrics plain;
    // The first number is the horizontal double-line width before the ball scale: 504 × 0.8 =
    // 403.2, so 403. The two flags add height, for example 160 to 192 on that bar, and leave its
    // ball offset unchanged.
    Metrics panels{504, true, true};
    struct Case {
        const char* direction;
        const char* layout;
        Metrics m;
        Size size;
        Point ball;
    } cases[] = {
        {kHorizontal, kSingleLine, plain, {726, 160}, {688, 77}},
        {kHorizontal, kSingleLine, panels, {726, 166}, {688, 77}},
        {kHorizontal, kDoubleLine, plain, {403, 160}, {365, 93}},
        {kHorizontal, kDoubleLine, panels, {403, 192}, {365, 93}},
        {kVertical, kDoubleLine, plain, {112, 448}, {50, 410}},
        {kVertical, kDoubleLine, panels, {112, 474}, {50, 435}},
        {kVertical, kSingleLine, plain, {112, 669}, {38, 630}},
        // Neither direction: the vertical sizes, and the double-line ball column.
        {"diagonal", kSingleLine, plain, {112, 669}, {50, 630}},
    };
    // Size and offset are checked from the same inputs because the resize functions need them to
    // agree; a mismatch would make the ball jump when the bar opens.
    for (const auto& c : cases) {
        EXPECT_EQ(bar_size(c.direction, c.layout, c.m, 0.8), c.size) << c.direction << " " << c.layout;
        EXPECT_EQ(scaled_ball_offset(c.direction, c.layout, c.m, 0.8), c.ball) << c.direction << " " << c.layout;
    }
}

// Distance is the width difference plus the height difference. For 242 × 110 the ball gives 172 +
// 40 = 212 and the 404 × 160 bar gives 162 + 50 = 212, so the tie reads as collapsed. One pixel
// wider gives 213 against 211, and the bar wins.
TEST(ToolbarShape, NearestCandidateWinsAndTiesGoToTheBall) {
    Metrics m;
    Metrics wide{505, false, false};  // horizontal double-line bar 404 × 160
    struct Case {
        Size size;
        Metrics metrics;
        const char* direction;
        bool expanded;
    } cases[] = {
        {{70, 70}, m, kHorizontal, false},   {{360, 360}, m, kHorizontal, false}, {{726, 160}, m, kHorizontal, true},
        {{403, 160}, m, kHorizontal, true},  {{112, 448}, m, kVertical, true},    {{112, 669}, m, kVertical, true},
        {{242, 110}, wide, kHorizontal, false},  // 212 from the ball and from the bar
        {{243, 110}, wide, kHorizontal, true},
    };
    for (const auto& c : cases) {
        // The shape is inferred from the window size, the scales and the metrics, so metrics that
        // differ from those used to size the window can change the answer.
        const Shape shape = classify_window_shape(c.size.width, c.size.height, 1.0, 0.8, c.metrics);
        EXPECT_STREQ(shape.direction, c.direction) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(shape.expanded, c.expanded) << c.size.width << "x" << c.size.height;
    }
}

// The fixed point is the ball's centre, not the window's corner. Opening subtracts the bar's ball
// offset from it: 1035 - 688 = 347 and 535 - 77 = 458.
TEST(ToolbarResize, ExpandCollapseAndBallSizeKeepTheBallCentre) {
    Metrics m;
    const Rect bar = expanded_rect_around({1035, 535}, kHorizontal, kSingleLine, m, 0.8);
    EXPECT_EQ(bar, (Rect{347, 458, 726, 160}));
    // Half of 70 is 35, so the corner is (1035 - 35, 535 - 35). This is the collapsed window that
    // the bar above opens from.
    EXPECT_EQ(ball_rect_around({1035, 535}, 70), (Rect{1000, 500, 70, 70}));
    // 80 → 100 collapsed: 70 → 86 around the same centre.
    EXPECT_EQ(ball_size_rect(false, {1000, 500}, {70, 70}, 1.0, 0.8, 1.0, kHorizontal, kSingleLine, m),
              (Rect{992, 492, 86, 86}));
    // Expanded: the whole bar grows around its ball at (1035, 535).
    EXPECT_EQ(ball_size_rect(true, {347, 458}, {726, 160}, 1.0, 0.8, 1.0, kHorizontal, kSingleLine, m),
              (Rect{175, 439, 908, 200}));
    // Single to double line keeps the ball: (347 + 688, 458 + 77) = (632 + 403, 442 + 93).
    EXPECT_EQ(expanded_resize_rect({347, 458}, kHorizontal, kSingleLine, kHorizontal, kDoubleLine, m, 0.8),
              (Rect{670, 442, 403, 160}));
}

// The far edge is held, since the ball is there. Horizontally the right edge stays at 600 + 403 =
// 523 + 480 = 1003; vertically the bottom stays at 400 + 448 = 374 + 474 = 848.
TEST(ToolbarResize, FitToToolsKeepsTheBallEnd) {
    Metrics m{600, false, false};
    auto horizontal = fit_to_tools_rect({600, 400}, {403, 160}, kHorizontal, kDoubleLine, m, 0.8);
    EXPECT_TRUE(horizontal.changed);
    EXPECT_EQ(horizontal.rect, (Rect{523, 400, 480, 160}));
    // The first flag alone accounts for the taller vertical double-line bar, 448 to 474.
    Metrics frame{504, true, false};
    auto vertical = fit_to_tools_rect({600, 400}, {112, 448}, kVertical, kDoubleLine, frame, 0.8);
    EXPECT_EQ(vertical.rect, (Rect{600, 374, 112, 474}));
    // A window that already has the wanted size reports no change, so repeating the fit does not
    // move it again.
    EXPECT_FALSE(fit_to_tools_rect({600, 400}, {112, 474}, kVertical, kDoubleLine, frame, 0.8).changed);
}

// The 70-pixel window holds a 64-pixel ball, leaving a 3-pixel rim on each side that may cross the
// edge: x stops at -3, or at 1920 + 3 - 70 = 1853. In the 360-pixel orbit the ball is centred, so
// the same rule allows (360 - 64) / 2 = 148 pixels out.
TEST(ToolbarPlace, KeepOnScreenLetsOnlyTheRimOut) {
    const Rect monitor{0, 0, 1920, 1080};
    Metrics m;
    struct Case {
        Point from;
        Size size;
        Point want;
    } cases[] = {
        {{-50, -50}, {70, 70}, {-3, -3}},
        {{5000, 5000}, {70, 70}, {1853, 1013}},
        {{500, 500}, {70, 70}, {500, 500}},
        {{-400, 100}, {360, 360}, {-148, 100}},   // the orbit square may leave, the ball may not
        {{-10, 2000}, {726, 160}, {0, 920}},       // a bar stays whole
        {{300, 300}, {2000, 160}, {0, 300}},       // wider than the monitor: its left edge
    };
    // The function is given no mode; whether the window is ball, orbit or bar has to follow from
    // its size, the scales and the metrics.
    for (const auto& c : cases)
        EXPECT_EQ(keep_on_screen(monitor, c.from, c.size, 1.0, 0.8, m), c.want) << c.from.x << "," << c.from.y;
}

// The forty pixels are logical and run from the visible ball, not the window. At scale 1 the
// offset is 70 - 3 + 40 = 107, so x is 1920 - 107 = 1813. At 1.5 it is 106 - 5 + 60 = 161.
TEST(ToolbarPlace, DefaultPlaceEndsTheBallFortyPixelsFromTheCorner) {
    Metrics m;
    EXPECT_EQ(default_place({0, 0, 1920, 1080}, {70, 70}, 1.0, 0.8, m), (Point{1813, 973}));
    EXPECT_EQ(default_place({0, 0, 1920, 1080}, {106, 106}, 1.5, 0.8, m), (Point{1920 - 161, 1080 - 161}));
    // A second monitor starts at x = 1920, so its origin has to be added: 1920 + 1280 - 107.
    EXPECT_EQ(default_place({1920, 0, 1280, 1024}, {70, 70}, 1.0, 0.8, m), (Point{1920 + 1173, 917}));
    // A bar has no rim to discount, so its whole rectangle ends forty pixels in: 1920 - 726 - 40 =
    // 1154 and 1080 - 160 - 40 = 880.
    EXPECT_EQ(default_place({0, 0, 1920, 1080}, {726, 160}, 1.0, 0.8, m), (Point{1154, 880}));
}

// The guide is 200 × 60 with a gap of 12 from the ball's centre. A vertical anchor prefers the
// right and a horizontal one prefers above; the other side is taken when the first does not fit,
// as 1900 + 12 + 200 = 2112 exceeds 1920. The other axis is centred on the anchor, then clamped.
TEST(ToolbarPlace, HoverGuideGoesWhereThereIsRoom) {
    const Bounds bounds{0, 0, 1920, 1080};
    struct Case {
        Anchor anchor;
        Point want;
    } cases[] = {
        {{1900, 500, kVertical}, {1900 - 12 - 200, 500 - 30}},  // no room right of the ball
        {{500, 500, kVertical}, {512, 470}},
        {{500, 500, kHorizontal}, {400, 500 - 12 - 60}},
        {{500, 40, kHorizontal}, {400, 52}},                 // no room above
        {{10, 40, kHorizontal}, {0, 52}},                    // clamped to the left edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(place_hover_guide(c.anchor, bounds, 200, 60, 12), c.want) << c.anchor.x << "," << c.anchor.y;
}

// Booleans and numbers must arrive as bare JavaScript values, because a quoted 'false' would be
// truthy in the page. Local storage holds strings, so there the same value is quoted.
TEST(ToolbarScripts, ValuesReachThePageAsThePageReadsThem) {
    EXPECT_EQ(expanded_changed_script(true),
              "window.dispatchEvent(new CustomEvent('toolbar-expanded-changed', { detail: true }))");
    EXPECT_EQ(ball_size_changed_script(100),
              "window.dispatchEvent(new CustomEvent('toolbar-ball-size-changed', { detail: 100 }))");
    // The stored value is written before the event goes out, so a listener that reads storage sees
    // the new state.
    EXPECT_EQ(visible_changed_script(false),
              "localStorage.setItem('toolbar.visible', 'false');window.dispatchEvent(new "
              "CustomEvent('toolbar-visible-changed', { detail: false }));");
    // An unknown direction becomes "vertical" instead of being quoted, so the page receives one of
    // two known words.
    struct Case {
        const char* in;
        const char* detail;
    } cases[] = {
        {"horizontal", "\"horizontal\""},
        {"vertical", "\"vertical\""},
        {"x' }));alert(1);//", "\"vertical\""},  // never spliced into the script
    };
    for (const auto& c : cases)
        EXPECT_EQ(direction_changed_script(c.in),
                  std::string("window.dispatchEvent(new CustomEvent('toolbar-direction-changed', { detail: ") +
                      c.detail + " }))");
}

}  // namespace

namespace {

// The argument list of a switchTool script, read back with the JSON reader.
json::Result<std::vector<std::string>> switch_tool_arguments(const std::string& script) {
    // The prefix ends in an opening bracket and the suffix is a closing one, so a script passing
    // both tests is at least one character longer than the prefix and the length subtraction below
    // cannot wrap.
    const std::string head = "window.switchTool(";
    if (!script.starts_with(head) || !script.ends_with(")")) return std::unexpected("not a switchTool call: " + script);
    const auto inner = script.substr(head.size(), script.size() - head.size() - 1);
    // Square brackets turn the argument list into a JSON array, so a name that broke out of its
    // quotes would fail to parse or change the number of elements.
    return json::parse_text<std::vector<std::string>>("[" + inner + "]", json::sequence<std::string>(json::read_string));
}

// The exact literal fixes the escaping, and parsing it back shows that the page gets the original
// name. The NUL case passes its length of 13, since a plain C string would stop at the NUL. Its
// literal is split after \x07 because the following d and e would be read as more hex digits.
TEST(SwitchToolScript, EveryNameReachesThePageAsExactlyOneStringArgument) {
    struct Case {
        std::string name;
        std::string literal;  // how the name is written in the script
    } cases[] = {
        {"hotkey_tool_darw", "\"hotkey_tool_darw\""},
        {"powerpoint_exit", "\"powerpoint_exit\""},
        {"none", "\"none\""},
        {"a\"); alert(1); (\"", "\"a\\\"); alert(1); (\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\ttab\rret\bbs\fff", "\"line\\nbreak\\ttab\\rret\\bbs\\fff\""},
        {std::string("nul\0bell\x07" "del\x7f", 13), "\"nul\\u0000bell\\u0007del\\u007f\""},
        {"sep\u2028par\u2029", "\"sep\\u2028par\\u2029\""},
        {"画笔 ✓", "\"画笔 ✓\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        const auto script = switch_tool_script(c.name, std::nullopt);
        EXPECT_EQ(script, "window.switchTool(" + c.literal + ")") << c.name;
        // No raw line terminator may end the script early.
        EXPECT_EQ(script.find_first_of("\n\r"), std::string::npos) << c.name;
        // JSON allows a raw U+2028 inside a string, but older JavaScript engines treat it as a
        // line end there, so it has to be escaped as well.
        EXPECT_EQ(script.find("\u2028"), std::string::npos) << c.name;
        auto args = switch_tool_arguments(script);
        ASSERT_TRUE(args) << script << ": " << args.error();
        EXPECT_EQ(*args, std::vector<std::string>{c.name}) << script;
    }
}

// The quote inside the trace id shows that the second argument is escaped like the first.
TEST(SwitchToolScript, ATraceIdIsASecondStringAndBrokenUtf8BecomesAReplacementCharacter) {
    auto args = switch_tool_arguments(switch_tool_script("hotkey_tool_darw", std::string("id\"1")));
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(*args, (std::vector<std::string>{"hotkey_tool_darw", "id\"1"}));

    // A lone continuation byte, a cut sequence, an overlong slash and a surrogate.
    const std::string broken = "a\x80" "b\xE2\x80" "c\xC0\xAF" "d\xED\xA0\x80";
    // Each invalid byte gets its own replacement, not each broken sequence: one for the lone byte,
    // two for the cut sequence, two for the overlong slash and three for the surrogate, eight in
    // all.
    const auto script = switch_tool_script(broken, std::nullopt);
    args = switch_tool_arguments(script);
    ASSERT_TRUE(args) << script << ": " << args.error();
    EXPECT_EQ(script, "window.switchTool(\"a\\ufffdb\\ufffd\\ufffdc\\ufffd\\ufffdd\\ufffd\\ufffd\\ufffd\")");
}

}  // namespace
