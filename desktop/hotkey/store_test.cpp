/*
 * Exercises the hotkey store against a real hotkeys.json in a temporary folder, and the JSON form
 * of one record without any file. Each fixture test first writes the file it needs, or none, then
 * builds a StoreCollection on the folder and calls load_defaults before any other store call.
 * Results are checked through the store and by parsing the file again, so a change that reached
 * only memory would be noticed.
 */
#include "desktop/hotkey/store.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/command/hotkey_json.h"
#include "shell/store.h"

namespace {

namespace fs = std::filesystem;
namespace hs = tamberlo_desktop_lib::hotkey::store;
using tamberlo_desktop_lib::Hotkey;

class HotkeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the running test's name, so tests of this fixture running side by
        // side do not share a hotkeys.json.
        dir = fs::temp_directory_path() /
              (std::string("hotkey_store_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was stopped before TearDown can leave its folder behind, and an old
        // hotkeys.json would change what load_defaults merges.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // StoreCollection can read it.
    void write(const std::string& text) { std::ofstream(dir / "hotkeys.json", std::ios::binary) << text; }
    nlohmann::json file() {
        std::ifstream in(dir / "hotkeys.json", std::ios::binary);
        return nlohmann::json::parse(in);
    }
    fs::path dir;
};

// Positions 2 and 37 pin the table's order as well as its contents; 37 is the last of the 38
// entries.
TEST_F(HotkeyStoreTest, NoFileGivesTheDefaultTable) {
    ASSERT_EQ(hs::default_table().size(), 38u);
    EXPECT_EQ(hs::default_table()[2], (Hotkey{"hotkey_tool_darw", "Ctrl+2", false}));
    EXPECT_EQ(hs::default_table()[37], (Hotkey{"hotkey_color_violet", "p", false}));
    shell::StoreCollection stores(dir);
    ASSERT_TRUE(hs::load_defaults(stores));
    auto doc = file();
    ASSERT_EQ(doc.size(), 38u);
    for (const auto& hotkey : hs::default_table()) EXPECT_EQ(doc[hotkey.name], tamberlo_desktop_lib::to_json_value(hotkey));
}

// A stored record replaces its default as a whole: the null value below stays null instead of
// taking the default "Ctrl+2". The file ends with 39 keys, the 38 defaults plus my_extra.
TEST_F(HotkeyStoreTest, FileRecordsWinWholeAndExtrasStay) {
    write(R"({"hotkey_tool_line":{"name":"hotkey_tool_line","value":"Alt+l","conflict":true},
              "hotkey_tool_darw":{"name":"hotkey_tool_darw","value":null,"conflict":false},
              "hotkey_tool_undo":"Ctrl+2",
              "my_extra":{"name":"my_extra","conflict":false,"other":1}})");
    shell::StoreCollection stores(dir);
    ASSERT_TRUE(hs::load_defaults(stores));
    EXPECT_EQ(file().size(), 39u);
    EXPECT_EQ(*hs::get(stores, "hotkey_tool_line"), (Hotkey{"hotkey_tool_line", "Alt+l", true}));
    EXPECT_EQ(*hs::get(stores, "hotkey_tool_darw"), (Hotkey{"hotkey_tool_darw", std::nullopt, false}));
    EXPECT_EQ(*hs::get(stores, "hotkey_tool_undo"), (Hotkey{"hotkey_tool_undo", std::nullopt, false}));  // wrong shape
    EXPECT_EQ(*hs::get(stores, "my_extra"), (Hotkey{"my_extra", std::nullopt, false}));
    EXPECT_EQ(*hs::get(stores, "nope"), (Hotkey{"nope", std::nullopt, false}));
    // Asking for an unknown name answers with an empty record but must not add that record to the
    // file.
    EXPECT_FALSE(file().contains("nope"));
    auto all = *hs::list(stores);
    EXPECT_EQ(all.size(), 38u);  // the bare string is left out, the extra is in
    EXPECT_TRUE(std::ranges::any_of(all, [](const Hotkey& h) { return h.name == "my_extra"; }));
}

TEST_F(HotkeyStoreTest, CorruptFileIsKeptAsBackupAndReplacedByDefaults) {
    // Both closing braces are missing, so the text is no JSON document and the one binding in it
    // cannot be merged.
    write("{\"hotkey_tool_darw\": {\"name\": \"hotkey_tool_darw\", \"value\": \"Ctrl+Q\"");  // torn by hand
    shell::StoreCollection stores(dir);
    base::log::Capture log;
    ASSERT_TRUE(hs::load_defaults(stores));
    EXPECT_EQ(file().size(), 38u);
    EXPECT_TRUE(fs::exists(dir / "hotkeys.json.bak"));
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, base::log::Level::Warn);
    EXPECT_TRUE(log.contains("hotkeys.json.bak"));
}

TEST_F(HotkeyStoreTest, SetAndReset) {
    write(R"({"my_extra":{"name":"my_extra","value":"q","conflict":false}})");
    shell::StoreCollection stores(dir);
    ASSERT_TRUE(hs::load_defaults(stores));
    ASSERT_TRUE(hs::set(stores, {"hotkey_screenshot", "Ctrl+Shift+1", true}));
    EXPECT_EQ(file()["hotkey_screenshot"]["conflict"], true);
    {
        base::log::Capture log;
        // Records are written in list order, so the second entry for the same name wins and "2"
        // remains.
        ASSERT_TRUE(hs::reset(stores, std::vector<Hotkey>{{"hotkey_color_red", "1", false}, {"hotkey_color_red", "2", false}}));
        EXPECT_EQ(file()["hotkey_color_red"]["value"], "2");
        EXPECT_EQ(file()["hotkey_screenshot"]["value"], "Ctrl+Shift+1");
        // An empty list is still a list: it writes no record and does not restore the defaults,
        // hence no log line.
        ASSERT_TRUE(hs::reset(stores, std::vector<Hotkey>{}));
        EXPECT_TRUE(log.lines().empty());
    }
    // A fresh capture begins here, so the count of one line below covers the full reset alone.
    base::log::Capture log;
    ASSERT_TRUE(hs::reset(stores, std::nullopt));
    auto doc = file();
    EXPECT_EQ(doc.size(), 38u);
    EXPECT_FALSE(doc.contains("my_extra"));
    EXPECT_EQ(doc["hotkey_screenshot"]["value"], "Ctrl+1");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, base::log::Level::Info);
    EXPECT_EQ(log.lines()[0].target, "tamberlo_desktop_lib::hotkey::store");
    EXPECT_EQ(log.lines()[0].message, "hotkeys reset");
}

// A record needs "name" and "conflict", while "value" may be left out and then reads as none. A
// value of another type, such as the number 1, refuses the whole record.
TEST(HotkeyRecord, JsonForms) {
    EXPECT_EQ(tamberlo_desktop_lib::to_json_text({"hotkey_tool_line", std::nullopt, false}),
              R"({"name":"hotkey_tool_line","value":null,"conflict":false})");
    auto read = [](const char* text) { return tamberlo_desktop_lib::hotkey_from_json(nlohmann::json::parse(text)); };
    EXPECT_EQ(read(R"({"conflict":true,"name":"a"})"), (Hotkey{"a", std::nullopt, true}));
    EXPECT_FALSE(read(R"({"name":"a","value":"x"})"));
    EXPECT_FALSE(read(R"({"name":"a","value":1,"conflict":false})"));
}

TEST_F(HotkeyStoreTest, AnUnreadableFileIsKeptAsBakBeforeTheDefaultsAreWritten) {
    // A name that cannot be read as a file (here a folder holding the user's data) is an I/O error,
    // not a parse error: it too must survive the start-up save.
    fs::create_directories(dir / "hotkeys.json");
    std::ofstream(dir / "hotkeys.json" / "keep.txt") << "user data";
    shell::StoreCollection stores(dir);
    base::log::Capture log;
    ASSERT_TRUE(hs::load_defaults(stores));
    EXPECT_TRUE(log.contains("cannot be read; starting from defaults (kept as ")) << (log.lines().empty() ? "" : log.lines()[0].message);
    // The folder is moved as a whole, so the file inside it is found under the .bak name.
    std::ifstream kept(dir / "hotkeys.json.bak" / "keep.txt");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "user data");
    EXPECT_EQ(file().size(), 38u) << "the defaults are in place";
}

}  // namespace
