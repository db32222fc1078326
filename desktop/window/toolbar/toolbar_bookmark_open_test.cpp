// open_toolbar_bookmark: the toolbar opens what the user stored in toolbar.json, nothing else.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/command/test_harness.h"
#include "desktop/window/toolbar/toolbar_bookmarks.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

using command::testing::error_of;
using command::testing::FakeToolbar;
using command::testing::Harness;
using command::testing::Journal;
using nlohmann::json;

// The harness's toolbar, with the rule the toolbar's port answers with.
struct StoredOnlyToolbar final : FakeToolbar {
    using FakeToolbar::FakeToolbar;
    // Hands the question to check_stored_bookmark, which reads the stores through the app's ports
    // on each call. What a test writes to the harness's toolbar.json therefore decides the answer.
    base::Status check_toolbar_bookmark(command::App& app, const std::string& target) override {
        return check_stored_bookmark(app, target);
    }
};

std::vector<std::string> opened(const Journal& journal) {
    std::vector<std::string> out;
    for (const auto& entry : journal.entries())
        if (entry.rfind("open_bookmark ", 0) == 0) out.push_back(entry.substr(14));
    return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own harness and the
// three bookmarks stored by SetUp.
struct StoredBookmarks : ::testing::Test {
    Harness h;
    void SetUp() override {
        // The replacement gets the harness's own journal, the one opened() reads; the port must be
        // in place before a test calls a command.
        command::ports(*h.app).set(std::shared_ptr<command::ToolbarPort>(std::make_shared<StoredOnlyToolbar>(h.journal)));
        auto store = *h.stores->open("toolbar.json", shell::StoreOptions{{}, false});
        // The list sits under schemes, one of the places each_stored searches. b3 is stored on
        // purpose: its value matches, so only the path rule can refuse it.
        store->set("bookmarkSchemeConfig",
                   json{{"activeSchemeId", "scheme_default"},
                        {"schemes", json::array({{{"id", "scheme_default"},
                                                  {"name", "方案1"},
                                                  {"bookmarks", json::array({
                                                                    {{"id", "b1"}, {"type", "website"},
                                                                     {"value", "https://example.com"}, {"title", "e"},
                                                                     {"iconStyle", "auto"}},
                                                                    {{"id", "b2"}, {"type", "local"},
                                                                     {"value", "C:\\Tools\\marker.exe"}, {"title", "m"},
                                                                     {"iconStyle", "auto"}},
                                                                    {{"id", "b3"}, {"type", "local"},
                                                                     {"value", "\\\\server\\share\\x.exe"},
                                                                     {"title", "u"}, {"iconStyle", "auto"}},
                                                                })}}})}});
    }
};

// Both targets equal a stored value and pass the rule of their kind: an https address with a host,
// and a drive path without a second colon or a device name. The exact comparison also shows that
// each opened once, in order.
TEST_F(StoredBookmarks, TheToolbarOpensAStoredWebsiteOrLocalBookmark) {
    EXPECT_TRUE(h.call("open_toolbar_bookmark", {{"target", "https://example.com"}}, "toolbar"));
    EXPECT_TRUE(h.call("open_toolbar_bookmark", {{"target", "C:\\Tools\\marker.exe"}}, "toolbar"));
    EXPECT_EQ(opened(h.journal), (std::vector<std::string>{"https://example.com", "C:\\Tools\\marker.exe"}));
}

TEST_F(StoredBookmarks, OtherWindowsUnstoredAndUncTargetsAreRefusedAndNothingOpens) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"settings", "https://example.com"},
        {"floating_ball_context_menu", "C:\\Tools\\marker.exe"},
        {"toolbar", "https://example.com/other"},
        {"toolbar", "C:\\Tools\\other.exe"},
        {"toolbar", "\\\\server\\share\\x.exe"},  // stored, but a UNC path reaches another host
        {"toolbar", "C:\\Windows\\System32\\calc.exe"},
        {"toolbar", "C:\\Users\\u\\AppData\\Roaming\\x.bat"},
        {"toolbar", "notepad"},
    };
    // Every refusal must give the same text, whatever its reason, so the caller learns nothing
    // more than the target it sent.
    for (const auto& [label, target] : refused)
        EXPECT_EQ(error_of(h.call("open_toolbar_bookmark", {{"target", target}}, label)),
                  "failed to open target: " + target)
            << label << " " << target;
    // One check after the loop covers all eight calls, since the journal accumulates.
    EXPECT_TRUE(opened(h.journal).empty());
}

TEST_F(StoredBookmarks, ARemovedBookmarkNoLongerOpens) {
    auto store = *h.stores->open("toolbar.json", shell::StoreOptions{{}, false});
    // Replaces the whole value under the key, leaving the scheme with an empty list, so
    // each_stored finds nothing to compare.
    store->set("bookmarkSchemeConfig", json{{"activeSchemeId", "scheme_default"},
                                            {"schemes", json::array({{{"id", "scheme_default"},
                                                                      {"name", "方案1"},
                                                                      {"bookmarks", json::array()}}})}});
    // The same call succeeds while b1 is stored, so this refusal shows that the check follows the
    // store's present content.
    EXPECT_EQ(error_of(h.call("open_toolbar_bookmark", {{"target", "https://example.com"}}, "toolbar")),
              "failed to open target: https://example.com");
    EXPECT_TRUE(opened(h.journal).empty());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::toolbar
