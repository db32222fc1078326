/*
 * Runs cursor import over files written to a scratch folder and checks the draft it returns, the
 * files left on disk and the exact refusal texts. Picked paths go through
 * import_native_cursor_files, which stores accepted images in a draft folder, turns each into a
 * candidate with a preview, and matches candidates to cursor roles by file name or by an INF. Most
 * tests use the fake converter, so plain words can stand for image data. ZIP handling is covered
 * both through whole imports and by direct calls to the entry name helpers. The last test feeds
 * damaged archives and random INF bytes, where either an answer or an error text is accepted.
 */
#include "desktop/native_cursor_pack/import.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/log.h"
#include "desktop/native_cursor_pack/ids.h"
#include "desktop/native_cursor_pack/records.h"
#include "desktop/native_cursor_pack/roles.h"
#include "desktop/native_cursor_pack/text.h"
#include "desktop/native_cursor_pack/zip_reader.h"
#include "system_cursor/image.h"
#include "system_cursor/test_fixtures.h"
#include "tests/cursor_packs/test_support.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

using namespace testing;

// The drafts path is built from dir, so dir has to stay declared first. The folder itself is not
// created here, which lets tests tell whether an import left anything behind.
struct Import : ::testing::Test {
    ScratchDir dir;
    fs::path drafts = dir / "drafts";
    // Picked files live beside the drafts folder, not in it, so they don't disturb draft_count.
    // Using a name again in one test overwrites the earlier file.
    fs::path picked(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir / "picked" / name;
        write_file(p, bytes);
        return p;
    }
    // Without a draft id the import starts a new draft; with one it adds to that draft. The fake
    // converter takes made-up bytes as images, while content made from the word "broken" comes
    // back as "Could not render cursor".
    base::Result<NativeCursorDraft> run(std::vector<std::string> paths,
                                        std::optional<std::string> draft = std::nullopt) {
        return import_native_cursor_files(drafts, paths, draft, fake_converter());
    }
    std::size_t draft_count() {
        std::error_code ec;
        // A directory_iterator on a missing folder throws, so a drafts folder that was never
        // created counts as zero drafts.
        if (!fs::exists(drafts, ec)) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(drafts), fs::directory_iterator()));
    }
};

// Seven paths go in and three candidates come out: arrow, busy, and arrow again. Two files are
// reported as skipped, while the text file and the folder are passed over without a report.
TEST_F(Import, PickedFilesBecomeCandidatesOfANewDraft) {
    const auto arrow = picked("Arrow.PNG", bytes_of("png arrow"));
    const auto busy = picked("busy.ani", bytes_of("RIFF ani"));
    // The third and fourth bytes hold the resource type, low byte first: 1 is an icon, 2 a cursor.
    // Here it reads 3, so the file is refused by its header, before conversion matters.
    const auto odd = picked("odd.cur", std::vector<std::uint8_t>{0, 0, 3, 0, 9});
    // This one has a proper cursor header and fails later, in the converter, which gives the
    // second kind of skip reason.
    const auto broken = picked("help.cur", cur_bytes("broken"));
    const auto readme = picked("readme.txt", bytes_of("hello"));
    fs::create_directories(dir / "picked" / "icons");
    base::log::Capture log;
    auto draft =
        run(path_list({arrow, busy, odd, broken, readme, dir / "picked" / "icons", arrow}));
    ASSERT_TRUE(draft) << draft.error();
    // The folder path below dereferences draft_id, so a missing id has to stop the test here.
    ASSERT_TRUE(draft->draft_id);
    ASSERT_EQ(draft->candidates.size(), 3u);
    EXPECT_FALSE(draft->has_inf);
    // Every skipped file says why, in the answer and in the log, and the log names it.
    EXPECT_EQ(draft->skipped, (std::vector<SkippedFile>{{"odd.cur", "Not a cursor or icon file"},
                                                        {"help.cur", "Could not render cursor"}}));
    EXPECT_TRUE(log.contains("Skipping invalid cursor asset: odd.cur: Not a cursor or icon file"));
    EXPECT_TRUE(log.contains("Skipping invalid cursor asset: help.cur: Could not render cursor"));
    EXPECT_FALSE(draft->inf_name);

    const fs::path folder = drafts / *draft->draft_id;
    const auto& png = draft->candidates[0];
    EXPECT_EQ(png.name, "Arrow.PNG");
    // The picked name keeps its capitals, but the stored file's extension is lower case:
    // "Arrow.PNG" gets an id ending in ".png".
    EXPECT_TRUE(png.id.ends_with(".png"));
    EXPECT_EQ(read_file(folder / png.id), "png arrow");  // stored as picked
    // Animations are previewed as GIF. The fake converter hands back its input, so the payload is
    // simply the picked bytes in base64.
    EXPECT_EQ(draft->candidates[1].preview,
              "data:image/gif;base64," + base64(bytes_of("RIFF ani")));
    EXPECT_NE(draft->candidates[2].id, png.id);      // the same file twice: two candidates
    EXPECT_FALSE(draft->matches.contains("Arrow"));  // two files named arrow
    // The name "busy" leads to the Wait role, and only one candidate carries it, so the match
    // stands where the doubled arrow above got none.
    EXPECT_EQ(draft->matches.at("Wait").id, draft->candidates[1].id);
}

TEST_F(Import, LimitsAndRefusals) {
    const auto png = picked("a.png", bytes_of("png"));
    // One path over the limit of 96. They name a text file that was never written, so the number
    // of paths alone causes the refusal, not their kind or content.
    std::vector<std::string> many(97, (dir / "picked" / "ignored.txt").string());
    EXPECT_EQ(run(many).error(), "Too many files selected");
    // A path ending in a separator has an empty file name, and ".." is a name that points at a
    // folder. Neither can name a cursor.
    EXPECT_EQ(run({(dir / "picked" / "").string()}).error(), "Invalid cursor file name");
    EXPECT_EQ(run({(dir / "picked" / "..").string()}).error(), "Invalid cursor file name");

    // Exactly 8 MiB passes, one byte more does not.
    const auto exact = picked("exact.png", std::vector<std::uint8_t>(kMaxAssetBytes, 'x'));
    const auto over = picked("over.png", std::vector<std::uint8_t>(kMaxAssetBytes + 1, 'x'));
    EXPECT_TRUE(run({exact.string()}));
    EXPECT_EQ(run({over.string()}).error(), "Cursor pack exceeds the per-file or file-count limit (8 MiB per file, 96 files, 512-byte names)");
    // Six of 8 MiB fill the 48 MiB; a seventh non-empty one is too much.
    std::vector<std::string> seven(6, exact.string());
    // The sum counts picks, not distinct files: the same 8 MiB file six times makes 48 MiB, and
    // the 3 bytes of a.png go past it.
    seven.push_back(png.string());
    EXPECT_EQ(run(seven).error(), "Cursor pack is too large");

    const auto inf = picked("scheme.inf", bytes_of("[Cursors]\nArrow=a.png\n"));
    // The import of exact.png above succeeded and left its draft, so the check compares with a
    // count taken now instead of with zero.
    const std::size_t before = draft_count();
    EXPECT_EQ(run({inf.string()}).error(), "No valid PNG, CUR or ANI file found");
    EXPECT_EQ(draft_count(), before);  // the empty new draft is gone
    // An id with path parts is refused by its form, before it could lead out of the drafts folder.
    EXPECT_EQ(run({png.string()}, "../x").error(), "Invalid cursor pack identifier");
    // "abc" is well formed but names no existing draft. The import must report the system's error
    // and not create the folder, or a mistyped id would quietly start a new draft.
    auto missing = run({png.string()}, "abc");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("os error"), std::string::npos) << missing.error();
    EXPECT_FALSE(fs::exists(drafts / "abc"));
    auto gone = run({(dir / "picked" / "nothere.png").string()});
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().find("os error"), std::string::npos) << gone.error();
}

// Several calls share one draft folder, but each answer covers only its own call. The steps build
// on each other: the file count checked near the end depends on what the earlier imports stored.
TEST_F(Import, AddingToADraft) {
    auto first = run({picked("arrow.png", bytes_of("one")).string()});
    ASSERT_TRUE(first) << first.error();
    const std::string id = *first->draft_id;
    const auto inf = picked("i.inf", bytes_of("[Cursors]\nHelp=h.png\n"));
    auto second = run({picked("h.png", bytes_of("two")).string(), inf.string()}, id);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->draft_id, id);
    EXPECT_TRUE(second->has_inf);
    ASSERT_EQ(second->candidates.size(), 1u);  // only this call's files
    // The INF names h.png for Help, so the match is credited to the INF and not to the file name.
    EXPECT_EQ(second->matches.at("Help"), (RoleMatch{second->candidates[0].id, "inf"}));
    EXPECT_EQ(second->inf_name, "i.inf");
    // arrow.png is still in the folder from the first call, yet it gets no role here because
    // matching looks only at this call's candidates.
    EXPECT_FALSE(second->matches.contains("Arrow"));

    // Only unconvertible images: success with nothing accepted.
    auto third = run({picked("bad.png", bytes_of("broken")).string()}, id);
    ASSERT_TRUE(third) << third.error();
    EXPECT_TRUE(third->candidates.empty());
    EXPECT_EQ(third->skipped, (std::vector<SkippedFile>{{"bad.png", "Could not render cursor"}}));
    EXPECT_TRUE(third->matches.empty());

    // The draft folder's own limit: 90 files there, seven more images.
    for (int i = 0; i < 88; ++i) write_file(drafts / id / ("f" + std::to_string(i)), bytes_of("x"));
    std::vector<std::string> seven(7, picked("p.png", bytes_of("p")).string());
    const auto files_before =
        std::distance(fs::directory_iterator(drafts / id), fs::directory_iterator());
    // 90 is arrow.png, h.png and the 88 filler files. The INF and the image that failed to convert
    // therefore left nothing in the folder.
    EXPECT_EQ(files_before, 90);
    // 90 + 7 = 97, one more than the 96 files a draft may hold. The call is refused as a whole:
    // the count below must still be 90, with none of the seven left over.
    EXPECT_EQ(run(seven, id).error(), "Cursor draft is too large");
    EXPECT_EQ(std::distance(fs::directory_iterator(drafts / id), fs::directory_iterator()),
              files_before);

    ASSERT_TRUE(discard_draft(drafts, id));
    EXPECT_FALSE(fs::exists(drafts / id));
    EXPECT_TRUE(discard_draft(drafts, id));  // twice is fine
    EXPECT_EQ(discard_draft(drafts, "../../etc").error(), "Invalid cursor pack identifier");
}

TEST(ZipNames, UnsafeNamesAndDisplayNames) {
    struct Case {
        std::string name;
        bool unsafe;
    };
    // A name is followed part by part, and climbing above the archive's root makes it unsafe:
    // "a/../b.cur" goes down one and back, while "a/../../b.cur" ends one level above. Backslashes
    // separate parts too. Windows device names count in either case and with extensions after
    // them, so "lpt1.ani.png" is refused, but "console" and "com10" are ordinary names. The entry
    // with a zero byte gives its length of 7, since the literal would otherwise end after "a".
    for (const auto& c : std::vector<Case>{{"pack/arrow.cur", false},
                                           {"a/../b.cur", false},
                                           {"../b.cur", true},
                                           {"a/../../b.cur", true},
                                           {"/etc/x.cur", true},
                                           {"\\x.cur", true},
                                           {"C:/x.cur", true},
                                           {"c:x.cur", true},
                                           {"a:b.cur", true},
                                           {std::string("a\0b.cur", 7), true},
                                           {"con.cur", true},
                                           {"x/NUL", true},
                                           {"lpt1.ani.png", true},
                                           {"console.cur", false},
                                           {"com10.cur", false},
                                           {"a\\..\\..\\b.cur", true}}) {
        EXPECT_EQ(is_unsafe_entry_name(c.name), c.unsafe) << c.name;
    }
    struct Name {
        // reader is the name as the ZIP reader decoded it, raw the bytes as stored, and shown the
        // name the user should see.
        std::string title, reader, raw;
        bool unicode_path;
        std::string shown;
    };
    // D6 B8 D5 EB is not valid UTF-8, because EB cannot continue the sequence that D5 opens. That
    // is what sends the name on to GBK.
    const std::string gbk = "\xD6\xB8\xD5\xEB.cur";  // 指针.cur in GBK
    // Without a Unicode Path field the raw bytes are tried as UTF-8, then as GBK, and the reader's
    // text is the last resort. Byte 80 shows that last step: it can start a character in neither
    // encoding, so the CP437 reading, Ç, is kept.
    for (const auto& c : std::vector<Name>{
             {"GBK without flag or field", text::decode_cp437(bytes_of(gbk)), gbk, false,
              "指针.cur"},
             {"UTF-8 with the flag", "指针.cur", "指针.cur", false, "指针.cur"},
             {"UTF-8 without the flag", text::decode_cp437(bytes_of("指针.cur")), "指针.cur", false,
              "指针.cur"},
             {"a Unicode Path field wins", "新.cur", gbk, true, "新.cur"},
             {"neither UTF-8 nor GBK", "\u00C7x.cur", "\x80x.cur", false, "\u00C7x.cur"},
             {"backslashes", "cursors\\arrow.cur", "cursors\\arrow.cur", false,
              "cursors/arrow.cur"},
         }) {
        EXPECT_EQ(entry_display_name(c.reader, bytes_of(c.raw), c.unicode_path), c.shown)
            << c.title;
    }
}

// Files named .cur that hold icon resources, as packs from other authors often do: accepted as
// cursors, each role with its default hot spot (the icon's hot spot fields hold its planes and bit
// count). Converted by this build's own converter, which reads them without Windows.
TEST_F(Import, IconResourcesInACurFileImportWithTheDefaultHotSpots) {
    const auto image = system_cursor::test::arrow(32, 0x2060E0);
    // The 1 and 32 are the planes and bit count of an icon entry. Taken as a hot spot they would
    // mean (1, 32), which lies below a 32 px image whose rows end at 31.
    const auto icon = picked("pointer.cur", system_cursor::test::cur_file(image, 1, 32, 1));
    // Nothing is drawn on this image, so it is read without trouble and then refused for having no
    // visible pixels.
    const auto blank = picked("blank.cur", system_cursor::test::cur_file(system_cursor::test::image(32, 32), 0, 0, 1));
    base::log::Capture log;
    // Calls the import directly because the fixture's run() would put the fake converter in place
    // of the real one.
    auto draft = import_native_cursor_files(drafts, path_list({icon, blank}), std::nullopt, system_converter());
    ASSERT_TRUE(draft) << draft.error();
    ASSERT_EQ(draft->candidates.size(), 1u);
    const auto& candidate = draft->candidates[0];
    EXPECT_EQ(candidate.name, "pointer.cur");
    EXPECT_TRUE(candidate.id.ends_with(".cur"));
    // "iVBOR" is how the PNG signature begins in base64, so the preview really is a PNG and not
    // the input handed back.
    EXPECT_TRUE(candidate.preview.starts_with("data:image/png;base64,iVBOR"));
    ASSERT_EQ(candidate.hotspots.size(), 17u);
    for (auto role : system_cursor::kCursorRoles) {
        // The default depends on both the picture and the role, so each of the 17 roles is
        // compared with its own computed point.
        const auto [x, y] = system_cursor::default_hotspot(image, role);
        EXPECT_EQ(candidate.hotspots.at(std::string(role)), (CursorHotspot{x, y})) << role;
    }
    EXPECT_EQ(draft->skipped, (std::vector<SkippedFile>{{"blank.cur", "Cursor must have visible pixels"}}));
    EXPECT_TRUE(
        log.contains("Skipping invalid cursor asset: blank.cur: Cursor must have visible pixels"));
}

// Unflagged names are read per archive: one written by a Linux tool keeps UTF-8 names (some of
// which are valid GBK as well), one written by a Chinese tool gets GBK for every name, even for a
// short one whose bytes happen to be valid UTF-8.
TEST_F(Import, UnflaggedNamesAreReadAsOneArchiveWroteThem) {
    const std::string zhi_gbk = "\xD6\xB8.cur";                // 指.cur in GBK, valid UTF-8 too
    const std::string zhizhen_gbk = "\xD6\xB8\xD5\xEB.cur";  // 指针.cur in GBK, not UTF-8
    // The cases below rest on this: D6 B8 also decodes as U+05B8 in UTF-8, so this name alone
    // cannot tell which encoding the archive used.
    ASSERT_TRUE(text::is_valid_utf8(zhi_gbk));
    // One name that is not UTF-8 decides for the whole archive. In the first case the longer name
    // fails as UTF-8, so the short one is read as GBK too. In the last case both names pass as
    // UTF-8, so the same two bytes stay U+05B8.
    const struct {
        std::string title;
        std::vector<std::string> stored;
        std::vector<std::string> shown;
    } cases[] = {
        {"GBK archive", {zhi_gbk, zhizhen_gbk}, {"指.cur", "指针.cur"}},
        {"UTF-8 archive", {"指针.cur", "help.cur"}, {"指针.cur", "help.cur"}},
        {"UTF-8 names only valid as UTF-8", {zhi_gbk, "help.cur"}, {"\u05B8.cur", "help.cur"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<ZipEntry> entries;
        for (const auto& name : c.stored) entries.push_back({name, cur_bytes(name)});
        const auto zip = picked("pack.zip", make_zip(entries));
        auto draft = run({zip.string()});
        ASSERT_TRUE(draft) << draft.error();
        std::vector<std::string> names;
        for (const auto& candidate : draft->candidates) names.push_back(candidate.name);
        EXPECT_EQ(names, c.shown);
    }
    // A flagged UTF-8 name stays UTF-8 in a GBK archive.
    EXPECT_EQ(entry_display_name(zhi_gbk, bytes_of(zhi_gbk), false, true, true), "\u05B8.cur");
    // The same bytes in the same GBK archive, but without the UTF-8 flag, so the archive's
    // encoding applies.
    EXPECT_EQ(entry_display_name(zhi_gbk, bytes_of(zhi_gbk), false, false, true), "指.cur");
}

TEST_F(Import, ArchivesWithinTheirRules) {
    // On Unix-made entries the upper 16 bits of the external attributes hold the file mode. 0xA1FF
    // is a symbolic link (0xA000) with permissions 0777. The u suffix keeps the shift out of
    // signed overflow.
    const auto unix_link = 0xA1FFu << 16;
    // Folders, Mac metadata, hidden paths, other file kinds, a nested ZIP, a climbing path and a
    // symbolic link are all left out without failing the import, so four cursors remain. A Unicode
    // Path field carries a checksum of the name it was made for. The one on stale.cur belongs to
    // "pack/old.cur", so it is ignored and the plain name is shown.
    std::vector<ZipEntry> entries = {
        {"pack/", {}},
        {"__MACOSX/._arrow.cur", cur_bytes()},
        {".hidden/arrow.cur", cur_bytes()},
        {"pack/arrow.cur", cur_bytes("arrow"), true},
        {"pack/readme.txt", bytes_of("text")},
        {"pack/inner.zip", bytes_of("PK")},
        {"../evil.cur", cur_bytes()},
        {"pack/link.cur", cur_bytes(), false, 0, {}, {}, 3, unix_link},
        {"cursors\\help.cur", cur_bytes("help")},
        {"pack/uni.cur", cur_bytes("uni"), false, 0,
         unicode_path_field("pack/uni.cur", "pack/统一.cur")},
        {"pack/stale.cur", cur_bytes("stale"), false, 0,
         unicode_path_field("pack/old.cur", "pack/旧.cur")},
        {"pack/install.inf", bytes_of("[Cursors]\nHelp=help.cur\n")},
    };
    const auto zip = picked("pack.zip", make_zip(entries));
    auto draft = run({zip.string()});
    ASSERT_TRUE(draft) << draft.error();
    std::vector<std::string> names;
    for (const auto& c : draft->candidates) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"pack/arrow.cur", "cursors/help.cur",
                                               "pack/统一.cur", "pack/stale.cur"}));
    EXPECT_TRUE(draft->has_inf);
    EXPECT_EQ(draft->matches.at("Arrow").id, draft->candidates[0].id);
    // The INF lies in pack/ and says just "help.cur", while the file is in cursors/. The bare file
    // name is enough to find it.
    EXPECT_EQ(draft->matches.at("Help"), (RoleMatch{draft->candidates[1].id, "inf"}));
    EXPECT_EQ(read_file(drafts / *draft->draft_id / draft->candidates[0].id),
              std::string("\0\0\2\0arrow", 9));
}

// Two editions side by side in one archive, each with its own INF: the roles come from one of
// them, the first by path whichever order the tool wrote the entries in, and the answer names it.
TEST_F(Import, TwoEditionsWithTheirOwnInfInOneArchive) {
    // Wait is given as an install target, of which only the last part, busy.ani, exists in the
    // archive. Three entries have that file name, so the right one has to be chosen by its place
    // next to the INF in use.
    const std::string inf = "[Cursors]\r\nArrow=arrow.cur\r\nWait=%10%\\Cursors\\busy.ani\r\n";
    std::vector<ZipEntry> entries = {
        {"Light/arrow.cur", cur_bytes("light arrow")},
        {"Light/busy.ani", bytes_of("light busy")},
        {"Light/Optional/busy.ani", bytes_of("light spare")},
        {"Light/install.inf", bytes_of(inf)},
        {"Dark/arrow.cur", cur_bytes("dark arrow")},
        {"Dark/busy.ani", bytes_of("dark busy")},
        {"Dark/install.inf", bytes_of(inf)},
    };
    for (const bool reversed : {false, true}) {
        // The second round turns the entry order around, which puts the Dark files first. An
        // import that simply took the first INF it met would answer differently in the two rounds.
        if (reversed) std::reverse(entries.begin(), entries.end());
        auto draft =
            run({picked(reversed ? "reversed.zip" : "editions.zip", make_zip(entries)).string()});
        ASSERT_TRUE(draft) << draft.error();
        ASSERT_EQ(draft->candidates.size(), 5u);
        EXPECT_EQ(draft->inf_name, "Dark/install.inf") << reversed;
        // Ids belong to one import, so the checks go from a matched id back to the display name,
        // which is the same in both rounds.
        const auto name_of = [&](const std::string& id) {
            for (const auto& c : draft->candidates)
                if (c.id == id) return c.name;
            return std::string("<none>");
        };
        EXPECT_EQ(name_of(draft->matches.at("Arrow").id), "Dark/arrow.cur") << reversed;
        EXPECT_EQ(draft->matches.at("Arrow").source, "inf");
        EXPECT_EQ(name_of(draft->matches.at("Wait").id), "Dark/busy.ani") << reversed;
    }
}

TEST_F(Import, HostileArchives) {
    struct Case {
        std::string title;
        std::vector<std::uint8_t> zip;
        std::string error;
    };
    std::vector<ZipEntry> folders;
    // Folder entries never become candidates, yet they count toward the entry limit.
    for (int i = 0; i < 2049; ++i) folders.push_back({"d" + std::to_string(i) + "/", {}});
    // The header declares 1000 bytes, but the content unpacks to 8 MiB and 104: a 4-byte cursor
    // header and the text. The limit therefore has to hold on the bytes actually unpacked, not
    // just on the declared size.
    ZipEntry lying{"bomb.cur", cur_bytes(std::string(kMaxAssetBytes + 100, 'A')), true};
    lying.declared_size = 1000;  // claims to be small
    ZipEntry bad_crc{"a.cur", cur_bytes("data")};
    auto bad_crc_zip = make_zip({bad_crc});
    // A local ZIP header takes 30 bytes, the name "a.cur" 5 and the cursor header 4, so this hits
    // the "d" of "data". Sizes stay as they were, and only the checksum can notice.
    bad_crc_zip[30 + 5 + 4] ^= 0xFF;  // one byte of the stored data
    // Each archive is refused as a whole. The encrypted entry is a text file that would otherwise
    // be ignored, and it still stops the import. The long name is 509 + 4 = 513 bytes, one over
    // the limit.
    const std::vector<Case> cases = {
        {"2049 folder entries", make_zip(folders), "ZIP has too many entries"},
        {"an encrypted entry", make_zip({{"readme.txt", bytes_of("x"), false, 1}}),
         "Encrypted ZIP entries are not supported"},
        {"a bomb that lies about its size", make_zip({lying}), "Cursor pack is too large"},
        {"an honest bomb",
         make_zip({{"bomb.cur", std::vector<std::uint8_t>(kMaxAssetBytes + 1, 0), true}}),
         "Cursor pack exceeds the per-file or file-count limit (8 MiB per file, 96 files, 512-byte names)"},
        {"a damaged entry", bad_crc_zip, "Invalid checksum"},
        {"an entry name over 512 bytes", make_zip({{std::string(509, 'n') + ".cur", cur_bytes()}}),
         "Cursor pack exceeds the per-file or file-count limit (8 MiB per file, 96 files, 512-byte names)"},
        {"not an archive", bytes_of("this is not a zip file at all, just text"),
         "invalid Zip archive: no end of central directory"},
    };
    for (const auto& c : cases) {
        auto r = run({picked("x.zip", c.zip).string()});
        ASSERT_FALSE(r) << c.title;
        EXPECT_EQ(r.error(), c.error) << c.title;
    }
    // None of the refused imports may leave its new draft folder behind.
    EXPECT_EQ(draft_count(), 0u);
    // One byte over the limit and all zeros, so it is no archive either. Getting the size message
    // shows that size is checked before the content is parsed.
    std::vector<std::uint8_t> big(kMaxZipBytes + 1, 0);
    EXPECT_EQ(run({picked("big.zip", big).string()}).error(), "ZIP is too large");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

using namespace testing;

// Damaged archives and INF files of any shape end in an answer or an error text, never a crash
// or a read out of bounds (run under the sanitizers).
TEST(Hostile, MutatedArchivesAndInfFiles) {
    ScratchDir dir;
    // The starting archive mixes compressed and plain entries, a Unicode Path field and an INF, so
    // that damage can reach each of those code paths.
    const auto valid = make_zip({
        {"pack/arrow.cur", cur_bytes(std::string(300, 'a')), true},
        {"pack/help.cur", cur_bytes("help")},
        {"pack/uni.cur", cur_bytes("u"), false, 0,
         unicode_path_field("pack/uni.cur", "pack/统一.cur")},
        {"pack/install.inf", bytes_of("[Cursors]\nArrow=arrow.cur\n"), true},
    });
    // The seed is fixed and the generator's raw output is used, so a failing input comes up again
    // on the next run.
    std::mt19937 random(1234);
    const fs::path zip = dir / "m.zip";
    auto attempt = [&](const std::vector<std::uint8_t>& bytes) {
        write_file(zip, bytes);
        const std::vector<std::string> paths{zip.string()};
        auto r = import_native_cursor_files(dir / "drafts", paths, std::nullopt, fake_converter());
        // Damage may lose entries but must not add any: the archive holds three cursors, so more
        // than three candidates would mean something was made up.
        if (r)
            EXPECT_LE(r->candidates.size(), 3u);
        else
            EXPECT_FALSE(r.error().empty());
    };
    // Cuts the archive at every seventh length, starting with an empty file. The directory of a
    // ZIP sits at its end, so these inputs lose part or all of it.
    for (std::size_t n = 0; n < valid.size(); n += 7)
        attempt({valid.begin(), valid.begin() + static_cast<long>(n)});
    for (int i = 0; i < 1500; ++i) {
        // Each round starts from the intact archive, so damage does not build up over the 1500
        // rounds.
        auto bytes = valid;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const std::size_t at = random() % bytes.size();
            // About a third of the writes put in FF, which drives length and offset fields toward
            // their largest values. The rest are random bytes and may happen to leave the old
            // value.
            bytes[at] = (random() % 3 == 0) ? 0xFF : std::uint8_t(random());
        }
        attempt(bytes);
    }
    for (int i = 0; i < 1500; ++i) {
        std::vector<std::uint8_t> inf(random() % 400);
        // Drawing from INF punctuation, line ends and letters of real keys gets further into the
        // parser than plain random bytes would. FF FE can form a UTF-16 byte order mark, and D6 D0
        // is a GBK character, so the encoding choice is stirred as well.
        static constexpr std::string_view pieces = "[]=,;\"%\\\r\nHKCUArrow.cur\xFF\xFE\xD6\xD0";
        for (auto& b : inf) b = std::uint8_t(pieces[random() % pieces.size()]);
        // Two candidates share a file name apart from case and folder, so an INF line that does
        // name it also meets an ambiguous choice.
        std::vector<DraftCandidate> candidates{{"a", "arrow.cur", "", {}},
                                               {"b", "x/Arrow.cur", "", {}}};
        std::vector<InfFile> infs{{"p/i.inf", inf}};
        // Garbage may yield no matches at all, but a role that is returned must be a known one.
        for (const auto& [role, match] : assign_cursor_roles(candidates, infs))
            EXPECT_TRUE(canonical_role(role)) << role;
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack
