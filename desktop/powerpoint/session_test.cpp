/*
 * Checks the plain decision rules behind a slide-show session: fitting a slide into a client area,
 * choosing a page turn, judging visibility, building identifiers and assembling the reported
 * state. The tests pass plain values, so no window or running show is involved. Where a table is
 * used, each row goes through one function, and the streamed text names the row that failed.
 * Functions that can refuse return a result whose error is a short code, and the tests compare
 * that code literally. No test leaves state for another, so their order does not matter.
 */
#include "desktop/powerpoint/session.h"

#include <gtest/gtest.h>

#include <limits>

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Both the value saturated results must stop at and an input that would overflow plain 32-bit
// addition.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The slide takes the smaller of the two scales, then is centred. For 720x540 on 1920x1080 the
// scales are 2.67 and 2, so the width is 1440, the margin (1920 - 1440) / 2 = 240 and the right
// edge 240 + 1440 = 1680. The client origin is added last, which is why a monitor at -1920 gives
// -1680.
TEST(Letterbox, SlideCentredInTheClientAreaWithHalvesRoundedAwayFromZero) {
    struct Case {
        const char* what;
        int32_t x, y, w, h;
        double sw, sh;
        ContentRect expected;
    };
    // In the odd-width row the slide is 500 wide, so the margin (1001 - 500) / 2 = 250.5 becomes
    // 251; with the origin 10 that is 261 on the left, leaving 250 on the right. In the last row
    // the margin 25 pushes the left edge 15 past the limit, so both horizontal edges stop at kMax.
    const Case cases[] = {
        {"4:3 deck on 1920x1080: pillar boxes of 240",
         0,
         0,
         1920,
         1080,
         720,
         540,
         {240, 0, 1680, 1080}},
        {"16:9 deck on 1920x1080 fills it", 0, 0, 1920, 1080, 960, 540, {0, 0, 1920, 1080}},
        {"16:9 deck on 4:3: letterbox bands", 0, 0, 1024, 768, 960, 540, {0, 96, 1024, 672}},
        {"second monitor left of the first",
         -1920,
         0,
         1920,
         1080,
         720,
         540,
         {-1680, 0, -240, 1080}},
        {"monitor above: negative top", 0, -1080, 1920, 1080, 960, 720, {240, -1080, 1680, 0}},
        // 2.5 wide becomes 3, the margin (100 - 3) / 2 = 48.5 becomes 49.
        {"width and margin at halves", 0, 0, 100, 5, 1, 2, {49, 0, 52, 5}},
        {"odd client width: margins differ by one",
         10,
         20,
         1001,
         500,
         100,
         100,
         {261, 20, 761, 520}},
        {"origin near the limit saturates", kMax - 10, 0, 100, 50, 1, 1, {kMax, 0, kMax, 50}},
    };
    for (const Case& c : cases) {
        auto rect = letterbox(c.x, c.y, c.w, c.h, c.sw, c.sh);
        // A failed result has no rectangle to read, so the test has to stop here rather than go on
        // to the comparisons.
        ASSERT_TRUE(rect) << c.what;
        EXPECT_EQ(rect->left, c.expected.left) << c.what;
        EXPECT_EQ(rect->top, c.expected.top) << c.what;
        EXPECT_EQ(rect->right, c.expected.right) << c.what;
        EXPECT_EQ(rect->bottom, c.expected.bottom) << c.what;
    }
}

// An odd remainder cannot be split evenly: at width 1921 the 481 spare pixels give a margin of
// 240.5, rounded to 241 on the left, with 240 left over on the right. At 1920 both sides are 240.
TEST(Letterbox, FourThreeOnSixteenNineHasEqualPillarBoxesWithinAPixel) {
    for (int32_t width : {1920, 1921, 1925, 2560}) {
        auto rect = letterbox(0, 0, width, 1080, 720, 540);
        ASSERT_TRUE(rect);
        const int32_t left_margin = rect->left;
        const int32_t right_margin = width - rect->right;
        EXPECT_GT(rect->left, 0) << width;
        EXPECT_LE(std::abs(left_margin - right_margin), 1) << width;
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->bottom, 1080);
    }
}

// One side at or below zero is enough to be refused, and the answer is an error code instead of an
// empty rectangle.
TEST(Letterbox, EmptyClientAreaIsNoShowWindow) {
    EXPECT_EQ(letterbox(0, 0, 0, 1080, 720, 540).error(), "NO_SHOW_WINDOW");
    EXPECT_EQ(letterbox(0, 0, 1920, -1, 720, 540).error(), "NO_SHOW_WINDOW");
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so these inputs
// need a defined answer: NaN gives 0 and values beyond the range stop at the nearest limit. The
// negative halves tell rounding away from zero from rounding up, which would turn -2.5 into -2.
TEST(RoundSaturate, HalfAwayFromZeroAndClampedToThirtyTwoBits) {
    struct Case {
        double in;
        int32_t out;
    };
    const Case cases[] = {{2.5, 3},
                          {-2.5, -3},
                          {2.4999, 2},
                          {-0.5, -1},
                          {1e12, kMax},
                          {-1e12, std::numeric_limits<int32_t>::min()},
                          {std::numeric_limits<double>::quiet_NaN(), 0},
                          {std::numeric_limits<double>::infinity(), kMax}};
    for (const Case& c : cases) EXPECT_EQ(round_saturate(c.in), c.out) << c.in;
}

// Offsets are taken from the monitor's own origin and divided by its size: (-1680 - -1920) / 1920
// = 0.125 and 1440 / 1920 = 0.75. A side of zero or less is divided by 1 instead, so the result
// stays finite. The fractions are not clamped to 0..1, as the inverted monitor with its -10 shows.
TEST(ViewportFraction, ContentAsFractionsOfItsMonitor) {
    struct Case {
        const char* what;
        ContentRect content;
        Rect monitor;
        command::CanvasViewport expected;
    };
    const Case cases[] = {
        {"pillar-boxed on the primary",
         {240, 0, 1680, 1080},
         {0, 0, 1920, 1080},
         {0.125, 0, 0.75, 1}},
        {"monitor at a negative origin",
         {-1680, 0, -240, 1080},
         {-1920, 0, 0, 1080},
         {0.125, 0, 0.75, 1}},
        {"monitor above the primary", {0, -1080, 1920, -540}, {0, -1080, 1920, 0}, {0, 0, 1, 0.5}},
        {"zero-width monitor counts as one pixel", {5, 5, 7, 8}, {5, 5, 5, 5}, {0, 0, 2, 3}},
        {"inverted monitor counts as one pixel", {0, 0, 4, 4}, {10, 10, 0, 0}, {-10, -10, 4, 4}},
        {"the content standing for its monitor", {7, 9, 107, 59}, {7, 9, 107, 59}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto f = viewport_fraction(c.content, c.monitor);
        EXPECT_DOUBLE_EQ(f.x, c.expected.x) << c.what;
        EXPECT_DOUBLE_EQ(f.y, c.expected.y) << c.what;
        EXPECT_DOUBLE_EQ(f.width, c.expected.width) << c.what;
        EXPECT_DOUBLE_EQ(f.height, c.expected.height) << c.what;
    }
}

// Next on the last slide is None, so a turn does not run on into the end screen. On the end screen
// the index still names the last slide, so the flag decides: going back is allowed even though the
// index alone could not tell the two places apart.
TEST(TurnMember, NothingPastEitherEndPreviousFromTheEndScreen) {
    struct Case {
        const char* what;
        bool end_screen;
        int32_t index, count, direction;
        TurnMember member;
    };
    const Case cases[] = {
        {"next in the middle", false, 2, 5, 1, TurnMember::Next},
        {"previous in the middle", false, 2, 5, -1, TurnMember::Previous},
        {"next on the last slide", false, 5, 5, 1, TurnMember::None},
        {"next past the count", false, 7, 5, 1, TurnMember::None},
        {"previous on slide 1", false, 1, 5, -1, TurnMember::None},
        {"previous below slide 1", false, 0, 5, -1, TurnMember::None},
        {"previous on the end screen", true, 5, 5, -1, TurnMember::Previous},
        {"next on the end screen", true, 5, 5, 1, TurnMember::None},
        {"next on a one-slide deck", false, 1, 1, 1, TurnMember::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(turn_member(c.end_screen, c.index, c.count, c.direction), c.member) << c.what;
    }
    // navigate calls the view's method by exactly this text, so the spelling is part of the
    // contract.
    EXPECT_EQ(turn_member_name(TurnMember::Next), "Next");
    EXPECT_EQ(turn_member_name(TurnMember::Previous), "Previous");
}

// The net count is added to the current place and the sum is kept within 1..count: 10 + 9 = 19
// stops at 12. The end screen counts as place 13 of a 12-slide deck, so three back gives 10 and
// one back gives 12.
TEST(PressTarget, NetPressesLeadInsideTheDeckAndTheEndScreenIsThePlaceAfterTheLast) {
    struct Case {
        const char* what;
        bool end_screen;
        int32_t index, count, net;
        // Empty means no move is needed, which covers a net of zero, a press against either end
        // and a deck without slides.
        std::optional<int32_t> target;
    };
    const Case cases[] = {
        {"nine forwards from 3", false, 3, 12, 9, 12},
        {"back and forth in order: net 2", false, 3, 12, 2, 5},
        {"backwards", false, 8, 12, -5, 3},
        {"past the last slide stops on it", false, 10, 12, 9, 12},
        {"below slide 1 stops on it", false, 3, 12, -9, 1},
        {"cancelling out", false, 3, 12, 0, std::nullopt},
        {"forwards on the last slide", false, 12, 12, 3, std::nullopt},
        {"backwards on slide 1", false, 1, 12, -3, std::nullopt},
        {"one back from the end screen: the last slide", true, 12, 12, -1, 12},
        {"three back from the end screen", true, 12, 12, -3, 10},
        {"forwards on the end screen", true, 12, 12, 2, std::nullopt},
        {"an empty deck", false, 0, 0, 2, std::nullopt},
        {"no overflow at the far end", false, 5, 12, kMax, 12},
    };
    // The kMax row requires the sum to be formed or limited without wrapping; 5 + kMax in 32 bits
    // would not fit.
    for (const Case& c : cases) {
        EXPECT_EQ(press_target(c.end_screen, c.index, c.count, c.net), c.target) << c.what;
    }
}

// The requested index is first brought into 1..count and only then compared with the current
// slide. That order matters for slide 8 of 8 with a request for 12: it becomes 8, which is where
// the show already is, so nothing is to be done.
TEST(GotoTarget, AJumpIsKeptInsideTheDeckAndNoneWhereTheShowIs) {
    EXPECT_EQ(goto_target(false, 3, 12, 7), 7);
    EXPECT_EQ(goto_target(false, 3, 8, 12), 8)
        << "the deck lost slides since the index was counted";
    EXPECT_EQ(goto_target(false, 3, 12, 0), 1);
    EXPECT_EQ(goto_target(false, 8, 8, 12), std::nullopt);
    EXPECT_EQ(goto_target(true, 8, 8, 8), 8) << "from the end screen the last slide is a move";
    EXPECT_EQ(goto_target(false, 1, 0, 1), std::nullopt);
}

TEST(ShowVisible, RunningPausedOrEndScreenInFrontAndShown) {
    // The view states and whether each shows slide content.
    const std::pair<int32_t, bool> states[] = {
        {1, true}, {2, true}, {3, false}, {4, false}, {5, true}};
    // The five states are crossed with both flags, twenty combinations, so dropping any one of the
    // three conditions would fail here.
    for (const auto& [state, showing] : states) {
        for (bool front : {false, true}) {
            for (bool shown : {false, true}) {
                EXPECT_EQ(show_visible(state, front, shown), showing && front && shown)
                    << "state " << state << " front " << front << " shown " << shown;
            }
        }
    }
}

// The arguments are process identifiers, not windows. Zero stands for no window, and the last row
// makes sure two zeros do not count as a match, although they are equal.
TEST(ForegroundRule, ShowProcessOrThisProgramHoldsAThirdProgramDoesNot) {
    struct Case {
        const char* what;
        uint32_t foreground, show, own;
        bool holds;
    };
    const Case cases[] = {
        {"the show's own process", 40, 40, 7, true},
        {"this program's toolbar or canvas", 7, 40, 7, true},
        {"a third program", 99, 40, 7, false},
        {"no foreground window", 0, 0, 7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foreground_rule(c.foreground, c.show, c.own), c.holds) << c.what;
}

// The identifier is seconds * 1,000,000,000 + nanoseconds, written in decimal: 1 s and 5 ns give
// 1000000005. Times before 1970 all become 0; the row with second -1 and 999,999,999 ns is the
// last nanosecond before it. The largest second count needs 28 digits, beyond a 64-bit product.
TEST(SessionId, NanosecondsSince1970InOneHundredTwentyEightBits) {
    struct Case {
        int64_t seconds;
        uint32_t nanos;
        const char* id;
    };
    const Case cases[] = {
        {0, 0, "0"},
        {-1, 999'999'999, "0"},
        {std::numeric_limits<int64_t>::min(), 0, "0"},
        {0, 7, "7"},
        {1, 5, "1000000005"},
        {1'765'843'200, 123'456'789, "1765843200123456789"},
        // Past what 64 bits hold: the year 292 billion.
        {std::numeric_limits<int64_t>::max(), 999'999'999, "9223372036854775807999999999"},
    };
    for (const Case& c : cases) EXPECT_EQ(session_id_at(c.seconds, c.nanos), c.id) << c.seconds;

    // The overload that takes a time point must keep the same floor at 0, and must carry parts
    // below a second: 3 s and 2 us give 3,000,000,000 + 2,000.
    const auto epoch = std::chrono::system_clock::time_point{};
    EXPECT_EQ(session_id_at(epoch - std::chrono::nanoseconds(1)), "0");
    EXPECT_EQ(session_id_at(epoch - std::chrono::hours(24)), "0");
    EXPECT_EQ(session_id_at(epoch + std::chrono::seconds(3) + std::chrono::microseconds(2)),
              "3000002000");
}

// The flag alone picks the form of the key. A saved deck ignores the session, so its key is the
// same in a later session; an unsaved one ignores its name, so two decks both called Presentation1
// do not share a key.
TEST(DocumentKey, SavedDecksByLowerCasedFullNameUnsavedOnesPerSession) {
    struct Case {
        bool persistent;
        const char* full_name;
        const char* session;
        const char* key;
    };
    const Case cases[] = {
        {true, "C:\\Decks\\Q3 Review.PPTX", "17", "c:\\decks\\q3 review.pptx"},
        {true, "D:\\ÜBERSICHT\\Ärger ΣΟΦΙΑ.pptx", "17", "d:\\übersicht\\ärger σοφια.pptx"},
        // Full lower-casing: the dotted capital I becomes i and a combining dot.
        {true, "C:\\İstanbul.pptx", "17", "c:\\i\xCC\x87stanbul.pptx"},
        {false, "Presentation1", "1765843200123456789", "unsaved:1765843200123456789"},
        {false, "C:\\Saved\\But Path Empty.pptx", "5", "unsaved:5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document_key(c.persistent, c.full_name, c.session), c.key) << c.full_name;

    // One path, however it is cased, is one key; the per-turn check compares against it.
    const std::string key = document_key(true, "C:\\Decks\\ÄÖ.pptx", "1");
    // The session differs here as well as the casing, and neither may change the key of a saved
    // deck.
    EXPECT_EQ(document_key(true, "c:\\DECKS\\äö.PPTX", "2"), key);
    // The first argument is a finished key, the second a raw path that the function folds itself.
    EXPECT_TRUE(same_saved_document(key, "C:\\DECKS\\ÄÖ.pptx"));
    EXPECT_FALSE(same_saved_document(key, "C:\\Decks\\Other.pptx"));
}

// Three conditions hold together: a positive identifier, an index of at least 1, and an index no
// larger than the count. The index may equal the count.
TEST(CheckSlide, IdentifierAndIndexFromOneIndexWithinTheCount) {
    struct Case {
        SlideRef slide;
        int32_t count;
        bool ok;
    };
    const Case cases[] = {{{256, 1}, 3, true}, {{1, 3}, 3, true},    {{0, 1}, 3, false},
                          {{-4, 1}, 3, false}, {{256, 0}, 3, false}, {{256, 4}, 3, false}};
    for (const Case& c : cases) {
        auto status = check_slide(c.slide, c.count);
        EXPECT_EQ(status.has_value(), c.ok) << c.slide.id << "/" << c.slide.index;
        if (!c.ok) EXPECT_EQ(status.error(), "INVALID_SLIDE_ID");
    }
}

// A true result makes read_show_state report the show as ended, so doubt must give false: an
// unreadable handle proves nothing. The program hands out 32 bits while the window value has 64,
// so the handle has to be sign-extended before comparing, or 0xFFFF8010 would look like another
// window.
TEST(HandleNamesOtherWindow, OnlyAWindowFoundThroughItsHandleIsComparedWithIt) {
    struct Case {
        const char* what;
        std::optional<int32_t> handle;
        int64_t window;
        bool by_search;
        bool replaced;
    };
    const Case cases[] = {
        {"same window", 0x10062, 0x10062, false, false},
        {"another window", 0x20044, 0x10062, false, true},
        {"handle not readable", std::nullopt, 0x10062, false, false},
        {"sign-extended like Windows hands it out", static_cast<int32_t>(0xFFFF8010u),
         static_cast<int64_t>(0xFFFFFFFFFFFF8010ull), false, false},
        // Located by search because the handle named no live window: that handle never names it.
        {"found by window search", 0x7FF0, 0x10062, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handle_names_other_window(c.handle, c.window, c.by_search), c.replaced) << c.what;
    }
}

// The end-screen flag must follow the view state and the visibility flag must be passed through as
// given. The second half repeats the read with the other application and a running view to show
// both can be false.
TEST(ReadState, SessionFactsAndShowFactsMakeAConnectedState) {
    SessionFacts facts{PresentationApp::Wps, "99", "c:\\a.pptx", "A.pptx", true, 720, 540};
    const command::CanvasViewport viewport{0.125, 0, 0.75, 1};
    auto state = read_state(facts, SlideRef{260, 3}, 3, kViewStateDone, true, viewport);
    EXPECT_EQ(state.application, "wps");
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.session_id, "99");
    EXPECT_EQ(state.document_key, "c:\\a.pptx");
    EXPECT_EQ(state.presentation_name, "A.pptx");
    EXPECT_TRUE(state.persistent);
    EXPECT_EQ(state.slide_id, 260);
    EXPECT_EQ(state.slide_index, 3);
    EXPECT_EQ(state.slide_count, 3);
    EXPECT_EQ(state.slide_width, 720);
    EXPECT_EQ(state.slide_height, 540);
    EXPECT_EQ(state.canvas_viewport, viewport);
    EXPECT_TRUE(state.end_screen);
    EXPECT_TRUE(state.visible);
    // These fields are not derived from the show; read_state leaves them at their neutral values.
    EXPECT_FALSE(state.annotate_on_entry);
    EXPECT_EQ(state.revision, 0u);
    EXPECT_EQ(state.page_epoch, 0u);
    EXPECT_FALSE(state.error);

    facts.application = PresentationApp::PowerPoint;
    auto running = read_state(facts, SlideRef{256, 1}, 3, kViewStateRunning, false, viewport);
    EXPECT_EQ(running.application, "powerPoint");
    EXPECT_FALSE(running.end_screen);
    EXPECT_FALSE(running.visible);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
