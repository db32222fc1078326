/*
 * Checks the data side of native cursor packs: identifiers, file kinds, JSON records and the
 * built-in catalog. The JSON tests feed text to a reader and look at the value or at the start of
 * the error text; a full pack is also written out and read back. The catalog tests build skins
 * from a resource folder path, then send stored skins through the resolver to see which are
 * rebuilt, dropped or left alone. Readers hand back either a value or an error string, so a test
 * settles which one it has before looking inside.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "desktop/native_cursor_pack/builtin.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/records.h"
#include "desktop/native_cursor_pack/roles.h"
#include "tests/cursor_packs/test_support.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

TEST(Identifiers, FormValidityAndKinds) {
    // The three numbers become lower-case hex without padding, joined by dashes: 6700 is 0x1a2c,
    // so the middle part reads 1a2c.
    EXPECT_EQ(format_id(1'700'000'000'000ull, 6700, 0), "18bcfe56800-1a2c-0");
    EXPECT_EQ(format_id(0, 0, 0), "0-0-0");
    // One counter for every identifier, whatever it names, also across threads.
    std::set<std::string> ids;
    // Guards ids, which four threads fill at once. new_id is called before the lock is taken, so
    // the threads really compete for the counter.
    std::mutex m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto id = new_id();
                std::lock_guard lock(m);
                EXPECT_TRUE(is_valid_id(id)) << id;
                // Keeps only the part after the last dash, the counter. Ids that differ in their
                // other parts but repeat a count then collapse into one entry, so a repeat cannot
                // hide.
                ids.insert(id.substr(id.rfind('-') + 1));
            }
        });
    // The set is read below without the lock, so every thread must have ended first.
    for (auto& t : threads) t.join();
    // 4 threads with 200 ids each need 800 different counts; a number handed out twice would leave
    // the set smaller.
    EXPECT_EQ(ids.size(), 800u);
    // Declarators are evaluated left to right, so a is drawn before b, and with the threads joined
    // no other thread of this test can take a number in between. The counter is hex text and must
    // be parsed in base 16.
    const auto a = new_id(), b = new_id();
    EXPECT_EQ(std::stoull(b.substr(b.rfind('-') + 1), nullptr, 16),
              std::stoull(a.substr(a.rfind('-') + 1), nullptr, 16) + 1);

    struct Case {
        std::string id;
        bool valid;
    };
    // An id is not empty, has at most 80 characters and holds only hex digits of either case and
    // dashes: 80 characters pass, 81 fail, and g is the first letter past the hex digits. Refusing
    // dots and both slashes matters because an id also names a folder below the packs folder.
    for (const auto& c : std::vector<Case>{{"0-0-0", true},
                                           {std::string(80, 'a'), true},
                                           {"ABC-DEF", true},
                                           {"", false},
                                           {std::string(81, '1'), false},
                                           {"abcg", false},
                                           {"a.b", false},
                                           {"a/b", false},
                                           {"..", false},
                                           {"a\\b", false},
                                           {"a b", false}}) {
        EXPECT_EQ(is_valid_id(c.id), c.valid) << c.id;
    }
    struct Kind {
        std::string name;
        std::optional<AssetKind> kind;
    };
    // The kind comes from the text after the last dot of the file name, in any letter case. In
    // x.y/arrow the dot belongs to the folder, so there is no extension, and name. ends in an
    // empty one.
    for (const auto& c : std::vector<Kind>{{"Arrow.PNG", AssetKind::Png},
                                           {"a.cur", AssetKind::Cur},
                                           {"b.AnI", AssetKind::Ani},
                                           {"i.inf", AssetKind::Inf},
                                           {"x.cursor", std::nullopt},
                                           {"x.y/arrow", std::nullopt},
                                           {"name.", std::nullopt},
                                           {"noext", std::nullopt},
                                           {"a.zip", std::nullopt}}) {
        EXPECT_EQ(asset_kind(c.name), c.kind) << c.name;
    }
    // Archives are recognised by a separate check; asset_kind gives no kind for a.zip above.
    EXPECT_TRUE(is_zip_name("Pack.ZIP"));
}

TEST(PackRecords, ReaderAcceptsAndRefuses) {
    // The numbers are integers in the text although the record holds doubles: 256 must be read as
    // 256.0.
    const std::string skin =
        R"({"encrypted":false,"normal":"n","left":"","right":"","offset_x":0,"offset_y":0,"size":256})";
    // The extra text lands inside the outer object, right after the skin, so it must be empty or
    // start with a comma.
    auto pack = [&](std::string rest) {
        return R"({"id":"1-2-3","name":"N","thumbnail":"t","skin":)" + skin + rest + "}";
    };

    auto ok = native_pack_from_json(pack(""));
    ASSERT_TRUE(ok) << ok.error();
    // A missing builtin means false, and a missing native_pack leaves the optional empty; neither
    // is an error.
    EXPECT_FALSE(ok->builtin);
    EXPECT_FALSE(ok->skin.native_pack);
    EXPECT_EQ(ok->skin.size, 256.0);
    // Unknown fields are skipped, nested values included, and reading goes on to the field after
    // them.
    EXPECT_TRUE(native_pack_from_json(pack(R"(,"extra":[1,{"a":null}],"builtin":true)"))->builtin);

    struct Bad {
        std::string text;
        std::string error;
    };
    // Leaving a field out and giving it as null are different things: builtin and native_hotspots
    // may be absent, but null is refused for both. A field given twice is refused in the pack and
    // in the skin within it, and so is a second record after the first.
    const std::vector<Bad> bad = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {pack(R"(,"builtin":null)"), "invalid type: null, expected a boolean"},
        {pack(R"(,"builtin":1)"), "invalid type: integer `1`, expected a boolean"},
        {pack(R"(,"id":"x")"), "duplicate field `id`"},
        {R"({"id":"1","name":"n"})", "missing field `thumbnail`"},
        {pack("") + pack(""), "trailing characters"},
        {R"({"id":"1","name":"n","thumbnail":"t","skin":{"encrypted":false,"normal":"n","left":"","right":"","offset_x":0,"offset_y":0,"size":1,"size":2}})",
         "duplicate field `size`"},
        {R"({"id":"1","name":"n","thumbnail":"t","skin":{"encrypted":false,"normal":"n","left":"","right":"","offset_x":0,"offset_y":0,"size":1,"native_hotspots":null}})",
         "invalid type: null, expected a map"},
    };
    for (const auto& c : bad) {
        auto r = native_pack_from_json(c.text);
        ASSERT_FALSE(r) << c.text;
        // Only the start of the message is compared, because the position follows it; the next
        // check makes sure that a position is there.
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
        EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
    }

    // Written compactly in the declared order, and read back to the same record.
    NativePack full{"a-b", "名字", "C:\\p\\preview.png", {}, false};
    full.skin.normal = "C:\\p\\Arrow.cur";
    full.skin.size = 256;
    // The map is wrapped in an optional, so a skin with no pack stays distinct from one with an
    // empty map.
    full.skin.native_pack = cursor_protocol::NativePackMap{{"Arrow", "C:\\p\\Arrow.cur"}};
    full.skin.native_hotspots = {{"Arrow", {0.5, 1}}};
    const std::string text = native_pack_to_json(full);
    // Doubles keep a decimal part even when whole, so 256 is written as 256.0 and the hotspot's 1
    // as 1.0. Backslashes are doubled, while the Chinese name stays as plain UTF-8.
    EXPECT_EQ(
        text,
        R"({"id":"a-b","name":"名字","thumbnail":"C:\\p\\preview.png","skin":{"encrypted":false,"normal":"C:\\p\\Arrow.cur","left":"","right":"","offset_x":0.0,"offset_y":0.0,"size":256.0,"native_pack":{"Arrow":"C:\\p\\Arrow.cur"},"native_hotspots":{"Arrow":{"x":0.5,"y":1.0}}},"builtin":false})");
    // The result is compared with the record itself, so a read that fails also fails here.
    EXPECT_EQ(native_pack_from_json(text), full);
}

// pack.json is read only up to its cap: a planted huge file is refused, not read whole.
TEST(PackRecords, PackJsonIsCappedAtOneMebibyte) {
    using namespace testing;
    ScratchDir dir;
    // The padding below is the cap minus the record's length in unsigned arithmetic, so the record
    // must stay shorter than the cap or the count would wrap to a huge number.
    const std::string record =
        R"({"id":"1-2-3","name":"N","thumbnail":"t","skin":{"encrypted":false,"normal":"n","left":"","right":"","offset_x":0,"offset_y":0,"size":256}})";
    const fs::path file = dir / "packs" / "1-2-3" / "pack.json";
    // White space after the record pads it to the size under test.
    write_file(file, record + std::string(kMaxPackJsonBytes - record.size(), ' '));
    // A file of exactly the cap is still accepted: the limit is inclusive.
    auto exact = read_pack_json(dir / "packs", "1-2-3");
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->name, "N");
    // One more space is still valid JSON, so nothing but the size can be the reason for the
    // refusal.
    write_file(file, record + std::string(kMaxPackJsonBytes - record.size() + 1, ' '));
    EXPECT_EQ(read_pack_json(dir / "packs", "1-2-3"), base::Result<NativePack>(std::unexpected(std::string(kPackJsonTooLarge))));
}

TEST(PackRecords, DraftJsonAndPreview) {
    // Three bytes make four characters and a shorter tail is filled with =, so one byte ends in
    // two of them and two bytes in one. FB FF starts with the six-bit values 62 and 63, which are
    // + and /.
    EXPECT_EQ(base64(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(base64(std::vector<std::uint8_t>{'f'}), "Zg==");
    EXPECT_EQ(base64(std::vector<std::uint8_t>{'f', 'o'}), "Zm8=");
    EXPECT_EQ(base64(std::vector<std::uint8_t>{'f', 'o', 'o'}), "Zm9v");
    EXPECT_EQ(base64(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");

    // The bytes GIF encode to R0lG in the preview below, and the format string gif becomes part of
    // its image type.
    ConvertedCursor gif{{'G', 'I', 'F'}, "gif", {{"Wait", {0, 1}}, {"Arrow", {0.5, 0.5}}}};
    NativeCursorDraft draft;
    draft.has_inf = true;
    draft.candidates.push_back(make_candidate("1-2-3.ani", "busy.ani", gif));
    // The roles go in unsorted and must come out in byte order. NWPen precedes No because the
    // capital W sorts before the small o.
    draft.matches["NWPen"] = {"1-2-3.ani", "name"};
    draft.matches["No"] = {"1-2-3.ani", "inf"};
    draft.matches["AppStarting"] = {"1-2-3.ani", "inf"};
    draft.matches["Arrow"] = {"1-2-3.ani", "inf"};
    draft.skipped = {{"bad.cur", "Not a cursor or icon file"}};
    draft.inf_name = "p/install.inf";
    // An unset draft id is written as null rather than left out. Hotspots are sorted by role as
    // well, so Arrow precedes Wait although Wait was given first.
    EXPECT_EQ(
        draft_to_json(draft),
        R"({"draftId":null,"hasInf":true,"candidates":[{"id":"1-2-3.ani","name":"busy.ani","preview":"data:image/gif;base64,R0lG",)"
        R"("hotspots":{"Arrow":{"x":0.5,"y":0.5},"Wait":{"x":0.0,"y":1.0}}}],)"
        R"("matches":{"AppStarting":{"id":"1-2-3.ani","source":"inf"},"Arrow":{"id":"1-2-3.ani","source":"inf"},)"
        R"("NWPen":{"id":"1-2-3.ani","source":"name"},"No":{"id":"1-2-3.ani","source":"inf"}},"skipped":[{"name":"bad.cur","reason":"Not a cursor or icon file"}],"infName":"p/install.inf"})");
}

TEST(Catalog, RecordsReadTheirForms) {
    // An entry may also be an array, read by position as id, name, roles and hotspots. Two
    // elements are too few because roles has to be there, even if only as null.
    json::TextSource two(R"(["a","b"])");
    auto short_entry = pack_entry_from_json(two);
    ASSERT_FALSE(short_entry);
    EXPECT_TRUE(short_entry.error().starts_with(
        "invalid length 2, expected struct PackEntry with 4 elements"))
        << short_entry.error();
    // With three elements the roles are null and the missing fourth, hotspots, becomes an empty
    // map.
    json::TextSource three(R"(["a","b",null])");
    auto entry = pack_entry_from_json(three);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_FALSE(entry->roles);
    EXPECT_TRUE(entry->hotspots.empty());
    // In the object form null is fine for roles, which is optional, but not for hotspots, which is
    // a plain map.
    json::TextSource null_hotspots(R"({"id":"a","name":"b","roles":null,"hotspots":null})");
    auto refused = pack_entry_from_json(null_hotspots);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid type: null, expected a map"))
        << refused.error();

    // A repeated key inside a map is no error and the last value wins, unlike a repeated field of
    // a record, which the pack reader refuses.
    auto twice = catalog_from_json(R"({"roles":{"Arrow":"a.cur","Arrow":"b.cur"},"packs":[]})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->roles.at("Arrow"), "b.cur");
    EXPECT_TRUE(twice->packs.empty());
    auto text_x = catalog_from_json(
        R"({"roles":{},"packs":[{"id":"a","name":"b","hotspots":{"Arrow":{"x":"1","y":0}}}]})");
    ASSERT_FALSE(text_x);
    EXPECT_TRUE(text_x.error().starts_with("invalid type: string \"1\", expected f64"))
        << text_x.error();
}

TEST(Catalog, BuiltInPacks) {
    const auto& catalog = builtin::catalog();
    ASSERT_EQ(catalog.packs.size(), 26u);
    EXPECT_EQ(catalog.roles.size(), 17u);
    for (const auto& role : kCursorRoles)
        EXPECT_TRUE(catalog.roles.contains(std::string(role.name))) << role.name;

    // The test creates no such folder. The expected paths are simply this folder, the pack id and
    // a file name joined together.
    const std::filesystem::path dir =
        std::filesystem::path("/opt/app") / "resources" / "native-cursors";
    const auto packs = builtin::list_builtin_packs(dir);
    ASSERT_EQ(packs.size(), 26u);
    EXPECT_EQ(packs.front().id, "shou");
    EXPECT_EQ(packs.back().id, "fensejiantou");
    for (const auto& pack : packs) {
        EXPECT_TRUE(pack.builtin);
        EXPECT_EQ(pack.thumbnail, (dir / pack.id / "preview.png").string());
        ASSERT_TRUE(pack.skin.native_pack);
        EXPECT_EQ(pack.skin.native_pack->size(), 17u) << pack.id;
        EXPECT_EQ(pack.skin.size, 256.0);
        EXPECT_FALSE(pack.skin.encrypted);
    }
    const auto& shou = packs.front().skin;
    EXPECT_EQ(shou.normal, (dir / "shou" / "preview.png").string());
    // 15 of the 17 roles have a hotspot, and the next two lines name the roles without one.
    EXPECT_EQ(shou.native_hotspots.size(), 15u);
    EXPECT_FALSE(shou.native_hotspots.contains("AppStarting"));
    EXPECT_FALSE(shou.native_hotspots.contains("Wait"));
    // Both fractions are exact in binary, 9/64 and 1/8, so comparing doubles for equality is
    // sound.
    EXPECT_EQ(shou.native_hotspots.at("Arrow"), (CursorHotspot{0.140625, 0.125}));
    EXPECT_EQ(shou.native_pack->at("Person"), (dir / "shou" / "link.png").string());
    // This pack uses a .cur file, a format that stores its own hotspot, and its record lists none.
    const auto& jiaobian = packs[1].skin;
    EXPECT_EQ(jiaobian.normal, (dir / "jiaobian" / "default.cur").string());
    EXPECT_TRUE(jiaobian.native_hotspots.empty());
    EXPECT_EQ(builtin::find_pack("dashubiao"), nullptr);
}

TEST(Catalog, ResolvingStoredSkins) {
    const std::filesystem::path dir = "/new/resources/native-cursors";
    // Counts calls of the resolver, so that the end of the test can show when it is not called.
    int lookups = 0;
    builtin::DirResolver resolver = [&]() -> base::Result<std::filesystem::path> {
        ++lookups;
        return dir;
    };
    auto overlay = [](std::string normal, bool encrypted) {
        SkinData s;
        s.encrypted = encrypted;
        s.normal = std::move(normal);
        s.size = 128;
        return s;
    };
    // The path is copied, not moved, because it is needed twice: as the normal image and as the
    // Arrow file.
    auto pack_skin = [](std::string normal) {
        SkinData s;
        s.normal = normal;
        s.native_pack = cursor_protocol::NativePackMap{{"Arrow", normal}};
        return s;
    };
    // A resolved skin must equal one built anew from the catalog and the current folder, with
    // nothing kept from the stored one.
    const SkinData fresh_shou = builtin::builtin_skin_data(*builtin::find_pack("shou"), dir);
    const SkinData fresh_qianbi = builtin::builtin_skin_data(*builtin::find_pack("qianbi"), dir);
    struct Case {
        std::string title;
        std::optional<SkinData> in;
        std::optional<SkinData> out;
    };
    const SkinData user_overlay = overlay("C:\\Users\\me\\skin.png", false);
    const SkinData user_pack = pack_skin("C:\\Users\\me\\native-cursor-packs\\1-2-3\\Arrow.cur");
    const SkinData direct = pack_skin("C:\\old\\native-cursors\\default.cur");
    const SkinData cased = pack_skin("C:\\old\\Native-Cursors\\qianbi\\default.cur");
    // An encrypted overlay is looked up by its file name without the extension: shou is a pack and
    // gets a fresh skin, dashubiao is not and gives nothing. A pack skin is looked up by the
    // folder after native-cursors, with either kind of slash. If that folder is missing or the
    // letter case differs, the skin counts as the user's and comes back unchanged, as does an
    // encrypted skin with an empty path.
    const std::vector<Case> cases = {
        {"encrypted overlay skin of a built-in pack", overlay("C:\\app\\skins\\shou.webp", true),
         fresh_shou},
        {"encrypted overlay skin without a pack", overlay("C:\\app\\skins\\dashubiao.webp", true),
         std::nullopt},
        {"pack skin stored before the installation moved",
         pack_skin("D:\\old\\resources\\native-cursors\\qianbi\\default.cur"), fresh_qianbi},
        {"pack skin in a folder that is no catalog id",
         pack_skin("D:/x/native-cursors/nothere/default.cur"), std::nullopt},
        {"user overlay skin", user_overlay, user_overlay},
        {"saved user pack", user_pack, user_pack},
        {"directly in native-cursors", direct, direct},
        {"letter case differs", cased, cased},
        {"empty encrypted normal", overlay("", true), overlay("", true)},
    };
    for (const auto& c : cases) {
        auto r = builtin::resolve_builtin_skin(c.in, resolver);
        ASSERT_TRUE(r) << c.title;
        EXPECT_EQ(*r, c.out) << c.title;
    }
    // The cases above may have raised the count. Without a stored skin there is nothing to look
    // up, so the resolver must stay unused.
    lookups = 0;
    auto none = builtin::resolve_builtin_skin(std::nullopt, resolver);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(lookups, 0);
    // The name matches a pack, so the folder is needed, and the resolver's own error must come
    // back unchanged.
    auto failing = builtin::resolve_builtin_skin(
        overlay("shou.webp", true), []() -> base::Result<std::filesystem::path> {
            return std::unexpected(std::string("no resources"));
        });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error(), "no resources");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack
