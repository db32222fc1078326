/*
 * Pins down the JSON forms of a skin, the fallback rules for start-up settings and the rewriting
 * of the stored skin. The first tests work on values in memory, with small builders for a valid
 * skin and a map standing in for the store. The ResolveStartupSkin tests use a real store in a
 * temporary directory, with automatic saving off, so that the presence of the file shows whether
 * the code saved.
 */
#include "desktop/window/cursor/cursor_store.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "base/log.h"

#include "shell/store.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

using nlohmann::json;

// A valid skin without the two map keys, which may be absent. It mixes integers and a fraction,
// since both must read as doubles.
json overlay_skin_json() {
    return json::parse(R"({"encrypted":true,"normal":"C:/s/n.png","left":"","right":"","offset_x":10,
                          "offset_y":20.5,"size":2000})");
}

// Roles are listed out of alphabetical order and offset_y keeps its default, so the exact text in
// WritersReadBack also shows the sorting of the roles and the writing of 0.0.
SkinData pack_skin() {
    SkinData s;
    s.normal = "C:/packs/a/arrow.cur";
    s.offset_x = 1.5;
    s.size = 256;
    s.native_pack = cursor_protocol::NativePackMap{{"Hand", "C:/packs/a/hand.ani"}, {"Arrow", "C:/packs/a/arrow.cur"}};
    s.native_hotspots = {{"IBeam", {0.5, 0.25}}, {"Arrow", {0, 1}}};
    return s;
}

TEST(SkinDataJson, ReadsTheForms) {
    auto plain = skin_data_from_value(overlay_skin_json());
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_TRUE(plain->encrypted);
    EXPECT_EQ(plain->offset_x, 10.0);
    EXPECT_EQ(plain->offset_y, 20.5);
    EXPECT_EQ(plain->size, 2000.0);
    EXPECT_FALSE(plain->native_pack);
    EXPECT_TRUE(plain->native_hotspots.empty());

    json with_maps = overlay_skin_json();
    with_maps["native_pack"] = {{"Arrow", "a.cur"}};
    // A hotspot may be a pair or an object. Arrow becomes the array [0.5, 0.25], Hand an object
    // whose unknown key is skipped.
    with_maps["native_hotspots"] = {{"Arrow", {0.5, 0.25}}, {"Hand", {{"x", 0.1}, {"y", 0.2}, {"extra", 1}}}};
    with_maps["Normal"] = 5;  // differs in case: skipped
    auto maps = skin_data_from_ipc(with_maps);
    ASSERT_TRUE(maps) << maps.error();
    EXPECT_EQ(maps->native_pack, (cursor_protocol::NativePackMap{{"Arrow", "a.cur"}}));
    EXPECT_EQ(maps->native_hotspots.at("Arrow"), (CursorHotspot{0.5, 0.25}));
    EXPECT_EQ(maps->native_hotspots.at("Hand"), (CursorHotspot{0.1, 0.2}));

    // A skin may also be an array in field order. Seven elements are enough, as the two maps may
    // be left off the end: 256 lands in offset_y and -3 in size, which shows that a negative size
    // is not refused.
    auto seven = skin_data_from_value(json::parse(R"([false,"n","l","r",0,256,-3])"));
    ASSERT_TRUE(seven) << seven.error();
    EXPECT_EQ(seven->offset_y, 256.0);
    EXPECT_EQ(seven->size, -3.0);
    // With all nine elements, null stands for no pack and the last one holds the hotspots.
    auto nine = skin_data_from_value(json::parse(R"([false,"n","l","r",0,0,1,null,{"Arrow":[1,0]}])"));
    ASSERT_TRUE(nine) << nine.error();
    EXPECT_EQ(nine->native_hotspots.at("Arrow"), (CursorHotspot{1, 0}));
}

TEST(SkinDataJson, RefusalTexts) {
    // Changes one key of a valid skin, so the error text can come only from that key.
    auto with = [](const char* key, json value) {
        json j = overlay_skin_json();
        j[key] = std::move(value);
        return j;
    };
    auto without = [](const char* key) {
        json j = overlay_skin_json();
        j.erase(key);
        return j;
    };
    // Each row pairs an input with its exact error text. Where several things are wrong, the first
    // in field order is reported: the empty object names only `encrypted`, and ["x"] fails on the
    // type of its first element before its length matters. Six elements are too few because size
    // has no default, and ten are too many.
    const std::vector<std::pair<json, std::string>> cases = {
        {json::object(), "missing field `encrypted`"},
        {without("offset_y"), "missing field `offset_y`"},
        {without("size"), "missing field `size`"},
        {with("size", "2000"), "invalid type: string \"2000\", expected f64"},
        {with("encrypted", "true"), "invalid type: string \"true\", expected a boolean"},
        {with("normal", 3), "invalid type: integer `3`, expected a string"},
        {with("native_hotspots", nullptr), "invalid type: null, expected a map"},
        {with("native_pack", json::array()), "invalid type: sequence, expected a map"},
        {with("native_pack", {{"Arrow", 1}}), "invalid type: integer `1`, expected a string"},
        {with("native_hotspots", {{"Arrow", {{"x", 1}}}}), "missing field `y`"},
        {with("native_hotspots", {{"Arrow", {1}}}), "invalid length 1, expected struct CursorHotspot with 2 elements"},
        {with("native_hotspots", {{"Arrow", {1, 2, 3}}}), "invalid length 3, expected fewer elements in array"},
        {with("native_hotspots", {{"Arrow", true}}), "invalid type: boolean `true`, expected struct CursorHotspot"},
        {json::parse(R"([false,"n","l","r",0,0])"), "invalid length 6, expected struct SkinData with 9 elements"},
        {json::parse(R"([false,"n","l","r",0,0,1,null,{},7])"), "invalid length 10, expected fewer elements in array"},
        {json::parse(R"(["x"])"), "invalid type: string \"x\", expected a boolean"},
        {json("skin"), "invalid type: string \"skin\", expected struct SkinData"},
        {json(nullptr), "invalid type: null, expected struct SkinData"},
    };
    for (const auto& [value, text] : cases) {
        auto read = skin_data_from_value(value);
        // The dumped input tells which row failed, as the rows share one loop.
        ASSERT_FALSE(read) << value.dump();
        EXPECT_EQ(read.error(), text) << value.dump();
    }
}

TEST(SkinDataJson, WritersReadBack) {
    // The empty skin covers the null pack and empty maps, the other one filled maps.
    for (const SkinData& skin : {SkinData{}, pack_skin()}) {
        auto from_value = skin_data_from_value(skin_data_to_value(skin));
        ASSERT_TRUE(from_value) << from_value.error();
        EXPECT_EQ(*from_value, skin);
        // The leading :: is needed because the using-declaration above makes plain json mean the
        // nlohmann type here, not the project's namespace.
        auto from_text = ::json::parse_text(serialize_skin_data(skin), skin_data_record());
        ASSERT_TRUE(from_text) << from_text.error();
        EXPECT_EQ(*from_text, skin);
    }
    // Compared as text because reading back would not notice a change in key order or number
    // format: 256 must appear as 256.0, and Arrow before Hand.
    EXPECT_EQ(serialize_skin_data(pack_skin()),
              R"({"encrypted":false,"normal":"C:/packs/a/arrow.cur","left":"","right":"","offset_x":1.5,)"
              R"("offset_y":0.0,"size":256.0,"native_pack":{"Arrow":"C:/packs/a/arrow.cur","Hand":"C:/packs/a/hand.ani"},)"
              R"("native_hotspots":{"Arrow":{"x":0.0,"y":1.0},"IBeam":{"x":0.5,"y":0.25}}})");
    EXPECT_TRUE(skin_data_to_value(SkinData{}).at("native_pack").is_null());
}

// The map is captured by copy, so the reader does not depend on its argument staying alive. An
// absent key gives nullopt, whereas a stored null gives a JSON null, which is a separate case for
// the code under test.
KeyReader reader(const std::map<std::string, json>& stored) {
    return [stored](std::string_view key) -> std::optional<json> {
        auto it = stored.find(std::string(key));
        if (it == stored.end()) return std::nullopt;
        return it->second;
    };
}

TEST(StartupSettings, DefaultsAndTypeRules) {
    EXPECT_EQ(read_startup_settings(reader({})), StartupSettings{});
    const auto init = std::get<cursor_protocol::Action::Init>(init_action(StartupSettings{}).value);
    // Written out by position, so a swap of two differing values in init_action fails here.
    EXPECT_EQ(init, (cursor_protocol::Action::Init{std::nullopt, 167.0, 0.9, "top-left", false, false, true, true, false}));

    // Seven of the ten keys have a wrong type or an unreadable skin and fall back to their
    // defaults: always_visible stays false despite 1, and click_effect stays true despite 0. The
    // skin fails because it has only one of its required fields.
    auto wrong = read_startup_settings(reader({{"topcursor", "no"},
                                               {"always_visible", 1},
                                               {"native_cursor_mode", "true"},
                                               {"skin", {{"normal", "x"}}},
                                               {"size", 200},
                                               {"opacity", "0.5"},
                                               {"position", "somewhere"},
                                               {"three_tap", nullptr},
                                               {"system_cursor_visible", false},
                                               {"click_effect", 0}}));
    StartupSettings expected;
    // The three values that do get through: the integer 200 as a double, an arbitrary position
    // string, and a real false in place of the default true.
    expected.size = 200.0;
    expected.position = "somewhere";
    expected.system_cursor_visible = false;
    EXPECT_EQ(wrong, expected);
    EXPECT_FALSE(read_startup_settings(reader({{"native_cursor_mode", 1}})).native_cursor_mode);
    EXPECT_TRUE(read_startup_settings(reader({{"native_cursor_mode", true}})).native_cursor_mode);
    // topcursor defaults to true, so only a stored false can show that the key is read.
    auto with_skin = read_startup_settings(reader({{"skin", overlay_skin_json()}, {"topcursor", false}}));
    EXPECT_FALSE(with_skin.topcursor);
    ASSERT_TRUE(with_skin.skin);
    EXPECT_EQ(with_skin.skin->size, 2000.0);
}

class ResolveStartupSkin : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and seed keep tests that run at the same time apart; remove_all then
        // clears what an interrupted run may have left under the same name.
        dir = std::filesystem::temp_directory_path() /
              ("cursor_store_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        shell::StoreOptions options;
        // With automatic saving on, the file could appear without a call to save, and file_written
        // would prove nothing.
        options.auto_save = false;
        store = std::make_unique<shell::Store>("cursor.json", dir / "cursor.json", options);
    }
    void TearDown() override {
        // The store goes first, so it no longer exists when its directory is deleted.
        store.reset();
        std::filesystem::remove_all(dir);
    }
    bool file_written() const { return std::filesystem::exists(dir / "cursor.json"); }

    std::filesystem::path dir;
    std::unique_ptr<shell::Store> store;
};

TEST_F(ResolveStartupSkin, WritesOnlyWhatChanged) {
    const SkinData stored = pack_skin();
    SkinData other = stored;
    other.normal = "C:/res/native-cursors/a/arrow.cur";
    // Only the store in memory is changed here, so the file is still absent when the first case
    // runs.
    store->set("skin", skin_data_to_value(stored));

    // The same skin back: nothing written.
    auto same = resolve_startup_skin(*store, stored, [](const auto& s) { return base::Result<std::optional<SkinData>>(s); });
    EXPECT_EQ(same, stored);
    EXPECT_FALSE(file_written());

    // Another skin: stored and saved.
    auto changed = resolve_startup_skin(*store, stored, [&](const auto&) { return base::Result<std::optional<SkinData>>(other); });
    EXPECT_EQ(changed, other);
    ASSERT_TRUE(file_written());
    // Reads the value back out of the store, since the returned skin alone would not show that the
    // key was replaced.
    EXPECT_EQ(skin_data_from_value(*store->get("skin")).value(), other);

    // No skin: the key is removed and saved.
    auto none = resolve_startup_skin(*store, other, [](const auto&) { return base::Result<std::optional<SkinData>>(std::nullopt); });
    EXPECT_FALSE(none);
    EXPECT_FALSE(store->has("skin"));
    // A second store on the same file shows that the removal reached the disk and not just the
    // first store's memory.
    shell::Store reread("cursor.json", dir / "cursor.json", {});
    EXPECT_FALSE(reread.has("skin"));
}

TEST_F(ResolveStartupSkin, FailureGivesNoSkinAndKeepsTheStore) {
    store->set("skin", skin_data_to_value(pack_skin()));
    // Capturing has to begin before the call, or the warning would be missed.
    base::log::Capture log;
    auto failed = resolve_startup_skin(*store, pack_skin(),
                                       [](const auto&) { return base::Result<std::optional<SkinData>>(std::unexpected("no folder")); });
    // The caller gets no skin even though one is stored, while the key stays in memory and no file
    // is written.
    EXPECT_FALSE(failed);
    EXPECT_TRUE(store->has("skin"));
    EXPECT_FALSE(file_written());
    EXPECT_TRUE(log.contains("Could not resolve the system cursor skin: no folder"));

    // An empty resolver must end like a failing one, with a logged warning and no exception.
    auto missing = resolve_startup_skin(*store, pack_skin(), SkinResolver{});
    EXPECT_FALSE(missing);
    EXPECT_TRUE(log.contains(std::string("Could not resolve the system cursor skin: ") + kCatalogMissing));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
