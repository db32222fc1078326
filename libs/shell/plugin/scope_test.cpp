/*
 * Checks the scope's verdicts against a real folder tree, since links can be judged only on disk.
 * The fixture builds allowed and forbidden folders side by side for each test and registers two
 * folders and one file; the tests then ask permits() about spellings of a path and about links.
 * The last two tests do without the tree: one feeds entries that must be dropped, the other looks
 * at the scope an application gets by default.
 */
#include "shell/plugin/scope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/main_loop.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;

// Allowed are app/data, app/local and the single file picked/one.txt; app/data-evil and outside
// exist only to be refused.
class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder, so the tests of this fixture do not disturb each
        // other's files.
        root_ = fs::temp_directory_path() / ("tamberlo-scope-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run may have left, as creating a link over an existing one would
        // fail.
        fs::remove_all(root_);
        for (const char* dir : {"app/data/sub", "app/data-evil", "app/local", "outside", "picked"})
            fs::create_directories(root_ / dir);
        std::ofstream(root_ / "picked/one.txt") << "1";
        std::ofstream(root_ / "app/local/f.txt") << "f";
        std::ofstream(root_ / "outside/secret.txt") << "s";
        // The real path of the fixture, so that a temp folder that is itself a link does not matter.
        root_ = fs::canonical(root_);
        scope_.allow_folder(root_ / "app/data");
        // The trailing slash is deliberate: it leaves an empty last component, which must not keep
        // app/local/f.txt from matching.
        scope_.allow_folder(root_ / "app/local/");
        scope_.allow_file(root_ / "picked/one.txt");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    FsScope scope_;
};

TEST_F(ScopeTest, ComparesNormalAbsolutePathsComponentByComponent) {
    const std::string r = root_.string();
    // Many of these files do not exist, as a page must be able to name one it is about to create.
    // For the climbing cases, "/app/data/sub/../../../outside" goes up from sub past data and app
    // to the root folder and ends in "outside", which no entry covers. "/picked/one.txt/x" fails
    // because a file entry matches only itself, with nothing below it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {r + "/app/data", true},
        {r + "/app/data/", true},
        {r + "/app/data/x.json", true},
        {r + "/app/data/sub/../x.json", true},
        {r + "/app/data/./sub//deep/new.txt", true},
        {r + "/app/local/f.txt", true},
        {r + "/picked/one.txt", true},
        // A sibling that merely starts with the same letters.
        {r + "/app/data-evil", false},
        {r + "/app/data-evil/x", false},
        {r + "/app/data/../data-evil/x", false},
        {r + "/app/data/../../outside/secret.txt", false},
        {r + "/app/data/sub/../../../outside", false},
        {r + "/app", false},
        {r + "/picked", false},
        {r + "/picked/two.txt", false},
        {r + "/picked/one.txt/x", false},
        // Exact case outside Windows.
        {r + "/APP/data/x", false},
        {r + "/app/Data/x", false},
        // Relative paths are never resolved against the working folder.
        {"app/data/x", false},
        {"./x", false},
        {"", false},
        {r + "/app/data/a" + std::string(1, '\0') + "b", false},
        // Device names reach the device in every folder, whatever follows the dot.
        {r + "/app/data/CON", false},
        {r + "/app/data/con.txt", false},
        {r + "/app/data/Nul.json", false},
        {r + "/app/data/AUX", false},
        {r + "/app/data/prn.log", false},
        {r + "/app/data/CONIN$", false},
        {r + "/app/data/conout$.txt", false},
        {r + "/app/data/COM1", false},
        {r + "/app/data/lpt9.dat", false},
        {r + "/app/data/com0", false},
        {r + "/app/data/con .txt", false},
        {r + "/app/data/sub/NUL/x.txt", false},
        {r + "/app/data/console.txt", true},
        {r + "/app/data/com10", true},
        {r + "/app/data/lpt", true},
        {r + "/app/data/nul-report.txt", true},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(scope_.permits(path), expected) << path;
}

// Each path asked about lies below app/data by name, so a refusal can come only from following its
// links.
TEST_F(ScopeTest, FollowsLinksBeforeSayingYes) {
    fs::create_directory_symlink(root_ / "outside", root_ / "app/data/out");
    fs::create_symlink(root_ / "outside/secret.txt", root_ / "app/data/secret-link");
    // The target is never created, so the link resolves to outside/new.txt, the place a write
    // would land.
    fs::create_symlink(root_ / "outside/new.txt", root_ / "app/data/dangling");
    fs::create_symlink(root_ / "app/local/f.txt", root_ / "app/data/to-local");
    // The target is relative and names the link itself, so following it never arrives and
    // resolving fails at the hop limit.
    fs::create_symlink("loop", root_ / "app/data/loop");
    // Relative to the link's own folder: inner/new.txt leads to app/data/sub/new.txt, which need
    // not exist.
    fs::create_directory_symlink("sub", root_ / "app/data/inner");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"app/data/out", false},
        {"app/data/out/secret.txt", false},
        {"app/data/secret-link", false},
        // Writing through a link whose target does not exist yet would create a file outside.
        {"app/data/dangling", false},
        {"app/data/loop", false},
        // Links that stay inside the scope are fine.
        {"app/data/to-local", true},
        {"app/data/inner/new.txt", true},
    };
    for (const auto& [relative, expected] : cases)
        EXPECT_EQ(scope_.permits(root_ / relative), expected) << relative;
}

TEST(Scope, IgnoresEntriesThatAreNotAbsolute) {
    FsScope scope;
    scope.allow_folder("");
    scope.allow_folder("relative");
    scope.allow_file("");
    EXPECT_TRUE(scope.folders().empty());
    EXPECT_TRUE(scope.files().empty());
    // "/" and "/relative" would pass if an empty entry matched everything or a relative one were
    // taken from the root.
    for (const char* path : {"/", "/relative", "relative", "/tmp"}) EXPECT_FALSE(scope.permits(path)) << path;
}

TEST(Scope, ApplicationScopeHoldsItsOwnFolders) {
    const fs::path base = fs::temp_directory_path() / "tamberlo-scope-app";
    // Nothing creates these folders. Missing parts are kept by name when links are resolved, so
    // the verdicts hold without them.
    App app({"T", "1.0.0", "com.example.t"}, {base / "roaming", base / "local", base / "res", base / "docs"},
            std::make_unique<QueueLoop>());
    FsScope& scope = fs_scope(app);
    // A second call must return the same scope, or files picked in a dialog would be lost to later
    // checks.
    EXPECT_EQ(&scope, &fs_scope(app));
    EXPECT_TRUE(scope.permits(base / "roaming/config.json"));
    EXPECT_TRUE(scope.permits(base / "local/logs/x.log"));
    EXPECT_TRUE(scope.permits(base / "res/resources/native-cursors/a/arrow.cur"));
    // Documents are the user's: reachable only once picked in a dialog.
    EXPECT_FALSE(scope.permits(base / "docs/a.txt"));
    // Takes effect at once on the shared scope, and for this file alone: its neighbour b.txt stays
    // refused.
    scope.allow_file(base / "docs/a.txt");
    EXPECT_TRUE(scope.permits(base / "docs/a.txt"));
    EXPECT_FALSE(scope.permits(base / "docs/b.txt"));
}

}  // namespace
}  // namespace shell::plugin
