// What pages cannot make the command layer do: open a target of their choosing, send sizes and
// opacities outside the pages' own ranges, or hand over names of a megabyte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/command/table.h"
#include "desktop/command/test_harness.h"

namespace tamberlo_desktop_lib::command::testing {
namespace {

using nlohmann::json;

// Covers twelve calls, four targets from each of three page labels, on one harness, so the journal
// checked at the end spans them all. The targets mix a program, a web address, a script and a bare
// name, and all must get the same refusal.
TEST(PageLimits, BookmarksAreNeverOpenedForAPage) {
    Harness h;
    const std::vector<std::string> targets = {"C:\\Windows\\System32\\calc.exe", "https://example.com",
                                              "C:\\Users\\u\\AppData\\Roaming\\x.bat", "notepad"};
    for (const char* label : {"toolbar", "floating_ball_context_menu", "settings"}) {
        for (const auto& target : targets) {
            EXPECT_EQ(error_of(h.call("open_toolbar_bookmark", {{"target", target}}, label)),
                      "failed to open target: " + target)
                << label;
        }
    }
    // rfind with position 0 can only match at the start, so this rejects entries that begin with
    // open_path and ignores the text elsewhere in an entry.
    for (const auto& entry : h.journal.entries()) EXPECT_EQ(entry.rfind("open_path", 0), std::string::npos) << entry;
}

TEST(PageLimits, SkinSizeAndOpacityStayInThePagesRanges) {
    Harness h;
    const std::string size = "invalid args `size` for command `set_skin_size`: invalid value: floating point `";
    const std::string opacity = "invalid args `opacity` for command `set_skin_opacity`: invalid value: floating point `";
    // 23.5 and 501 sit just outside the two ends, and -24 would pass if only its magnitude were
    // compared. 1e39 fits a double but not a float, so its text shows that the value is reported
    // before any narrowing. The integer 501 comes back as 501.0.
    const std::vector<std::pair<json, std::string>> refused = {
        {json::object({{"size", 1e308}}), size + "1e308`, expected a size in pixels from 24 to 500"},
        {json::object({{"size", 23.5}}), size + "23.5`, expected a size in pixels from 24 to 500"},
        {json::object({{"size", 501}}), size + "501.0`, expected a size in pixels from 24 to 500"},
        {json::object({{"size", -24}}), size + "-24.0`, expected a size in pixels from 24 to 500"},
        {json::object({{"size", 1e39}}), size + "1e39`, expected a size in pixels from 24 to 500"},
    };
    for (const auto& [args, error] : refused) EXPECT_EQ(error_of(h.call("set_skin_size", args)), error) << args.dump();
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{{-5, "-5.0"}, {1.01, "1.01"}, {2, "2.0"}}) {
        EXPECT_EQ(error_of(h.call("set_skin_opacity", {{"opacity", value}})),
                  opacity + text + "`, expected an opacity from 0 to 1");
    }
    // Refused values reach nothing; the ends of the ranges do.
    EXPECT_TRUE(h.cursor->actions.empty());
    EXPECT_TRUE(h.call("set_skin_size", {{"size", 24}}));
    EXPECT_TRUE(h.call("set_skin_opacity", {{"opacity", 0}}));
    // The list was empty before the two accepted calls, so a count of two means both boundary
    // values got through.
    EXPECT_EQ(h.cursor->actions.size(), 2u);
}

TEST(PageLimits, RoutesOfAMegabyteAreRefusedWithTheirLength) {
    Harness h;
    const std::string huge(1 << 20, 'h');
    // The error gives the length, 1 << 20 = 1048576, instead of repeating the text, so the answer
    // stays short however long the path is.
    EXPECT_EQ(error_of(h.call("open_settings_window", {{"path", huge}})),
              "invalid args `path` for command `open_settings_window`: invalid length 1048576, expected a settings path "
              "of at most 256 bytes");
    // This has to come before the accepted call below, which may write to the journal itself.
    EXPECT_TRUE(h.journal.entries().empty());
    EXPECT_TRUE(h.call("open_settings_window", {{"path", "floatingball/bookmark"}}));
}

// These bodies wait for the main thread; on a worker they would hold it meanwhile.
TEST(PageLimits, BodiesThatWaitOnTheMainThreadRunOnTheBlockingPool) {
    for (const char* name : {"hotkey_get", "hotkey_list", "hotkey_register", "hotkey_reset",
                             "hotkey_set_smart_shape_enabled", "hotkey_unregister", "open_settings_window",
                             "close_windows", "update_tray_menu"}) {
        // Only the table is read here; no command runs.
        const Row* row = find_row(name);
        // ASSERT leaves the test at the first unknown name, before the null row would be
        // dereferenced below.
        ASSERT_NE(row, nullptr) << name;
        // The match is exact: OrderedBlocking also uses the blocking pool but would fail here.
        EXPECT_EQ(row->exec, Exec::Blocking) << name;
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::command::testing
