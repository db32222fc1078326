/*
 * Pins down the search rules with plain values, without a running presentation program. The larger
 * rule sets are tables of cases, where each row changes one or a few facts so that a failing row
 * points at the rule that broke. Rows that are refused matter as much as accepted ones, because
 * they fix the order in which the rules are asked.
 */
#include "desktop/powerpoint/finding.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using App = PresentationApp;

// Rows with conflicting facts prove the order: a WPS path outweighs PowerPoint's ProgID and name,
// and a WPS ProgID needs no help from name or path.
TEST(ClassifyApp, ProgIdThenPathThenName) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<std::string_view> progid;
        std::optional<App> app;
    };
    const Case cases[] = {
        {"Microsoft PowerPoint", "C:\\Program Files\\Microsoft Office\\root\\Office16", "PowerPoint.Application", App::PowerPoint},
        {"Microsoft PowerPoint", "", std::nullopt, App::PowerPoint},
        {"Anything", "", "kwpp.APPLICATION", App::Wps},
        {"Anything", "", "Wpp.Application", App::Wps},
        {"Anything", "", "PowerPoint.Application", std::nullopt},  // the ProgID decides nothing
        {"Microsoft PowerPoint", "C:/Users/a/AppData/Local/Kingsoft/WPS Office/12.1/office6", "PowerPoint.Application", App::Wps},
        {"PowerPoint", "D:\\WPS Office\\office6", std::nullopt, App::Wps},
        {"WPS Presentation", "", "PowerPoint.Application", App::Wps},
        {"PowerPoint (WPS)", "", std::nullopt, App::Wps},
        {"wpp", "", std::nullopt, App::Wps},
        {"WPP", "", std::nullopt, App::Wps},
        {"wpp2", "", std::nullopt, std::nullopt},
        {"Kingsoft Presentation", "", std::nullopt, App::Wps},
        {"Keynote", "C:\\Apps", std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The expected value is an optional, so a row with nullopt checks that the program stays
        // unclassified rather than falling back to PowerPoint.
        EXPECT_EQ(classify_app(c.name, c.path, c.progid), c.app) << c.name << " | " << c.path;
    }
}

TEST(NameMatchesApp, PowerPointExcludesWpsNames) {
    EXPECT_TRUE(name_matches_app(App::PowerPoint, "Microsoft PowerPoint"));
    // This name contains the marks of both programs; the WPS mark has to win, or one program would
    // be listed under both kinds.
    EXPECT_FALSE(name_matches_app(App::PowerPoint, "WPS PowerPoint"));
    EXPECT_FALSE(name_matches_app(App::PowerPoint, "Kingsoft PowerPoint"));
    EXPECT_FALSE(name_matches_app(App::PowerPoint, "wpp"));
    EXPECT_TRUE(name_matches_app(App::Wps, "wpp"));
    EXPECT_FALSE(name_matches_app(App::Wps, "Microsoft PowerPoint"));
}

TEST(PresentationSuffix, EightSuffixesInAnyCase) {
    // The names include a full path, a network path and a bare file name, since only the tail is
    // looked at.
    for (const char* yes : {"C:\\a.ppt", "C:\\a.PPTX", "C:\\a.pptm", "C:\\a.Pps", "\\\\srv\\b.ppsx", "a.ppsm", "a.dps", "a.DPT"}) {
        EXPECT_TRUE(has_presentation_suffix(yes)) << yes;
    }
    // "a.pptx.txt" has the suffix in the middle and "C:\pptx" lacks the dot; the empty name is
    // shorter than any suffix and must not be cut.
    for (const char* no : {"C:\\a.txt", "C:\\a.pptx.txt", "C:\\pptx", "a.docx", "", "!{7A0E6C51}"}) {
        EXPECT_FALSE(has_presentation_suffix(no)) << no;
    }
}

TEST(ShowCount, ZeroOneAndEverythingElse) {
    EXPECT_EQ(show_count(0), ShowCount::None);
    EXPECT_EQ(show_count(1), ShowCount::One);
    EXPECT_EQ(show_count(2), ShowCount::Multiple);
    // A negative count must not pass for "no show".
    EXPECT_EQ(show_count(-1), ShowCount::Multiple);
}

TEST(WindowHandleValue, SignExtendedLikeWindowsDoesFor64BitHandles) {
    EXPECT_EQ(window_handle_value(0x000A01B2), 0x000A01B2);
    // The top bit of 0x80010ABC is set, so the 32-bit value is negative and the upper half fills
    // with ones. Zero extension would give 0x0000000080010ABC, another handle value.
    EXPECT_EQ(window_handle_value(static_cast<int32_t>(0x80010ABCu)), static_cast<int64_t>(0xFFFFFFFF80010ABCull));
    EXPECT_EQ(window_handle_value(-2), -2);
}

TEST(CoversMonitor, EachEdgeWithinTwoPixels) {
    const Rect monitor{0, 0, 1920, 1080};
    struct Case {
        std::optional<Rect> window;
        std::optional<Rect> monitor;
        bool covers;
    };
    // The second row is off by exactly 2 on each edge and still covers; the rows with -3 and 1083
    // are off by 3 on one edge and do not. The row starting at 1920 is a second monitor, so the
    // rule cannot assume an origin of zero.
    const Case cases[] = {
        {Rect{0, 0, 1920, 1080}, monitor, true},
        {Rect{-2, 2, 1922, 1078}, monitor, true},
        {Rect{-3, 0, 1920, 1080}, monitor, false},
        {Rect{0, 0, 1920, 1083}, monitor, false},
        {Rect{100, 100, 800, 600}, monitor, false},
        {Rect{1920, 0, 3840, 1080}, Rect{1920, 0, 3840, 1080}, true},
        {Rect{100, 100, 800, 600}, std::nullopt, true},  // no monitor: the window stands for it
        {std::nullopt, monitor, false},
    };
    for (const Case& c : cases) EXPECT_EQ(covers_monitor(c.window, c.monitor), c.covers);
}

TEST(ImageMatches, ImageNameByRules) {
    EXPECT_TRUE(image_matches("C:\\Program Files\\Office\\POWERPNT.EXE", false));
    // Forward slashes are turned into backslashes first, so this path matches as well.
    EXPECT_TRUE(image_matches("Z:/fakes/bin/powerpnt.exe", false));
    EXPECT_FALSE(image_matches("C:\\x\\mypowerpnt.exe", false));
    EXPECT_FALSE(image_matches("C:\\x\\wpp.exe", false));
    EXPECT_TRUE(image_matches("C:\\WPS\\office6\\wpp.exe", true));
    // Both wpp.exe and wps.exe count under WPS rules, in any case.
    EXPECT_TRUE(image_matches("C:\\WPS\\office6\\WPS.exe", true));
    EXPECT_FALSE(image_matches("C:\\x\\powerpnt.exe", true));
    EXPECT_FALSE(image_matches("", true));
}

TEST(AcceptShowWindow, ClassTitleAndCoverRules) {
    struct Case {
        const char* cls;
        const char* window_title;
        bool covers;
        const char* title;
        bool wps;
        bool accepted;
    };
    // The first rows need neither cover nor title because the class alone decides. "wppframe" has
    // a WPS mark but no "slide", so it falls to the title rule and fails there on the empty title.
    // The three classes with editor or frame names fail although cover and title fit, and the last
    // row shows that the title rule is closed to PowerPoint.
    const Case cases[] = {
        {"screenClass", "", false, "", false, true},
        {"SCREENCLASS", "", false, "", true, true},
        {"wpp_slideshow", "", false, "", false, false},  // PowerPoint rules: only screenclass
        {"WPPSlideShowWnd", "", false, "", true, true},
        {"wps_slide", "", false, "", true, true},
        {"wppframe", "", true, "", true, false},
        {"Qt5QWindowIcon", "Deck.pptx - WPS", true, "deck.pptx", true, true},
        {"Qt5QWindowIcon", "Deck.pptx - WPS", false, "deck.pptx", true, false},  // not full screen
        {"Qt5QWindowIcon", "Other", true, "deck.pptx", true, false},
        {"Qt5QWindowIcon", "Deck.pptx", true, "", true, false},  // no title to look for
        {"KEditorWindow", "Deck.pptx", true, "Deck.pptx", true, false},
        {"OpusMainWindow", "Deck.pptx", true, "Deck.pptx", true, false},
        {"MDIFrameClass", "Deck.pptx", true, "Deck.pptx", true, false},
        {"Qt5QWindowIcon", "Deck.pptx", true, "Deck.pptx", false, false},
    };
    for (const Case& c : cases) {
        // The arguments follow the order of the table's columns; covers and wps are both bool, so
        // swapping them would still compile.
        EXPECT_EQ(accept_show_window(c.cls, c.window_title, c.covers, c.title, c.wps), c.accepted)
            << c.cls << " | " << c.window_title << " | wps=" << c.wps;
    }
}

TEST(ChooseShow, OneShowOrTheOneOfTheForegroundProcess) {
    const std::vector<uint32_t> one{40};
    // 99 is an index neither list has, so an unexpected failure shows up as a mismatch instead of
    // passing for a real choice.
    EXPECT_EQ(choose_show(one, 7).value_or(99), 0u);
    const std::vector<uint32_t> two{40, 41};
    EXPECT_EQ(choose_show(two, 41).value_or(99), 1u);
    // Process 7 owns neither show, so the foreground gives no answer.
    EXPECT_EQ(choose_show(two, 7).error(), "MULTIPLE_SHOWS");
    const std::vector<uint32_t> same{41, 41};
    // Both shows belong to the foreground process, which leaves the choice as open as before.
    EXPECT_EQ(choose_show(same, 41).error(), "MULTIPLE_SHOWS");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
