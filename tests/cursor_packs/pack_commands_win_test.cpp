// Under Wine: a pack folder of real CUR and ANI files imported through the page commands with the
// GDI conversion, saved, listed, reopened, and applied as the Windows cursor set.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "desktop/command/dispatcher.h"
#include "desktop/native_cursor_pack/port.h"
#include "desktop/native_cursor_pack/records.h"
#include "desktop/window/cursor/cursor_paths.h"
#include "json/json.h"
#include "json/value_source.h"
#include "shell/app.h"
#include "shell/plugin/scope.h"
#include "shell/store.h"
#include "system_cursor/image.h"
#include "system_cursor/system_cursors.h"
#include "system_cursor/test_fixtures.h"
#include "tests/cursor_packs/test_support.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

using namespace testing;
using nlohmann::json;
namespace fixtures = system_cursor::test;

struct Commands : ::testing::Test {
    ScratchDir dir;
    shell::App app{shell::Identity{"Tamberlo", "0.0.0", "com.example.test"},
                   shell::Paths{dir / "roaming", dir / "local", dir / "install", dir / "documents"},
                   std::make_unique<shell::QueueLoop>()};

    void SetUp() override {
        command::install(app, std::make_shared<shell::StoreCollection>(dir / "roaming"));
        use_cursor_pack_port(app);
        window::cursor::use_cursor_path_port(app);
    }

    base::Result<json> call(const std::string& cmd, json payload) {
        auto promise = std::make_shared<std::promise<base::Result<json>>>();
        auto answer = promise->get_future();
        app.invoke_handler()(
            app, shell::InvokeRequest{"settings", cmd, std::move(payload), std::nullopt},
            [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return std::unexpected(std::string("no answer"));
        return answer.get();
    }
};

TEST_F(Commands, ImportSaveListApply) {
    // The pack folder as a user has it: cursors drawn at 32 px, an animation, an installer.
    const fs::path folder = dir / "Blue Pack";
    write_file(folder / "pointer_main.cur",
               fixtures::cur_file(fixtures::arrow(32, 0x2060E0), 1, 1));
    write_file(folder / "Help Select.cur", fixtures::cur_file(fixtures::arrow(32, 0x20A040), 2, 3));
    fixtures::Ani ani;
    for (std::uint32_t rgb : {0xE02020u, 0x20E020u, 0x2020E0u})
        ani.frames.push_back(fixtures::cur_file(fixtures::arrow(32, rgb), 16, 16));
    write_file(folder / "busy.ani",
               ani.frames.empty() ? std::vector<std::uint8_t>{} : fixtures::ani_file(ani));
    write_file(folder / "install.inf",
               "[Version]\r\nsignature=\"$CHICAGO$\"\r\n[Cursors]\r\nArrow = pointer_main.cur\r\n");
    write_file(folder / "blank.cur",
               fixtures::cur_file(fixtures::image(32, 32), 0, 0));  // nothing visible

    // The user picks the files in a dialog, which lets the commands read them.
    for (const char* name : {"pointer_main.cur", "install.inf", "busy.ani", "Help Select.cur", "blank.cur"})
        shell::plugin::fs_scope(app).allow_file(folder / name);

    // Two imports into one draft, one file at a time as the editor does.
    auto first = call(
        "read_native_cursor_pack",
        {{"paths", {(folder / "pointer_main.cur").string(), (folder / "install.inf").string()}}});
    ASSERT_TRUE(first) << first.error();
    const std::string draft_id = (*first)["draftId"];
    EXPECT_TRUE((*first)["hasInf"].get<bool>());
    ASSERT_EQ((*first)["candidates"].size(), 1u);
    const auto& arrow = (*first)["candidates"][0];
    EXPECT_TRUE(arrow["preview"].get<std::string>().starts_with("data:image/png;base64,iVBOR"));
    EXPECT_EQ((*first)["matches"]["Arrow"], (json{{"id", arrow["id"]}, {"source", "inf"}}));
    EXPECT_EQ(arrow["hotspots"].size(), 17u);

    auto second = call("read_native_cursor_pack",
                       {{"paths",
                         {(folder / "busy.ani").string(), (folder / "Help Select.cur").string(),
                          (folder / "blank.cur").string()}},
                        {"draftId", draft_id}});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ((*second)["draftId"], draft_id);
    ASSERT_EQ((*second)["candidates"].size(), 2u);
    EXPECT_TRUE((*second)["candidates"][0]["preview"].get<std::string>().starts_with(
        "data:image/gif;base64,R0lGODlh"));
    EXPECT_EQ((*second)["skipped"],
              json::array({json{{"name", "blank.cur"}, {"reason", "Cursor must have visible pixels"}}}));
    EXPECT_EQ((*second)["infName"], nullptr);
    EXPECT_EQ((*second)["matches"]["Wait"]["source"], "name");
    EXPECT_EQ((*second)["matches"]["Help"]["source"], "name");

    auto saved =
        call("save_native_cursor_pack", {{"draftId", draft_id},
                                         {"name", " Blue "},
                                         {"roles",
                                          {{"Arrow", arrow["id"]},
                                           {"Wait", (*second)["matches"]["Wait"]["id"]},
                                           {"Help", (*second)["matches"]["Help"]["id"]}}},
                                         {"hotspots", {{"Arrow", {{"x", 0.0}, {"y", 0.0}}}}}});
    ASSERT_TRUE(saved) << saved.error();
    const std::string pack_id = (*saved)["id"];
    EXPECT_EQ((*saved)["name"], "Blue");
    EXPECT_TRUE(fs::exists(dir / "local" / "native-cursor-packs" / pack_id / "Wait.ani"));
    EXPECT_TRUE(fs::exists(dir / "local" / "native-cursor-packs" / pack_id / "preview.png"));
    ASSERT_TRUE(call("discard_native_cursor_draft", {{"draftId", draft_id}}));
    EXPECT_FALSE(fs::exists(dir / "local" / "native-cursor-drafts" / draft_id));

    auto listed = call("list_native_cursor_packs", json::object());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 27u);
    EXPECT_EQ((*listed)[0]["id"], pack_id);
    EXPECT_FALSE((*listed)[0]["builtin"].get<bool>());
    EXPECT_EQ((*listed)[1]["id"], "shou");

    auto reopened = call("read_saved_native_cursor_pack", {{"packId", pack_id}});
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_EQ((*reopened)["candidates"].size(), 3u);
    EXPECT_EQ((*reopened)["matches"]["Wait"], (json{{"id", "saved-Wait"}, {"source", "saved"}}));
    // A saved pack has no draft folder: the page is told so, not given an empty id.
    EXPECT_TRUE((*reopened)["draftId"].is_null()) << (*reopened)["draftId"];

    // The listed skin applies as the Windows cursor set: every role it names gets its cursor.
    auto skin = ::json::read_value((*listed)[0]["skin"], skin_data_record());
    ASSERT_TRUE(skin) << skin.error();
    ASSERT_EQ(skin->native_pack->size(), 3u);
    auto set = system_cursor::prepare_cursor_set(*skin, 48);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->size(), 3u);
    system_cursor::SystemCursors cursors;
    auto applied = cursors.set_skin(*skin, 48, true);
    EXPECT_TRUE(applied) << applied.error();

    ASSERT_TRUE(call("delete_native_cursor_pack", {{"packId", pack_id}}));
    EXPECT_FALSE(fs::exists(dir / "local" / "native-cursor-packs" / pack_id));
    auto refused = call("delete_native_cursor_pack", {{"packId", "shou"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid cursor pack identifier");
}

// A .cur file that holds icon resources, as some packs ship them: imported through the page
// command with the default hot spot of every role (its hot spot fields hold planes and bit count).
TEST_F(Commands, IconResourcesInACurFileImportWithTheDefaultHotSpots) {
    const auto image = fixtures::arrow(32, 0x2060E0);
    const fs::path file = dir / "Other Pack" / "pointer.cur";
    write_file(file, fixtures::cur_file(image, 1, 32, 1));
    shell::plugin::fs_scope(app).allow_file(file);
    auto draft = call("read_native_cursor_pack", {{"paths", {file.string()}}});
    ASSERT_TRUE(draft) << draft.error();
    ASSERT_EQ((*draft)["candidates"].size(), 1u) << draft->dump();
    const auto& hotspots = (*draft)["candidates"][0]["hotspots"];
    ASSERT_EQ(hotspots.size(), 17u);
    for (auto role : system_cursor::kCursorRoles) {
        const auto [x, y] = system_cursor::default_hotspot(image, role);
        EXPECT_EQ(hotspots[std::string(role)], (json{{"x", x}, {"y", y}})) << role;
    }
    EXPECT_EQ((*draft)["matches"]["Hand"]["source"], "name");  // "pointer" names the Hand role
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack
