/*
 * Runs save_pack, list_user_packs, read_saved_pack and delete_pack against real folders, with
 * fake_converter standing in for image conversion. A test starts from the request that basic()
 * builds, changes what it needs and saves it, then compares the returned NativePack with the files
 * on disk. The id of that pack names its folder under packs and goes into later requests as
 * pack_id to rewrite it. In a request, a role value such as "1-1-1.cur" names a file of the draft,
 * while "saved-Arrow" names the file the pack already holds for that role.
 */
#include "desktop/native_cursor_pack/saved.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/native_cursor_pack/ids.h"
#include "tests/cursor_packs/test_support.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

using namespace testing;

// The order of the members matters: packs and drafts are built from dir, so dir must be declared
// before them. Its destructor removes the whole tree after each test.
struct Saved : ::testing::Test {
    ScratchDir dir;
    fs::path packs = dir / "packs";
    fs::path drafts = dir / "drafts";
    std::string draft_id = "d1";
    // A draft holding three files, as the import leaves them.
    std::string arrow = "1-1-1.cur", hand = "1-1-2.png", wait = "1-1-3.ani";
    // The packs folder is not created here, so the first save of a test has to work without it.
    void SetUp() override {
        write_file(drafts / draft_id / arrow, cur_bytes("arrow"));
        write_file(drafts / draft_id / hand, bytes_of("hand png"));
        write_file(drafts / draft_id / wait, bytes_of("wait ani"));
    }
    base::Result<NativePack> save(SaveRequest r) {
        return save_pack(packs, drafts, r, fake_converter());
    }
    // The padded name and the lower-case "hand" are deliberate: a save must trim the one and turn
    // the other into "Hand". The last two fields are the hot spots and the pack to rewrite; no
    // pack id means a new pack.
    SaveRequest basic() {
        return SaveRequest{draft_id,
                           "  My pack  ",
                           {{"Arrow", arrow}, {"hand", hand}},
                           std::nullopt,
                           std::nullopt};
    }
};

// Follows one pack through its whole life: save, list, reopen, delete. The steps build on each
// other, so the ASSERT lines stop the test before a missing result is read.
TEST_F(Saved, NewPackFilesRecordAndList) {
    auto pack = save(basic());
    ASSERT_TRUE(pack) << pack.error();
    EXPECT_EQ(pack->name, "My pack");
    EXPECT_FALSE(pack->builtin);
    const fs::path folder = packs / pack->id;
    // Files are named after the role and keep the extension of the draft file, so 1-1-1.cur
    // becomes Arrow.cur.
    EXPECT_EQ(pack->skin.native_pack->at("Arrow"), (folder / "Arrow.cur").string());
    EXPECT_EQ(pack->skin.native_pack->at("Hand"),
              (folder / "Hand.png").string());  // canonical role name
    EXPECT_EQ(pack->skin.normal, pack->skin.native_pack->at("Arrow"));
    EXPECT_EQ(pack->thumbnail, (folder / "preview.png").string());
    // The cursor is copied byte for byte; the converter's output does not replace it.
    EXPECT_EQ(read_file(folder / "Arrow.cur"), read_file(drafts / draft_id / arrow));
    EXPECT_EQ(pack->skin.size, 256.0);
    EXPECT_EQ(read_file(folder / "pack.json"), native_pack_to_json(*pack));
    EXPECT_TRUE(fs::exists(drafts / draft_id / arrow));  // the draft stays

    auto listed = list_user_packs(packs);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    // The listing is read back from disk, so equality of the whole pack also shows that no field
    // is lost on the way through pack.json.
    EXPECT_EQ(listed->front(), *pack);

    auto reopened = read_saved_pack(packs, pack->id, fake_converter());
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_FALSE(reopened->draft_id);
    ASSERT_EQ(reopened->candidates.size(), 2u);
    EXPECT_EQ(reopened->candidates[0].id, "saved-Arrow");
    EXPECT_EQ(reopened->candidates[0].name, "Arrow.cur");
    // The candidate ids given on reopening have the same "saved-" form that a SaveRequest accepts,
    // so an editor can send them back unchanged.
    EXPECT_EQ(reopened->matches.at("Hand"), (RoleMatch{"saved-Hand", "saved"}));

    ASSERT_TRUE(delete_pack(packs, pack->id));
    EXPECT_FALSE(fs::exists(folder));
    // Deleting a pack that is already gone counts as success, but a malformed identifier is still
    // an error.
    EXPECT_TRUE(delete_pack(packs, pack->id));
    EXPECT_EQ(delete_pack(packs, "shou").error(), "Invalid cursor pack identifier");
}

TEST_F(Saved, RefusedSaves) {
    // The character takes three bytes in UTF-8, so the name is 192 bytes long. It passes only if
    // the limit of 64 counts characters and not bytes.
    const std::string name64 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "名";
        return s;
    }();
    // Applies one change to a fresh basic() request, so a case differs from an accepted request in
    // that change alone.
    auto with = [&](auto change) {
        SaveRequest r = basic();
        change(r);
        return r;
    };
    struct Case {
        std::string title;
        SaveRequest request;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"64 multi-byte characters", with([&](SaveRequest& r) { r.name = name64; }), ""},
        {"65 characters", with([&](SaveRequest& r) { r.name = name64 + "x"; }),
         "A cursor pack name must contain 1\u201364 characters"},
        {"only white space", with([](SaveRequest& r) { r.name = " \t\u3000"; }),
         "A cursor pack name must contain 1\u201364 characters"},
        {"only arrow in lower case", with([&](SaveRequest& r) {
             // Role names are otherwise accepted in any case, as "hand" is in basic(), but the
             // required normal cursor must be present under the exact key "Arrow".
             r.roles = {{"arrow", arrow}};
         }),
         "A normal cursor is required"},
        {"arrow beside Arrow", with([&](SaveRequest& r) {
             // Two keys that mean the same role are not an error. Both name the same file here, so
             // the case does not settle which of them wins.
             r.roles = {{"Arrow", arrow}, {"arrow", arrow}};
         }),
         ""},
        {"unknown role", with([&](SaveRequest& r) { r.roles["Pointer"] = hand; }),
         "Invalid Windows cursor role"},
        {"extension in capitals", with([&](SaveRequest& r) { r.roles["Help"] = "1-1-2.PNG"; }),
         "Invalid cursor resource"},
        {"no dot", with([&](SaveRequest& r) { r.roles["Help"] = "112"; }),
         "Invalid cursor resource"},
        {"dot inside the id", with([&](SaveRequest& r) { r.roles["Help"] = "1.1.png"; }),
         "Invalid cursor pack identifier"},
        {"path in the value", with([&](SaveRequest& r) { r.roles["Help"] = "../../x.png"; }),
         "Invalid cursor pack identifier"},
        {"no draft", with([&](SaveRequest& r) { r.draft_id.reset(); }), "Missing cursor draft"},
        {"bad draft id", with([&](SaveRequest& r) { r.draft_id = "../d1"; }),
         "Invalid cursor pack identifier"},
        {"saved- without a pack", with([&](SaveRequest& r) { r.roles["Help"] = "saved-Help"; }),
         "Invalid saved cursor resource"},
        {"hot spot key not canonical", with([](SaveRequest& r) {
             // Hot spot keys get no case folding, unlike the role keys: "arrow" is refused
             // although the request has an Arrow image.
             r.hotspots = HotspotMap{{"arrow", {0, 0}}};
         }),
         "Invalid cursor hotspot"},
        {"hot spot x of 1", with([](SaveRequest& r) {
             // The upper bound is inclusive: 1 passes here and 1.0001 fails in the next case.
             r.hotspots = HotspotMap{{"Arrow", {1, 0}}};
         }),
         ""},
        {"hot spot above 1", with([](SaveRequest& r) {
             r.hotspots = HotspotMap{{"Arrow", {1.0001, 0}}};
         }),
         "Invalid cursor hotspot"},
        {"hot spot NaN", with([](SaveRequest& r) {
             // Comparisons with NaN are false, so a check written as "below 0 or above 1" would
             // let it through.
             r.hotspots = HotspotMap{{"Arrow", {std::nan(""), 0}}};
         }),
         "Invalid cursor hotspot"},
        {"hot spot without image", with([](SaveRequest& r) {
             // Wait is a known role, but basic() gives images only to Arrow and Hand.
             r.hotspots = HotspotMap{{"Wait", {0, 0}}};
         }),
         "Invalid cursor hotspot"},
        {"unknown pack", with([](SaveRequest& r) { r.pack_id = "abc"; }), "os error"},
        {"normal image that does not convert", with([&](SaveRequest& r) {
             // The file is written while the table is being built, before the first save. It must
             // exist under a well-formed name so that the converter, which rejects "broken", is
             // what fails.
             write_file(drafts / draft_id / "2-2-2.png", bytes_of("broken"));
             r.roles["Arrow"] = "2-2-2.png";
         }),
         "Could not render cursor"},
    };
    for (const auto& c : cases) {
        auto r = save(c.request);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.title << ": " << r.error();
        } else {
            ASSERT_FALSE(r) << c.title;
            // Only a part of the message is compared, because an "os error" text also holds
            // details that depend on the system.
            EXPECT_NE(r.error().find(c.error), std::string::npos) << c.title << ": " << r.error();
        }
    }
    // Failed first saves leave no folder behind: only the accepted ones are there.
    auto listed = list_user_packs(packs);
    ASSERT_TRUE(listed);
    // The three accepted cases are the 64-character name, arrow beside Arrow, and the hot spot at
    // 1.
    EXPECT_EQ(listed->size(), 3u);
    // Counts the raw folder entries as well, since the listing skips folders it cannot open and
    // would hide a half-written pack.
    EXPECT_EQ(std::distance(fs::directory_iterator(packs), fs::directory_iterator()), 3);
}

// Rewrites one pack several times under the same id. Each save starts from the record the one
// before it left, so the order of the steps matters.
TEST_F(Saved, RewritingAPack) {
    SaveRequest first = basic();
    first.roles["Wait"] = wait;
    // These values differ from those of fake_converter (0.25, 0.5 and 0.5, 0.125), so the later
    // checks can tell kept hot spots from freshly converted ones.
    first.hotspots = HotspotMap{{"Arrow", {0.1, 0.2}}, {"Hand", {0.3, 0.4}}};
    auto pack = save(first);
    ASSERT_TRUE(pack) << pack.error();
    const fs::path folder = packs / pack->id;
    // Taken before the rewrite, because the path of the preview stays the same even if the file is
    // written again.
    const auto old_preview_time = fs::last_write_time(folder / "preview.png");

    // Keep Arrow and Wait, replace Hand: one assets- folder with just the new file, no new preview,
    // and the hot spot of the replaced file is dropped.
    SaveRequest second{draft_id,
                       "Renamed",
                       {{"Arrow", "saved-Arrow"}, {"Wait", "saved-Wait"}, {"Hand", hand}},
                       std::nullopt,
                       pack->id};
    auto rewritten = save(second);
    ASSERT_TRUE(rewritten) << rewritten.error();
    EXPECT_EQ(rewritten->id, pack->id);
    EXPECT_EQ(rewritten->thumbnail, pack->thumbnail);
    EXPECT_EQ(fs::last_write_time(folder / "preview.png"), old_preview_time);
    // Arrow keeps 0.1, 0.2 from the first save. Hand loses 0.3, 0.4 and does not get the
    // converter's value in its place.
    EXPECT_EQ(rewritten->skin.native_hotspots, (HotspotMap{{"Arrow", {0.1, 0.2}}}));
    std::vector<fs::path> assets;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("assets-")) assets.push_back(e.path());
    ASSERT_EQ(assets.size(), 1u);
    // Only the new Hand file is in there; Arrow and Wait are kept where they were, not copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(assets[0]), fs::directory_iterator()), 1);
    EXPECT_EQ(rewritten->skin.native_pack->at("Hand"), (assets[0] / "Hand.png").string());
    EXPECT_TRUE(fs::exists(folder / "Hand.png"));  // old files stay

    // An empty hot spot map removes them all.
    SaveRequest third{std::nullopt, "Renamed", {{"Arrow", "saved-Arrow"}}, HotspotMap{}, pack->id};
    // No draft is needed when all the roles name saved files.
    auto cleared = save(third);
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_TRUE(cleared->skin.native_hotspots.empty());

    // A failed rewrite keeps the old record and removes its own assets- folder.
    const std::string before = read_file(folder / "pack.json");
    // Arrow is valid and Help names a draft file that does not exist, so the save fails on one
    // file of an otherwise good request.
    SaveRequest bad{
        draft_id, "X", {{"Arrow", arrow}, {"Help", "9-9-9.png"}}, std::nullopt, pack->id};
    EXPECT_FALSE(save(bad));
    EXPECT_EQ(read_file(folder / "pack.json"), before);
    std::size_t asset_folders = 0;
    for (const auto& e : fs::directory_iterator(folder))
        asset_folders += e.path().filename().string().starts_with("assets-");
    // The one folder is from the second save. The third brought no new file, so a count of 2 would
    // mean the failed save left its folder behind.
    EXPECT_EQ(asset_folders, 1u);
}

// Edits pack.json by hand so that three roles point outside the pack folder: by an absolute path,
// by ".." steps and by a network share.
TEST_F(Saved, StoredPathsStayInsideTheirPack) {
    auto pack = save(basic());
    ASSERT_TRUE(pack) << pack.error();
    const fs::path folder = packs / pack->id;
    // The file really exists, so a refusal must come from its place and not from a failed read.
    write_file(dir / "outside.png", bytes_of("outside"));
    NativePack tampered = *pack;
    (*tampered.skin.native_pack)["Help"] = (dir / "outside.png").string();
    (*tampered.skin.native_pack)["Wait"] = (folder / ".." / ".." / "outside.png").string();
    (*tampered.skin.native_pack)["Pin"] = "\\\\server\\share\\pin.png";
    write_file(folder / "pack.json", native_pack_to_json(tampered));

    base::log::Capture log;
    auto reopened = read_saved_pack(packs, pack->id, fake_converter());
    ASSERT_TRUE(reopened) << reopened.error();
    const std::string outside = "Not inside the pack folder";
    // The order is that of the role names, Help, Pin, Wait, and not the order in which they were
    // set above.
    EXPECT_EQ(reopened->skipped, (std::vector<SkippedFile>{{"outside.png", outside}, {"pin.png", outside},
                                                           {"outside.png", outside}}));
    // The paths must be turned down before a read is tried, so the message for failed reads may
    // not appear.
    EXPECT_FALSE(log.contains("Could not read saved cursor asset"));
    for (const char* role : {"Help", "Wait", "Pin"}) {
        SaveRequest r{std::nullopt,
                      "n",
                      {{"Arrow", "saved-Arrow"}, {role, std::string("saved-") + role}},
                      std::nullopt,
                      pack->id};
        // Reopening merely skips such a file, but a save that asks for it fails as a whole.
        auto saved = save(r);
        ASSERT_FALSE(saved) << role;
        EXPECT_EQ(saved.error(), "Invalid saved cursor resource") << role;
    }
}

TEST_F(Saved, ListingSkipsWhatWouldNotOpen) {
    auto good = save(basic());
    ASSERT_TRUE(good);
    // Saving the same request twice gives two packs with ids of their own.
    auto other = save(basic());
    ASSERT_TRUE(other);
    fs::create_directories(packs / "abc");               // no pack.json
    write_file(packs / "abd" / "pack.json", "{broken");  // does not parse
    write_file(packs / "not-an-id!" / "pack.json", read_file(packs / good->id / "pack.json"));
    write_file(packs / "fff" / "pack.json",
               read_file(packs / good->id / "pack.json"));  // another id inside
    write_file(packs / "plain-file", "x");
    base::log::Capture log;
    auto listed = list_user_packs(packs);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    // The list is ordered by id, whatever order the folders are found in.
    EXPECT_LT((*listed)[0].id, (*listed)[1].id);
    EXPECT_TRUE(log.contains("Cursor pack identifier does not match its metadata"));
    // Listing and opening must agree: what is listed opens, and the mismatched "fff" is refused
    // with the text that the listing logs.
    for (const auto& pack : *listed) EXPECT_TRUE(read_saved_pack(packs, pack.id, fake_converter()));
    EXPECT_EQ(read_saved_pack(packs, "fff", fake_converter()).error(),
              "Cursor pack identifier does not match its metadata");
    // A packs folder that does not exist yet is an empty list, not an error.
    auto none = list_user_packs(dir / "no-such-folder");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack
