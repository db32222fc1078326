// Archives made by other programs (Info-ZIP zip, 7-Zip, Python's zipfile), built at test time by
// make_archives.py, imported as the skin settings page would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "desktop/native_cursor_pack/import.h"
#include "tests/cursor_packs/test_support.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

using namespace testing;

class ToolArchives : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* scripts = CURSOR_PACKS_SCRIPTS;
        dir_ = new ScratchDir;
        const std::string command = "python3 \"" + std::string(scripts) + "/make_archives.py\" \"" +
                                    (dir_->path() / "zips").string() + "\"";
        made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made_) << "make_archives.py failed";
    }
    base::Result<NativeCursorDraft> import(const std::string& zip) {
        const std::vector<std::string> paths{(dir_->path() / "zips" / zip).string()};
        return import_native_cursor_files(dir_->path() / "drafts", paths, std::nullopt,
                                          fake_converter());
    }
    static std::vector<std::string> names(const NativeCursorDraft& d) {
        std::vector<std::string> out;
        for (const auto& c : d.candidates) out.push_back(c.name);
        return out;
    }
    static std::string id_of(const NativeCursorDraft& d, std::string_view name) {
        for (const auto& c : d.candidates)
            if (c.name == name) return c.id;
        return "<none>";
    }
    static ScratchDir* dir_;
    static bool made_;
};
ScratchDir* ToolArchives::dir_ = nullptr;
bool ToolArchives::made_ = false;

// Info-ZIP on Linux (UTF-8 names without the flag), the same with Zip64 records, and 7-Zip (UTF-8
// with the flag): one scheme pack with a UTF-16 INF file, read alike.
TEST_F(ToolArchives, SchemePackFromEachTool) {
    for (const char* zip : {"infozip.zip", "zip64.zip", "sevenzip.zip"}) {
        auto draft = import(zip);
        ASSERT_TRUE(draft) << zip << ": " << draft.error();
        auto got = names(*draft);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{"Blue/other.cur", "Blue/指针.cur"})) << zip;
        EXPECT_TRUE(draft->has_inf) << zip;
        EXPECT_EQ(draft->matches, (std::map<std::string, RoleMatch>{
                                      {"Arrow", {id_of(*draft, "Blue/指针.cur"), "inf"}},
                                      {"Help", {id_of(*draft, "Blue/other.cur"), "inf"}}}))
            << zip;
        EXPECT_TRUE(draft->skipped.empty()) << zip;
    }
}

TEST_F(ToolArchives, NamesFromPythonAndChineseTools) {
    auto python = import("python.zip");
    ASSERT_TRUE(python) << python.error();
    EXPECT_EQ(names(*python),
              (std::vector<std::string>{"pack/Normal Select.cur", "pack/忙.ani", "pack/help.cur"}));
    EXPECT_EQ(python->matches.at("Arrow").source, "name");
    EXPECT_EQ(python->matches.at("Wait").id, id_of(*python, "pack/忙.ani"));
    EXPECT_EQ(python->matches.at("Help").id, id_of(*python, "pack/help.cur"));
    // The traversal entry was skipped, and nothing was written outside the draft folder: not in
    // this test's folder, nor in the one above it that "../../" reaches (the shared temporary
    // folder, which is not walked: other programs change it while we look).
    for (const auto& e : fs::recursive_directory_iterator(dir_->path()))
        EXPECT_NE(e.path().filename(), "evil.cur") << e.path();
    EXPECT_FALSE(fs::exists(dir_->path().parent_path() / "evil.cur"));

    auto gbk = import("gbk.zip");
    ASSERT_TRUE(gbk) << gbk.error();
    EXPECT_EQ(names(*gbk), (std::vector<std::string>{"指针.cur", "帮助选择.cur"}));
    EXPECT_EQ(gbk->matches.at("Arrow").id, id_of(*gbk, "指针.cur"));
    EXPECT_EQ(gbk->matches.at("Help").id, id_of(*gbk, "帮助选择.cur"));

    // A matching Unicode Path field names the entry; a stale one is ignored, not fatal.
    auto unicode = import("unicode_path.zip");
    ASSERT_TRUE(unicode) << unicode.error();
    EXPECT_EQ(names(*unicode), (std::vector<std::string>{"手写.cur", "stale.cur"}));
    EXPECT_EQ(unicode->matches.at("NWPen").id, id_of(*unicode, "手写.cur"));
}

TEST_F(ToolArchives, RefusedArchives) {
    auto encrypted = import("encrypted.zip");
    ASSERT_FALSE(encrypted);
    EXPECT_EQ(encrypted.error(), "Encrypted ZIP entries are not supported");

    // Refused from its header by the size limit's own text, before anything is inflated.
    auto bomb = import("bomb.zip");
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error(), "Cursor pack exceeds the per-file or file-count limit (8 MiB per file, 96 files, 512-byte names)");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack
