/*
 * Checks which bookmark targets check_bookmark_target lets the toolbar open. bookmark() and
 * config_of() build toolbar.json values in memory; each test passes them as the scheme config or
 * as the older flat list and then asks for a target. No test depends on another or on a file.
 */
#include "desktop/window/toolbar/toolbar_bookmarks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

using nlohmann::json;

json bookmark(const std::string& type, const std::string& value) {
    return {{"id", "bookmark_1_a"}, {"type", type}, {"value", value}, {"title", "t"}, {"iconStyle", "auto"}};
}

// The vector converts to a JSON array, so config_of({}) gives a scheme with an empty bookmark
// list, not a null one.
json config_of(std::vector<json> bookmarks) {
    return {{"activeSchemeId", "scheme_default"},
            {"schemes", json::array({{{"id", "scheme_default"}, {"name", "方案1"}, {"bookmarks", bookmarks}}})}};
}

TEST(BookmarkTarget, OnlyStoredWebsitesOfSavedSchemesAndLocalDrivePathsOpen) {
    struct Case {
        const char* type;
        const char* value;  // stored and asked for
        bool opens;
    };
    // The rows pin the edges of both forms. A scheme matches in any case (HTTP), and an address
    // needs a host and no space. A local path needs a separator after the drive colon, no second
    // colon, no control character and no device name in any component: com1.txt fails even as a
    // folder, while console.txt only starts like one and passes.
    const Case cases[] = {
        {"website", "https://example.com/a?b=1", true},
        {"website", "HTTP://example.com", true},
        {"website", "ftp://files.example.com/x", true},
        {"website", "file:///C:/Windows/System32/calc.exe", false},
        {"website", "javascript:alert(1)", false},
        {"website", "ms-settings://display", false},
        {"website", "https://", false},
        {"website", "https:///x", false},
        {"website", "https://a b", false},
        {"website", "C:\\Windows\\notepad.exe", false},  // a path stored as a website is not opened as one
        {"local", "C:\\Tools\\run.exe", true},
        {"local", "d:/notes/a b.txt", true},
        {"local", "\\\\server\\share\\x.exe", false},
        {"local", "//server/share/x.exe", false},
        {"local", "\\\\?\\C:\\x.exe", false},
        {"local", "\\\\.\\PhysicalDrive0", false},
        {"local", "\\Windows\\x.exe", false},
        {"local", "C:x.exe", false},
        {"local", "relative\\x.exe", false},
        {"local", "C:\\a\\file.txt:stream", false},
        {"local", "C:\\a\\NUL", false},
        {"local", "C:\\a\\com1.txt\\b", false},
        {"local", "C:\\a\\console.txt", true},
        {"local", "https://example.com", false},  // an address stored as local is not opened as one
        {"local", "C:\\a\n.exe", false},
        {"function", "settings:floatingball", false},
    };
    for (const auto& c : cases) {
        // The value asked for is the one just stored, so equality holds in each row and a refusal
        // can come only from the type or the form.
        const auto stored = config_of({bookmark(c.type, c.value)});
        EXPECT_EQ(check_bookmark_target(stored, std::nullopt, c.value).has_value(), c.opens) << c.type << " " << c.value;
    }
}

TEST(BookmarkTarget, ATargetMustEqualAStoredValueExactly) {
    const auto stored = config_of({bookmark("website", "https://example.com"), bookmark("local", "C:\\a\\b.exe")});
    // Each of the first six differs from a stored value only in a slash, letter case or a space.
    // Windows would find the same file for some of them, yet the comparison is by text.
    for (const char* target : {"https://example.com/", "https://EXAMPLE.com", " https://example.com",
                               "C:\\a\\B.exe", "C:/a/b.exe", "C:\\a\\b.exe ", "https://evil.example"}) {
        EXPECT_EQ(check_bookmark_target(stored, std::nullopt, target).error(), std::string("failed to open target: ") + target);
    }
    // These two show that the refusals above are due to the targets and not to the stored config.
    EXPECT_TRUE(check_bookmark_target(stored, std::nullopt, "https://example.com"));
    EXPECT_TRUE(check_bookmark_target(stored, std::nullopt, "C:\\a\\b.exe"));
}

TEST(BookmarkTarget, AnySchemeAndTheLegacyListCountMalformedEntriesDoNot) {
    json two_schemes = config_of({});
    // activeSchemeId still names scheme_default, whose list is empty, so the match must come from
    // a scheme that is not active.
    two_schemes["schemes"].push_back(
        {{"id", "scheme_2"}, {"name", "b"}, {"bookmarks", json::array({bookmark("local", "C:\\second.exe")})}});
    EXPECT_TRUE(check_bookmark_target(two_schemes, std::nullopt, "C:\\second.exe"));

    const json legacy = json::array({bookmark("website", "https://old.example")});
    EXPECT_TRUE(check_bookmark_target(std::nullopt, legacy, "https://old.example"));
    // Here the config itself is a flat bookmark array instead of an object with schemes.
    EXPECT_TRUE(check_bookmark_target(json::array({bookmark("website", "https://flat.example")}), std::nullopt,
                                      "https://flat.example"));

    const json malformed = {
        {"schemes", json::array({{{"bookmarks", json::array({json{{"type", "local"}, {"value", 5}},
                                                             json{{"type", 1}, {"value", "C:\\x.exe"}},
                                                             json{{"value", "C:\\y.exe"}}, "C:\\z.exe"})}},
                                 "scheme"})}};
    // The legacy argument is a bare string equal to the first target, and "5" checks that a stored
    // number is not compared as text.
    for (const char* target : {"C:\\x.exe", "C:\\y.exe", "C:\\z.exe", "5"})
        EXPECT_FALSE(check_bookmark_target(malformed, json("C:\\x.exe"), target)) << target;
    EXPECT_FALSE(check_bookmark_target(std::nullopt, std::nullopt, "https://example.com"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::toolbar
